// The client screens on a scripted console: what the recap shows at its limits, and the cart
// screens that must refuse at once.
#include "app/interface/interface_client.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "app/core_logic/tables.hpp"
#include "support/console.hpp"

namespace {


// One client run's tables, filled row by row.
struct Boutique {
    ColonneInt ref{};
    ColonneFloat poids{};
    ColonneFloat volume{};
    ColonneFloat prix{};
    int nbArticles = 0;
    ColonneInt numClient{};
    ColonneFloat cagnotte{};
    int nbClients = 0;
    ColonneInt refPanier{};
    ColonneInt qtePanier{};
    int nbPanier = 0;

    void article(int r, float p, float v, float px) {
        ref[rang(nbArticles)] = r;
        poids[rang(nbArticles)] = p;
        volume[rang(nbArticles)] = v;
        prix[rang(nbArticles)] = px;
        ++nbArticles;
    }
    void client(int n, float c) {
        numClient[rang(nbClients)] = n;
        cagnotte[rang(nbClients)] = c;
        ++nbClients;
    }
    void ligne(int r, int q) {
        refPanier[rang(nbPanier)] = r;
        qtePanier[rang(nbPanier)] = q;
        ++nbPanier;
    }
    std::string recap(int numero, float volumeVehicule, float chargeMax, float budget) {
        const auto e = essai::surConsole("", [&] {
            affiche_recap_panier(refPanier, qtePanier, nbPanier, ref, poids, volume, prix,
                                 nbArticles, numClient, cagnotte, nbClients, numero, volumeVehicule,
                                 chargeMax, budget);
        });
        EXPECT_EQ(e.erreur, "");
        return e.sortie;
    }
};

const std::string ENTETE =
    "Récap :\nRéf   Qté   Poids   Vol     PrixU   PoidsTot   VolTot   PrixTot\n";

TEST(AfficheRecapPanier, ReferenceOuClientIntrouvablesSansLectureEnMoinsUn) {
    Boutique b;
    b.article(12, 1, 2, 3);
    b.client(7, 4.5f);
    b.ligne(99, 5);  // in no catalogue row
    b.ligne(12, 2);
    const std::string lignes = "Contenu du panier : 99 12 \n" + ENTETE +
                               "12\t 2\t 1.00\t 2.00\t 3.00\t 2.00\t 4.00\t 6.00\n"
                               "Prix total à payer: 6.00 euros\n";
    const std::string totaux = "Volume utilise : 4.00 litres\nCharge Actuelle: 2.00 kg\n";
    EXPECT_EQ(b.recap(7, 100, 100, -1), lignes + "Cagnotte totale : 4.50 euros\n" + totaux);
    EXPECT_EQ(b.recap(8, 100, 100, -1), lignes + totaux);
}

TEST(AfficheRecapPanier, LesAvertissementsGardentLeursPremiersMessagesEntiers) {
    Boutique b;
    b.article(1, 2, 2, 2);
    b.client(7, 0);
    for (int i = 0; i < 5; ++i) {
        b.ligne(1, 1);
    }
    std::string lignes = "Contenu du panier : 1 1 1 1 1 \n" + ENTETE;
    for (int i = 0; i < 5; ++i) {
        lignes += "1\t 1\t 2.00\t 2.00\t 2.00\t 2.00\t 2.00\t 2.00\n";
    }
    const std::string totaux =
        "Prix total à payer: 10.00 euros\nCagnotte totale : 0.00 euros\n"
        "Volume utilise : 10.00 litres\nCharge Actuelle: 10.00 kg\n";

    // Budget alone: four messages of 48 bytes, the fifth left out; every row still shown.
    EXPECT_EQ(b.recap(7, 100, 100, 1),
              lignes + totaux +
                  "Attention : Dépassement du budget autorisé de 1.00 euros.\n"
                  "Dépassement du budget autorisé de 3.00 euros.\n"
                  "Dépassement du budget autorisé de 5.00 euros.\n"
                  "Dépassement du budget autorisé de 7.00 euros.\n");

    // All three limits: the volume message of line 2 no longer fits, so neither does anything
    // after it, not even the shorter budget message.
    EXPECT_EQ(b.recap(7, 1, 1, 1),
              lignes + totaux +
                  "Attention : Dépassement de la charge autorisée de 1.00 kg.\n"
                  "Dépassement du volume autorisé de 1.00 litres.\n"
                  "Dépassement du budget autorisé de 1.00 euros.\n"
                  "Dépassement de la charge autorisée de 3.00 kg.\n");
}

TEST(BudgetEnFloat, RetrecitSansComportementIndefini) {
    struct Cas {
        const char* nom;
        double budget;
        float attendu;
    };
    const Cas cas[] = {
        {"sans budget", -1, -1},
        {"décimal", 12.5, 12.5f},
        {"arrondi au float le plus proche", 0.1, 0.1f},
        {"le plus grand float", static_cast<double>(FLT_MAX), FLT_MAX},
        {"au-delà de tout float", 1e300, FLT_MAX},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(budget_en_float(c.budget), c.attendu) << c.nom;
    }
}

TEST(AjouterArticleAuPanier, RefuseSansRienDemanderQuandIlNePeutRienAjouter) {
    struct Cas {
        const char* nom;
        int lignes;
        bool catalogue;
        const char* message;
    };
    const Cas cas[] = {
        {"panier plein", TAILLE_MAX, true, "Le panier est plein : 100 lignes au plus.\n"},
        {"catalogue vide", 0, false,
         "Le catalogue est vide : aucun article ne peut être ajouté.\n"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Boutique b;
        if (c.catalogue) {
            b.article(1, 1, 1, 10);
        }
        b.client(7, 3);
        for (int i = 0; i < c.lignes; ++i) {
            b.ligne(1, 1);
        }
        const auto e = essai::surConsole("1\n1\n", [&] {
            ajouter_article_au_panier(b.refPanier, b.qtePanier, b.nbPanier, b.ref, b.poids,
                                      b.volume, b.prix, b.nbArticles, b.numClient, b.cagnotte,
                                      b.nbClients, 7, 100, 100, -1);
        });
        EXPECT_EQ(e.sortie, c.message);
        EXPECT_EQ(e.resteEntree, "1\n1\n");
        EXPECT_EQ(b.nbPanier, c.lignes);
        EXPECT_EQ(b.cagnotte[0], 3.0f);
    }
}

TEST(AjouterArticleAuPanier, LaCentiemeLigneEstAcceptee) {
    Boutique b;
    b.article(1, 1, 1, 10);
    b.client(7, 0);
    for (int i = 0; i < TAILLE_MAX - 1; ++i) {
        b.ligne(1, 1);
    }
    const auto e = essai::surConsole("1\n1\n", [&] {
        ajouter_article_au_panier(b.refPanier, b.qtePanier, b.nbPanier, b.ref, b.poids, b.volume,
                                  b.prix, b.nbArticles, b.numClient, b.cagnotte, b.nbClients, 7,
                                  1000, 1000, -1);
    });
    EXPECT_EQ(b.nbPanier, TAILLE_MAX);
    EXPECT_EQ(b.cagnotte[0], 1.0f);
    EXPECT_EQ(e.resteEntree, "");
}

TEST(EcransDuPanier, PanierVideSansRienDemander) {
    Boutique b;
    b.article(1, 1, 1, 10);
    b.client(7, 3);
    const auto suppression = essai::surConsole("1\n", [&] {
        supprimer_article_du_panier(b.refPanier, b.qtePanier, b.nbPanier, b.ref, b.prix,
                                    b.nbArticles, b.numClient, b.cagnotte, b.nbClients, 7);
    });
    const auto quantite = essai::surConsole("1\n", [&] {
        modifier_quantite_article_panier(b.refPanier, b.qtePanier, b.nbPanier, 7, b.numClient,
                                         b.cagnotte, b.nbClients, b.ref, b.prix, b.nbArticles);
    });
    for (const auto* e : {&suppression, &quantite}) {
        EXPECT_EQ(e->sortie, "Le panier est vide.\n");
        EXPECT_EQ(e->resteEntree, "1\n");
    }
    EXPECT_EQ(b.cagnotte[0], 3.0f);
}

TEST(ModifierQuantite, ArticleIntrouvableQuantiteChangeeCagnotteIntacte) {
    Boutique b;
    b.client(7, 3);
    b.ligne(99, 2);  // in no catalogue row
    const auto e = essai::surConsole("99\n5\n", [&] {
        modifier_quantite_article_panier(b.refPanier, b.qtePanier, b.nbPanier, 7, b.numClient,
                                         b.cagnotte, b.nbClients, b.ref, b.prix, b.nbArticles);
    });
    EXPECT_EQ(e.sortie,
              "Entrez la référence de l'article : Entrez la quantité : "
              "Quantité modifiée avec succès.\n");
    EXPECT_EQ(b.qtePanier[0], 5);
    EXPECT_EQ(b.cagnotte[0], 3.0f);
}

TEST(ReinitialiserPanier, ViderMemeSansCatalogueSeTermine) {
    Boutique b;
    b.article(1, 1, 1, 10);
    b.client(7, 0);
    b.ligne(1, 1);
    b.ligne(99, 1);  // in no catalogue row: its line still goes
    b.ligne(1, 2);
    reinitialiser_panier(b.refPanier, b.qtePanier, b.nbPanier, 7, b.numClient, b.cagnotte,
                         b.nbClients, b.ref, b.prix, b.nbArticles);
    EXPECT_EQ(b.nbPanier, 0);
    EXPECT_EQ(b.cagnotte[0], -3.0f);
}

}  // namespace
