// The client screens on a scripted console: what the recap shows at its limits, and the cart
// screens that must refuse at once.
#include "app/interface/interface_client.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "app/core_logic/tables.hpp"
#include "support/console.hpp"
#include "support/tables.hpp"

namespace {

// One client run's tables, filled row by row.
struct Boutique {
    essai::Catalogue articles;
    essai::Registre clients;
    essai::Panier panier;

    std::string recap(int numero, float volumeVehicule, float chargeMax, float budget) {
        const auto e = essai::surConsole("", [&] {
            affiche_recap_panier(panier.refPanier, panier.qtePanier, panier.nb, articles.ref,
                                 articles.poids, articles.volume, articles.prix, articles.nb,
                                 clients.numClient, clients.cagnotte, clients.nb, numero,
                                 volumeVehicule, chargeMax, budget);
        });
        EXPECT_EQ(e.erreur, "");
        return e.sortie;
    }
};

const std::string ENTETE =
    "Récap :\nRéf   Qté   Poids   Vol     PrixU   PoidsTot   VolTot   PrixTot\n";

TEST(AfficheRecapPanier, ReferenceOuClientIntrouvablesSansLectureEnMoinsUn) {
    Boutique b;
    b.articles.ajouter(12, 1, 2, 3);
    b.clients.ajouter(7, 4.5f);
    b.panier.ajouter(99, 5);  // in no catalogue row
    b.panier.ajouter(12, 2);
    const std::string lignes = "Contenu du panier : 99 12 \n" + ENTETE +
                               "12\t 2\t 1.00\t 2.00\t 3.00\t 2.00\t 4.00\t 6.00\n"
                               "Prix total à payer: 6.00 euros\n";
    const std::string totaux = "Volume utilise : 4.00 litres\nCharge Actuelle: 2.00 kg\n";
    EXPECT_EQ(b.recap(7, 100, 100, -1), lignes + "Cagnotte totale : 4.50 euros\n" + totaux);
    EXPECT_EQ(b.recap(8, 100, 100, -1), lignes + totaux);
}

TEST(AfficheRecapPanier, LesAvertissementsGardentLeursPremiersMessagesEntiers) {
    Boutique b;
    b.articles.ajouter(1, 2, 2, 2);
    b.clients.ajouter(7, 0);
    for (int i = 0; i < 5; ++i) {
        b.panier.ajouter(1, 1);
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
            b.articles.ajouter(1, 1, 1, 10);
        }
        b.clients.ajouter(7, 3);
        for (int i = 0; i < c.lignes; ++i) {
            b.panier.ajouter(1, 1);
        }
        const auto e = essai::surConsole("1\n1\n", [&] {
            ajouter_article_au_panier(b.panier.refPanier, b.panier.qtePanier, b.panier.nb,
                                      b.articles.ref, b.articles.poids, b.articles.volume,
                                      b.articles.prix, b.articles.nb, b.clients.numClient,
                                      b.clients.cagnotte, b.clients.nb, 7, 100, 100, -1);
        });
        EXPECT_EQ(e.sortie, c.message);
        EXPECT_EQ(e.resteEntree, "1\n1\n");
        EXPECT_EQ(b.panier.nb, c.lignes);
        EXPECT_EQ(b.clients.cagnotte[0], 3.0f);
    }
}

TEST(AjouterArticleAuPanier, LaCentiemeLigneEstAcceptee) {
    Boutique b;
    b.articles.ajouter(1, 1, 1, 10);
    b.clients.ajouter(7, 0);
    for (int i = 0; i < TAILLE_MAX - 1; ++i) {
        b.panier.ajouter(1, 1);
    }
    const auto e = essai::surConsole("1\n1\n", [&] {
        ajouter_article_au_panier(b.panier.refPanier, b.panier.qtePanier, b.panier.nb,
                                  b.articles.ref, b.articles.poids, b.articles.volume,
                                  b.articles.prix, b.articles.nb, b.clients.numClient,
                                  b.clients.cagnotte, b.clients.nb, 7, 1000, 1000, -1);
    });
    EXPECT_EQ(b.panier.nb, TAILLE_MAX);
    EXPECT_EQ(b.clients.cagnotte[0], 1.0f);
    EXPECT_EQ(e.resteEntree, "");
}

TEST(EcransDuPanier, PanierVideSansRienDemander) {
    Boutique b;
    b.articles.ajouter(1, 1, 1, 10);
    b.clients.ajouter(7, 3);
    const auto suppression = essai::surConsole("1\n", [&] {
        supprimer_article_du_panier(b.panier.refPanier, b.panier.qtePanier, b.panier.nb,
                                    b.articles.ref, b.articles.prix, b.articles.nb,
                                    b.clients.numClient, b.clients.cagnotte, b.clients.nb, 7);
    });
    const auto quantite = essai::surConsole("1\n", [&] {
        modifier_quantite_article_panier(b.panier.refPanier, b.panier.qtePanier, b.panier.nb, 7,
                                         b.clients.numClient, b.clients.cagnotte, b.clients.nb,
                                         b.articles.ref, b.articles.prix, b.articles.nb);
    });
    for (const auto* e : {&suppression, &quantite}) {
        EXPECT_EQ(e->sortie, "Le panier est vide.\n");
        EXPECT_EQ(e->resteEntree, "1\n");
    }
    EXPECT_EQ(b.clients.cagnotte[0], 3.0f);
}

TEST(ModifierQuantite, ArticleIntrouvableQuantiteChangeeCagnotteIntacte) {
    Boutique b;
    b.clients.ajouter(7, 3);
    b.panier.ajouter(99, 2);  // in no catalogue row
    const auto e = essai::surConsole("99\n5\n", [&] {
        modifier_quantite_article_panier(b.panier.refPanier, b.panier.qtePanier, b.panier.nb, 7,
                                         b.clients.numClient, b.clients.cagnotte, b.clients.nb,
                                         b.articles.ref, b.articles.prix, b.articles.nb);
    });
    EXPECT_EQ(e.sortie,
              "Entrez la référence de l'article : Entrez la quantité : "
              "Quantité modifiée avec succès.\n");
    EXPECT_EQ(b.panier.qtePanier[0], 5);
    EXPECT_EQ(b.clients.cagnotte[0], 3.0f);
}

TEST(ReinitialiserPanier, ViderMemeSansCatalogueSeTermine) {
    Boutique b;
    b.articles.ajouter(1, 1, 1, 10);
    b.clients.ajouter(7, 0);
    b.panier.ajouter(1, 1);
    b.panier.ajouter(99, 1);  // in no catalogue row: its line still goes
    b.panier.ajouter(1, 2);
    reinitialiser_panier(b.panier.refPanier, b.panier.qtePanier, b.panier.nb, 7,
                         b.clients.numClient, b.clients.cagnotte, b.clients.nb, b.articles.ref,
                         b.articles.prix, b.articles.nb);
    EXPECT_EQ(b.panier.nb, 0);
    EXPECT_EQ(b.clients.cagnotte[0], -3.0f);
}

}  // namespace
