// The checkout on a scripted console: the kitty deduction and the checkout's edges.
#include "app/interface/caisse.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/core_logic/tables.hpp"
#include "support/console.hpp"
#include "support/tables.hpp"

namespace {

// Asked once at a plain checkout, and twice when the budget is exceeded and the customer first
// declines the deduction. It has no newline, so in the expected texts below whatever comes next
// follows on the same line.
const std::string QUESTION =
    "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : ";

// The limit is inclusive: 4.50 out of 4.50 empties the kitty, while 4.51 is refused and leaves it
// whole. Apart from 4.51, which is never stored, the amounts are exact in binary (4.5 - 1.25 =
// 3.25), so plain equality is enough for the floats.
TEST(DeduireCagnotte, NeDeduitQueCeQueLaCagnotteContient) {
    struct Cas {
        const char* nom;
        int numero;
        float montant;
        const char* message;
        float cagnotteApres;  // client 7's, which holds 4.5
    };
    const Cas cas[] = {
        {"une partie", 7, 1.25f, "Montant déduit de la cagnotte avec succès.\n", 3.25f},
        {"tout", 7, 4.5f, "Montant déduit de la cagnotte avec succès.\n", 0},
        {"un centime de trop", 7, 4.51f,
         "Cagnotte insuffisante. Impossible de déduire la cagnotte.\n", 4.5f},
        {"client inconnu", 8, 1, "Client non trouvé. Impossible de déduire la cagnotte.\n", 4.5f},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new register for each case, so that one deduction does not lower the kitty the next
        // case starts from.
        essai::Registre r;
        r.ajouter(3, 100);
        r.ajouter(7, 4.5f);
        r.ajouter(8, 100);
        r.nb = 2;  // client 8 is beyond the count: never a row
        const auto e = essai::surConsole(
            "", [&] { deduire_cagnotte(c.numero, c.montant, r.numClient, r.cagnotte, r.nb); });
        EXPECT_EQ(e.sortie, c.message);
        EXPECT_EQ(r.cagnotte[1], c.cagnotteApres);
        EXPECT_EQ(r.cagnotte[0], 100.0f);
        // Client 8's 100 still lies in the array just past the count: a search that ran too far
        // would find it and take 1 from it.
        EXPECT_EQ(r.cagnotte[2], 100.0f);
    }
}

// A checkout's tables: articles 1 (0.01), 2 (0.09) and 3 (2.00); client 7 active with 50.
struct Caisse : essai::TablesClient {
    // Weights and volumes stay at 0 because these tests look at prices, quantities and the kitty.
    Caisse() {
        articles.ajouter(1, 0, 0, 0.01f);
        articles.ajouter(2, 0, 0, 0.09f);
        articles.ajouter(3, 0, 0, 2);
        clients.ajouter(7, 50, ETAT_ACTIF);
    }
    // Runs the checkout on the fixture's own tables, so a test can read the kitty in `clients`
    // afterwards. A budget of -1 gives neither a budget line nor an overrun, as the
    // unknown-reference test shows.
    essai::Ecran quitter(const char* entree, int numero, float budget) {
        return essai::surConsole(entree, [&] {
            quitter_application(panier.refPanier, panier.qtePanier, panier.nb, articles.ref,
                                articles.prix, articles.nb, clients.numClient, clients.cagnotte,
                                clients.etat, clients.nb, numero, budget);
        });
    }
};

TEST(QuitterApplication, TotalEgalAuBudgetEnSimplePrecision) {
    Caisse c;
    c.panier.ajouter(1, 1);
    c.panier.ajouter(2, 1);
    // 0.01 + 0.09 in float is exactly the float 0.10: no overrun, though the double sum is above.
    const auto e = c.quitter("0\n", 7, 0.1f);
    EXPECT_EQ(e.sortie,
              "Prix total à payer: 0.10 euros\nBudget : 0.10 euros\n"
              "Cagnotte totale : 50.00 euros\n" +
                  QUESTION);
}

// Reference 99 has no price, so its 4 units add nothing and the total is 2 x 2.00 = 4.00. The
// missing article neither stops the checkout nor prints a message.
TEST(QuitterApplication, ReferenceIntrouvableLaisseeHorsDuTotal) {
    Caisse c;
    c.panier.ajouter(99, 4);
    c.panier.ajouter(3, 2);
    const auto e = c.quitter("0\n", 7, -1);
    EXPECT_EQ(e.sortie,
              "Prix total à payer: 4.00 euros\nCagnotte totale : 50.00 euros\n" + QUESTION);
}

// 20 x 2.00 = 40.00 against a budget of 10 is an overrun, yet with client 9 absent from the
// register nothing is said of it and no question is asked. Both scripted lines are still unread at
// the end, and client 7's kitty is untouched.
TEST(QuitterApplication, ClientIntrouvableFinitApresLeBudget) {
    Caisse c;
    c.panier.ajouter(3, 20);
    const auto e = c.quitter("1\n5\n", 9, 10);
    EXPECT_EQ(e.sortie, "Prix total à payer: 40.00 euros\nBudget : 10.00 euros\n");
    EXPECT_EQ(e.resteEntree, "1\n5\n");
    EXPECT_EQ(c.clients.cagnotte[0], 50.0f);
}

// The amount that must cover the excess: one too small is asked for again by two lines and the
// prompt, the rest of its line being the next try; a word gets the reader's own error instead.
TEST(QuitterApplication, MontantTropPetitRedemandeSansPerdreLaFinDeSaLigne) {
    Caisse c;
    c.panier.ajouter(3, 5);
    const std::string invite = "Entrez le montant à déduire de votre cagnotte : ";
    const std::string erreurReel = "ERREUR : Veuillez entrer une valeur valide (entier positif) : ";
    // The order of the tokens matters: 1 accepts the deduction, abc is refused by the reader, 2 is
    // a number but below the 9.00 due, and 9.5, left on that same line, is taken at the next try
    // (50 - 9.5 = 40.5). The final 0 answers the question asked again after the payment.
    const auto e = c.quitter("1\nabc\n2 9.5\n0\n", 7, 1);
    EXPECT_EQ(e.melange,
              "Prix total à payer: 10.00 euros\nBudget : 1.00 euros\n"
              "Cagnotte totale : 50.00 euros\n"
              "Attention : Dépassement du budget autorisé de 9.00 euros.\n"
              "Vous ne pourrez pas payer, mais vous avez suffisamment dans votre cagnotte pour "
              "payer.\n"
              "Montant de votre cagnotte 50.00\n" +
                  QUESTION + invite + erreurReel +
                  "ERREUR : Vous devez déduire suffisamment pour payer l'intégralité du montant "
                  "dû.\n"
                  "Montant minimum à déduire pour payer : 9.00\n" +
                  invite +
                  "Montant déduit de la cagnotte avec succès.\n"
                  "Il vous reste 40.50 euros dans votre cagnotte.\n" +
                  QUESTION);
    EXPECT_EQ(e.erreur, erreurReel);
    EXPECT_EQ(c.clients.cagnotte[0], 40.5f);
}

// The running total goes 2, 4, 6, 8, 10 against a budget of 1, so it is over by 1, 3, 5, 7 and 9.
// A message appears for the first four alone, and just the first carries the "Attention" prefix;
// the final 9.00 is not announced. The two zeros decline the deduction for the excess, then the
// closing question.
TEST(QuitterApplication, CinqLignesAuDessusDuBudgetQuatreMessages) {
    Caisse c;
    for (int i = 0; i < 5; ++i) {
        c.panier.ajouter(3, 1);
    }
    const auto e = c.quitter("0\n0\n", 7, 1);
    EXPECT_EQ(e.sortie,
              "Prix total à payer: 10.00 euros\nBudget : 1.00 euros\n"
              "Cagnotte totale : 50.00 euros\n"
              "Attention : Dépassement du budget autorisé de 1.00 euros.\n"
              "Dépassement du budget autorisé de 3.00 euros.\n"
              "Dépassement du budget autorisé de 5.00 euros.\n"
              "Dépassement du budget autorisé de 7.00 euros.\n"
              "Vous ne pourrez pas payer, mais vous avez suffisamment dans votre cagnotte pour "
              "payer.\n"
              "Montant de votre cagnotte 50.00\n" +
                  QUESTION + QUESTION);
    EXPECT_EQ(c.clients.cagnotte[0], 50.0f);
}

}  // namespace
