// The client screens on their own: table contents, the add screen's answer, the lookups.
#include "app/interface/ecrans_clients.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/console.hpp"
#include "support/tables.hpp"

using essai::surConsole;

namespace {

// Three clients, and a stale entry past the count that no lookup may see.
struct Registre : ::testing::Test, essai::Registre {
    // Client 99 stays in the columns at index 3 once nb goes back to 3. Its balance of 8 is not
    // zero, so a new row that failed to reset it would show.
    void SetUp() override {
        nb = 0;
        ajouter(7, 12.5f, 0);
        ajouter(15, 0, 1);
        ajouter(42, 3.2f, 2);
        ajouter(99, 8, 0);
        nb = 3;
    }
};

TEST_F(Registre, LEcranDAjoutDitSiLeNumeroEstPris) {
    struct Cas {
        const char* nom;
        const char* entree;
        bool pris;
        int numero;
        const char* erreur;
    };
    // In the last case 0 and -2 are refused without a word on the error stream, and the screen
    // reads on until it gets 50.
    const Cas cas[] = {
        {"libre", "50\n", false, 50, ""},
        {"pris", "15\n", true, 15, "\t /!/ Client déjà existant. /!/\n"},
        {"après le compte : libre", "99\n", false, 99, ""},
        {"refusé puis libre", "0\n-2\n50\n", false, 50, ""},
    };
    for (const auto& c : cas) {
        // 0 is a number the screen refuses, so it cannot be mistaken for an answer.
        int numero = 0;
        bool pris = false;
        const auto ecran =
            surConsole(c.entree, [&] { pris = affichAjoutClient(numClient, nb, &numero); });
        EXPECT_EQ(pris, c.pris) << c.nom;
        EXPECT_EQ(numero, c.numero) << c.nom;
        EXPECT_EQ(ecran.erreur, c.erreur) << c.nom;
        EXPECT_EQ(nb, 3) << c.nom;
    }
}

TEST_F(Registre, AjouterClientEcritUneLigneNeuveAuBout) {
    surConsole("99\n", [&] { ajouterClient(numClient, cagnotte, etat, nb, TAILLE_MAX); });
    ASSERT_EQ(nb, 4);
    // 99 is accepted as new although the column already holds it, since that entry lies past the
    // count.
    EXPECT_EQ(numClient[3], 99);
    EXPECT_FLOAT_EQ(cagnotte[3], 0);  // the stale 8 is overwritten
    EXPECT_EQ(etat[3], 0);
}

TEST_F(Registre, AjouterClientNeDepassePasLaCapacite) {
    struct Cas {
        const char* nom;
        int lignes;
        int capacite;
    };
    // The second case announces more room than the columns have: the limit is then TAILLE_MAX, not
    // the capacity passed in.
    const Cas cas[] = {
        {"capacité donnée atteinte", 3, 3},
        {"capacité annoncée au-delà des colonnes", TAILLE_MAX, TAILLE_MAX + 50},
    };
    for (const auto& c : cas) {
        for (int i = 0; i < c.lignes; ++i) {
            // Numbers from 1000 up keep client 5 free, so the refusal can come only from the full
            // table and not from a duplicate.
            numClient[static_cast<std::size_t>(i)] = 1000 + i;
        }
        nb = c.lignes;
        const auto ecran =
            surConsole("5\n", [&] { ajouterClient(numClient, cagnotte, etat, nb, c.capacite); });
        EXPECT_EQ(nb, c.lignes) << c.nom;
        EXPECT_EQ(ecran.erreur, "Tableau plein !") << c.nom;
        EXPECT_EQ(ecran.sortie, "\t Veuillez entrer le numéro du nouveau client\n") << c.nom;
    }
}

TEST_F(Registre, LaCarteNeChangeQueLEtatDeSaLigne) {
    struct Cas {
        const char* nom;
        const char* entree;
        int etats[3];
    };
    // Answer 0 switches the card: state 0 becomes 1, while 1 and 2 both become 0. Answer 1 leaves
    // it alone. For 99 no answer is supplied, because the screen must give up before asking.
    const Cas cas[] = {
        {"active suspendue", "7 0\n", {1, 1, 2}},
        {"suspendue réactivée", "15 0\n", {0, 0, 2}},
        {"état 2 réactivé", "42 0\n", {0, 1, 0}},
        {"réponse 1", "42 1\n", {0, 1, 2}},
        {"après le compte : absent", "99\n", {0, 1, 2}},
    };
    for (const auto& c : cas) {
        // The cases change the states, so each one needs the starting values 0, 1, 2 back.
        SetUp();
        surConsole(c.entree, [&] { affichModifClient(numClient, etat, nb); });
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(etat[i], c.etats[i]) << c.nom << ", ligne " << i;
        }
        // Row 3 is past the count and must keep its state in each case, including the one that
        // types its number.
        EXPECT_EQ(etat[3], 0) << c.nom;
    }
}

TEST_F(Registre, SupprimerDeplaceLesTroisColonnesEnsemble) {
    // The 0 confirms the deletion. Clients 15 and 42 then move up one row, and each must keep its
    // own balance and state: 42 arrives in row 1 with 3.2 and state 2.
    const auto ecran =
        surConsole("7\n0\n", [&] { suppressionClient(numClient, cagnotte, etat, nb); });
    ASSERT_EQ(nb, 2);
    EXPECT_EQ(numClient[0], 15);
    EXPECT_FLOAT_EQ(cagnotte[0], 0);
    EXPECT_EQ(etat[0], 1);
    EXPECT_EQ(numClient[1], 42);
    EXPECT_FLOAT_EQ(cagnotte[1], 3.2f);
    EXPECT_EQ(etat[1], 2);
    EXPECT_EQ(ecran.resteEntree, "\n");
}

TEST_F(Registre, FinDeSaisieAvantLaConfirmationNeSupprimeRien) {
    const auto ecran = surConsole("7\n", [&] { suppressionClient(numClient, cagnotte, etat, nb); });
    // The client was found, but the input ended where the confirmation was due: a missing answer
    // does not count as a yes.
    EXPECT_TRUE(ecran.finDeSaisie);
    EXPECT_EQ(nb, 3);
    EXPECT_EQ(numClient[0], 7);
}

}  // namespace
