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

// One client run's tables, filled row by row, and the recap they show.
struct Passage : essai::TablesClient {
    // Runs the recap on this fixture's tables and returns what it printed. Anything on the error
    // output fails the calling test, so callers only compare the normal output. A budget of -1
    // means no budget.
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

// The recap is compared whole, byte for byte, so the column spacing here must match the screen
// exactly.
const std::string ENTETE =
    "Récap :\nRéf   Qté   Poids   Vol     PrixU   PoidsTot   VolTot   PrixTot\n";

// A cart line whose reference is not in the catalogue and a client number not in the register must
// both be skipped, not used as index -1 into the tables.
TEST(AfficheRecapPanier, ReferenceOuClientIntrouvablesSansLectureEnMoinsUn) {
    Passage b;
    b.articles.ajouter(12, 1, 2, 3);
    b.clients.ajouter(7, 4.5f);
    b.panier.ajouter(99, 5);  // in no catalogue row
    b.panier.ajouter(12, 2);
    // Reference 99 still appears in the list of contents, since that comes from the cart alone,
    // but it gets no row and adds nothing to the totals. Article 12 taken twice gives 2 x 1.00 kg,
    // 2 x 2.00 litres and 2 x 3.00 euros.
    const std::string lignes = "Contenu du panier : 99 12 \n" + ENTETE +
                               "12\t 2\t 1.00\t 2.00\t 3.00\t 2.00\t 4.00\t 6.00\n"
                               "Prix total à payer: 6.00 euros\n";
    const std::string totaux = "Volume utilise : 4.00 litres\nCharge Actuelle: 2.00 kg\n";
    EXPECT_EQ(b.recap(7, 100, 100, -1), lignes + "Cagnotte totale : 4.50 euros\n" + totaux);
    // Client 8 does not exist: the "Cagnotte totale" line is left out altogether instead of
    // showing another client's balance or a zero.
    EXPECT_EQ(b.recap(8, 100, 100, -1), lignes + totaux);
}

// The warnings are built up line by line from running totals and share a limited space. A message
// that does not fit must be dropped whole, never cut in the middle, and the ones already there
// must stay intact.
TEST(AfficheRecapPanier, LesAvertissementsGardentLeursPremiersMessagesEntiers) {
    Passage b;
    b.articles.ajouter(1, 2, 2, 2);
    b.clients.ajouter(7, 0);
    for (int i = 0; i < 5; ++i) {
        b.panier.ajouter(1, 1);
    }
    // Five lines of the same article stay five separate rows: the recap does not merge them. Each
    // one adds 2.00 to the weight, the volume and the price, hence the totals of 10.00 below.
    std::string lignes = "Contenu du panier : 1 1 1 1 1 \n" + ENTETE;
    for (int i = 0; i < 5; ++i) {
        lignes += "1\t 1\t 2.00\t 2.00\t 2.00\t 2.00\t 2.00\t 2.00\n";
    }
    // Running totals are 2, 4, 6, 8 and 10, so against a limit of 1 the excesses are 1, 3, 5, 7
    // and 9. Four budget messages take 192 bytes and the fifth would make 240. With all three
    // limits, the four messages kept take 49 + 49 + 48 + 49 = 195 bytes, and the next volume
    // message would make 244.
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

// Converting a double beyond the range of float is undefined behaviour in C++, so a huge budget
// must be brought down to FLT_MAX before the conversion. The value -1 has to come through
// unchanged, because the screens read it as no budget.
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

// Both refusals must come before any prompt: asking for a reference that cannot be used would
// consume input meant for the next menu.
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
        Passage b;
        // The full cart is given a catalogue that could serve it, so that only the number of lines
        // can cause the refusal.
        if (c.catalogue) {
            b.articles.ajouter(1, 1, 1, 10);
        }
        b.clients.ajouter(7, 3);
        for (int i = 0; i < c.lignes; ++i) {
            b.panier.ajouter(1, 1);
        }
        // The script holds a valid reference and quantity. Finding both still unread afterwards
        // proves that the screen returned without asking, and the unchanged line count and balance
        // prove that it wrote nothing.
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

// The other side of the limit: with 99 lines there is room for exactly one more, so a test for
// fullness that is off by one fails here.
TEST(AjouterArticleAuPanier, LaCentiemeLigneEstAcceptee) {
    Passage b;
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
    // Only the line added through the screen earns credit, a tenth of its price: 1 x 10.00 gives
    // 1.00. The 99 lines put straight into the table never touched the balance.
    EXPECT_EQ(b.clients.cagnotte[0], 1.0f);
    EXPECT_EQ(e.resteEntree, "");
}

// Deleting and changing a quantity share the same early exit: on an empty cart they say so, leave
// the input unread and do not touch the balance.
TEST(EcransDuPanier, PanierVideSansRienDemander) {
    Passage b;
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

// Without a catalogue row there is no price, so no difference in credit can be worked out. The
// quantity still goes from 2 to 5, and the balance must stay at 3.00.
TEST(ModifierQuantite, ArticleIntrouvableQuantiteChangeeCagnotteIntacte) {
    Passage b;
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

// Emptying must get past a line whose article cannot be found; if that line stayed, the cart would
// never reach zero lines.
TEST(ReinitialiserPanier, ViderMemeSansCatalogueSeTermine) {
    Passage b;
    b.articles.ajouter(1, 1, 1, 10);
    b.clients.ajouter(7, 0);
    b.panier.ajouter(1, 1);
    b.panier.ajouter(99, 1);  // in no catalogue row: its line still goes
    b.panier.ajouter(1, 2);
    reinitialiser_panier(b.panier.refPanier, b.panier.qtePanier, b.panier.nb, 7,
                         b.clients.numClient, b.clients.cagnotte, b.clients.nb, b.articles.ref,
                         b.articles.prix, b.articles.nb);
    EXPECT_EQ(b.panier.nb, 0);
    // Emptying takes back a tenth of each known line: 1.00 for the line of 1 and 2.00 for the line
    // of 2. These lines were written straight into the table and never credited, so the balance
    // goes from 0 to -3.00; the line of article 99 takes nothing back.
    EXPECT_EQ(b.clients.cagnotte[0], -3.0f);
}

// The three cart screens on the tables `b` for client 7, with a vehicle and no budget that no
// cart reaches.
essai::Ecran ajouter(Passage& b, const std::string& entree) {
    return essai::surConsole(entree, [&] {
        ajouter_article_au_panier(b.panier.refPanier, b.panier.qtePanier, b.panier.nb,
                                  b.articles.ref, b.articles.poids, b.articles.volume,
                                  b.articles.prix, b.articles.nb, b.clients.numClient,
                                  b.clients.cagnotte, b.clients.nb, 7, 1e9f, 1e9f, -1);
    });
}
essai::Ecran modifier(Passage& b, const std::string& entree) {
    return essai::surConsole(entree, [&] {
        modifier_quantite_article_panier(b.panier.refPanier, b.panier.qtePanier, b.panier.nb, 7,
                                         b.clients.numClient, b.clients.cagnotte, b.clients.nb,
                                         b.articles.ref, b.articles.prix, b.articles.nb);
    });
}
essai::Ecran supprimer(Passage& b, const std::string& entree) {
    return essai::surConsole(entree, [&] {
        supprimer_article_du_panier(b.panier.refPanier, b.panier.qtePanier, b.panier.nb,
                                    b.articles.ref, b.articles.prix, b.articles.nb,
                                    b.clients.numClient, b.clients.cagnotte, b.clients.nb, 7);
    });
}

const std::string ERREUR_ENTIER = "Erreur de saisie, veuillez recommencer : ";

// A refused quantity is asked for again on the same screen until one fits, and the values typed
// sit on either side of each ceiling. A line's price and the cart total must stay strictly under
// 131072 euros, the balance strictly under 32768.
TEST(EcransDuPanier, QuantiteAuDelaDesPlafondsRefuseeEtRelue) {
    struct Cas {
        const char* nom;
        float prix;          // of article 1
        float cagnotte;      // of client 7
        bool ligneChere;     // the cart already holds one article 2 at 100000.00
        bool modifier;       // the quantity screen, on a line of 1 article 1, else the add screen
        std::string saisie;  // the quantities typed
        int refusees;
        int quantite;  // the one taken
    };
    // Worked limits: beside a line of 100000, 31072 more reaches 131072 and is refused, while
    // 31071 passes. From a balance of 32000, adding 7680 earns 768.00 and reaches 32768, so 7679
    // is the most. When modifying, the existing line of 1 counts as already credited with 0.10, so
    // 7680 adds only 767.90 and passes.
    const Cas cas[] = {
        {"ajout : prix de ligne", 1, 0, false, false, "2147483647\n131072\n131071\n", 2, 131071},
        {"ajout : total du panier", 1, 0, true, false, "31073\n31072\n31071\n", 2, 31071},
        {"ajout : cagnotte", 1, 32000, false, false, "7681\n7680\n7679\n", 2, 7679},
        {"modification : prix de ligne", 1, 0, false, true, "131072\n131071\n", 1, 131071},
        {"modification : total du panier", 1, 0, true, true, "31072\n31071\n", 1, 31071},
        {"modification : cagnotte", 1, 32000, false, true, "7681\n7680\n", 1, 7680},
        {"un mot et 0 restent refusés", 1, 0, false, false, "abc\n0\n5\n", 2, 5},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Passage b;
        b.articles.ajouter(1, 0, 0, c.prix);
        b.articles.ajouter(2, 0, 0, 100000);
        b.clients.ajouter(7, c.cagnotte);
        // The expensive line goes in first so that the line of article 1 is last on both screens,
        // which the final check on the last line relies on.
        if (c.ligneChere) {
            b.panier.ajouter(2, 1);
        }
        if (c.modifier) {
            b.panier.ajouter(1, 1);
        }
        const auto e = c.modifier ? modifier(b, "1\n" + c.saisie) : ajouter(b, "1\n" + c.saisie);
        // One error message is expected for each refused entry, whatever the reason: a word, a
        // zero and a quantity over a ceiling all get the same text.
        std::string erreurs;
        for (int i = 0; i < c.refusees; ++i) {
            erreurs += ERREUR_ENTIER;
        }
        EXPECT_EQ(e.erreur, erreurs);
        EXPECT_EQ(e.resteEntree, "");
        // Only the start of the output is compared here, since what follows the two prompts
        // depends on the case.
        EXPECT_EQ(e.sortie.rfind("Entrez la référence de l'article : Entrez la quantité : ", 0), 0u)
            << e.sortie;
        EXPECT_EQ(b.panier.qtePanier[static_cast<std::size_t>(b.panier.nb - 1)], c.quantite);
    }
}

// When even a quantity of 1 would reach a ceiling, asking for one could never end in an accepted
// answer. The screen must therefore explain and return after the reference, before the quantity
// prompt.
TEST(EcransDuPanier, PasMemeUnSansDemanderLaQuantite) {
    const std::string plafonds =
        " : le prix d'une ligne et le total du panier doivent rester sous 131072.00 euros, la "
        "cagnotte sous 32768.00 euros.\n";
    const std::string ajout =
        "Entrez la référence de l'article : Cet article ne peut pas être "
        "ajouté" +
        plafonds;
    const std::string modification =
        "Entrez la référence de l'article : La quantité de cet article ne peut pas être modifiée" +
        plafonds;
    struct Cas {
        const char* nom;
        float prix;      // of article 1
        float cagnotte;  // of client 7
        int lignes;      // lines of one article 1 already in the cart
        int quantite;    // of each of them
        bool modifier;   // the quantity screen on the first line, else the add screen
        // A reference to one of the two strings built above, which must outlive the table of
        // cases.
        const std::string& sortie;
    };
    // The least obvious cases: 32767.999f is stored as about 32767.998, and the 0.001 earned by
    // one article at 0.01 rounds the sum up to 32768. With two lines of 131072, bringing the first
    // down to 1 still leaves the second at the ceiling. From 40000, going from 5 to 1 takes back
    // only 0.40.
    const Cas cas[] = {
        {"ajout : un seul article au prix du plafond", 131072, 0, 0, 1, false, ajout},
        {"ajout : panier au plafond", 1, 0, 1, 131072, false, ajout},
        {"ajout : cagnotte au plafond", 1, 32768, 0, 1, false, ajout},
        {"ajout : cagnotte à un dixième de centime du plafond", 0.01f, 32767.999f, 0, 1, false,
         ajout},
        {"modification : un seul article au prix du plafond", 131072, 0, 1, 1, true, modification},
        {"modification : le reste du panier au plafond", 1, 0, 2, 131072, true, modification},
        {"modification : cagnotte au-delà même à 1", 1, 40000, 1, 5, true, modification},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Passage b;
        b.articles.ajouter(1, 0, 0, c.prix);
        b.clients.ajouter(7, c.cagnotte);
        for (int i = 0; i < c.lignes; ++i) {
            b.panier.ajouter(1, c.quantite);
        }
        const auto e = c.modifier ? modifier(b, "1\n1\n") : ajouter(b, "1\n1\n");
        EXPECT_EQ(e.sortie, c.sortie);
        EXPECT_EQ(e.erreur, "");
        // The reference has been read and the quantity has not: exactly one line of the script is
        // left.
        EXPECT_EQ(e.resteEntree, "1\n");
        EXPECT_EQ(b.panier.nb, c.lignes);
        // For an empty cart this checks that the refused add left the first slot at zero, not just
        // that the line count stayed the same.
        EXPECT_EQ(b.panier.qtePanier[0], c.lignes > 0 ? c.quantite : 0);
        EXPECT_EQ(b.clients.cagnotte[0], c.cagnotte);
    }
}

// Credit is added and later taken back in float, so a large amount in between could lose cents of
// a small balance. The ceilings must keep that rounding too small to show at two decimals.
TEST(EcransDuPanier, AjouterPuisRetirerRendLaCagnotteAuCentime) {
    struct Cas {
        const char* nom;
        float cagnotte;              // of client 7, as loaded from "%.2f"
        float prix;                  // of article 136
        std::string saisie;          // the quantities typed at the add screen
        int quantite;                // the one taken, 0 for none
        std::string saisieModifiee;  // the quantities typed on a credited line of 1
        int quantiteModifiee;        // the one taken
    };
    // At 34.50 each, 3800 articles cost 131100.00 and are refused, while 3799 cost 131065.50. From
    // 32767.99, nine articles at 0.01 earn 0.009, which rounds to 32768 as a float and is refused;
    // eight still stay below. In the last case the quantity is never asked for, so the 7402 is not
    // read.
    const Cas cas[] = {
        {"12.50 : le plus grand int refusé, le plus grand prix de ligne pris", 12.5f, 34.5f,
         "2147483647\n3800\n3799\n", 3799, "3800\n3799\n", 3799},
        {"6.29 : de même", 6.29f, 34.5f, "2147483647\n3800\n3799\n", 3799, "3800\n3799\n", 3799},
        {"cagnotte juste sous son plafond", 32767.99f, 0.01f, "10\n9\n8\n", 8, "8\n5\n", 5},
        {"cagnotte au-delà de son plafond : rien ne s'ajoute", 40000.01f, 34.5f, "7402\n", 0, "",
         0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Passage b;
        b.articles.ajouter(136, 27, 40, c.prix);
        b.clients.ajouter(7, c.cagnotte);
        const std::string avant = b.recap(7, 1e9f, 1e9f, -1);
        ajouter(b, "136\n" + c.saisie);
        EXPECT_EQ(b.panier.nb > 0 ? b.panier.qtePanier[0] : 0, c.quantite);
        supprimer(b, "136\n");
        // The recap text is compared rather than the raw float, because the balance may differ in
        // its last bits but not in the cents shown. It also proves that the added line is gone.
        EXPECT_EQ(b.recap(7, 1e9f, 1e9f, -1), avant);

        // The same trip on the quantity screen: a line of 1, up to the largest and back to 1.
        if (c.quantite > 0) {
            // The line of 1 is added through the screen and not straight into the table, so that
            // its credit is in the balance before the quantity changes.
            ajouter(b, "136\n1\n");
            const std::string avecUn = b.recap(7, 1e9f, 1e9f, -1);
            // The input must not run out: a quantity has to be accepted before the script ends,
            // otherwise the line would simply have kept its old value.
            EXPECT_FALSE(modifier(b, "136\n" + c.saisieModifiee).finDeSaisie);
            EXPECT_EQ(b.panier.qtePanier[0], c.quantiteModifiee);
            modifier(b, "136\n1\n");
            EXPECT_EQ(b.recap(7, 1e9f, 1e9f, -1), avecUn);
        }
    }
}

}  // namespace
