// The catalogue screens on their own: results, table contents and what is left of the input.
#include "app/interface/ecrans_catalogue.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/console.hpp"
#include "support/tables.hpp"

using essai::surConsole;

namespace {

// Three articles, and a stale entry past the count that no lookup may see.
struct Catalogue : ::testing::Test, essai::Catalogue {
    // Lowering nb from 4 to 3 leaves article 99 in the columns at index 3, just past the count.
    // Starting from nb = 0 lets a test call this again between its cases.
    void SetUp() override {
        nb = 0;
        ajouter(12, 1, 2, 3);
        ajouter(30, 2, 3, 4);
        ajouter(7, 3, 4, 5);
        ajouter(99, 4, 5, 6);
        nb = 3;
    }

    // Gives the rows references 1 to `lignes` and leaves the measures as they are; the capacity
    // cases look only at references and the count.
    void remplir(int lignes) {
        for (int i = 0; i < lignes; ++i) {
            ref[static_cast<std::size_t>(i)] = i + 1;
        }
        nb = lignes;
    }
};

struct CasAjout {
    const char* nom;
    int lignes;  // rows before (0: the fixture's three)
    int capacite;
    const char* entree;
    // 0 when the article was added, -1 when the reference is already in the table, -2 when the
    // table is full.
    int resultat;
    int nbApres;
    const char* erreur;
    // Input not consumed, which shows how far the screen read before it answered.
    const char* reste;
};

TEST_F(Catalogue, AjouterArticleRendSonCodeEtNeDepasseJamaisLaCapacite) {
    // A duplicate stops the reading after the reference, while a full table is refused once the
    // measures are read. In the last case both apply: 50 is among the references filled in, no
    // measure follows it in the input, and the answer is still -2.
    const CasAjout cas[] = {
        {"ajouté", 0, TAILLE_MAX, "44 1.5 2 3\n", 0, 4, "", "\n"},
        {"doublon : les mesures ne sont pas lues", 0, TAILLE_MAX, "30\n1\n2\n3\n", -1, 3,
         "\t /!/ Article déjà existant. /!/ \n", "\n1\n2\n3\n"},
        {"une entrée après le compte n'est pas un doublon", 0, TAILLE_MAX, "99 1 1 1\n", 0, 4, "",
         "\n"},
        {"capacité donnée atteinte", 0, 3, "44 1 1 1\n", -2, 3, "Tableau plein !", "\n"},
        {"capacité annoncée au-delà des colonnes", TAILLE_MAX, TAILLE_MAX + 50, "500 1 1 1\n", -2,
         TAILLE_MAX, "Tableau plein !", "\n"},
        {"pleine et doublon : seul le tableau plein", TAILLE_MAX, TAILLE_MAX, "50\n", -2,
         TAILLE_MAX, "Tableau plein !", "\n"},
    };
    for (const auto& c : cas) {
        // An added article raises nb and overwrites the stale row, so each case starts from a
        // fresh table.
        SetUp();
        if (c.lignes > 0) {
            remplir(c.lignes);
        }
        // 1 is none of the expected results, so a call that ended before returning one would show.
        int resultat = 1;
        const auto ecran = surConsole(
            c.entree, [&] { resultat = ajouterArticle(ref, poids, volume, prix, nb, c.capacite); });
        EXPECT_EQ(resultat, c.resultat) << c.nom;
        EXPECT_EQ(nb, c.nbApres) << c.nom;
        EXPECT_EQ(ecran.erreur, c.erreur) << c.nom;
        EXPECT_EQ(ecran.resteEntree, c.reste) << c.nom;
    }
}

TEST_F(Catalogue, AjoutEcritLaLigneAuBoutSansToucherAuxAutres) {
    surConsole("44\n1.5\n2.25\n9.99\n", [&] { ajouterArticle(ref, poids, volume, prix, nb, 100); });
    ASSERT_EQ(nb, 4);
    // The new row takes index 3, where the stale 99 stood.
    EXPECT_EQ(ref[3], 44);
    EXPECT_FLOAT_EQ(poids[3], 1.5f);
    EXPECT_FLOAT_EQ(volume[3], 2.25f);
    EXPECT_FLOAT_EQ(prix[3], 9.99f);
    EXPECT_EQ(ref[0], 12);
    EXPECT_EQ(ref[2], 7);
}

TEST_F(Catalogue, LEcranDAjoutLitSansChangerLaTable) {
    int r = 0;
    // Negative starting values differ from the numbers typed, so each check proves that the screen
    // wrote through that pointer.
    float p = -1, v = -1, x = -1;
    const auto ecran =
        surConsole("44\n1\n2\n3\n", [&] { affichAjoutArticle(&r, &p, &v, &x, ref, nb); });
    EXPECT_EQ(r, 44);
    EXPECT_FLOAT_EQ(p, 1);
    EXPECT_FLOAT_EQ(v, 2);
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_EQ(nb, 3);
    // The stale 99 is still there: this screen hands back what was typed and leaves storing it to
    // its caller.
    EXPECT_EQ(ref[3], 99);
    EXPECT_EQ(ecran.erreur, "");
}

TEST_F(Catalogue, FinDeSaisieAuMilieuDUnAjoutNEcritRien) {
    const auto ecran =
        surConsole("44\n1.5\n", [&] { ajouterArticle(ref, poids, volume, prix, nb, 100); });
    EXPECT_TRUE(ecran.finDeSaisie);
    EXPECT_EQ(nb, 3);
    // The input stops after the weight. The reference had been read by then, yet it is not stored
    // before the other measures are known.
    EXPECT_EQ(ref[3], 99);
}

TEST_F(Catalogue, SuppressionEtModificationNeVoientQueLesLignes) {
    // 99 sits past the count: neither screen may find it.
    auto ecran = surConsole("99\n", [&] { supprimerArticle(ref, poids, volume, prix, nb); });
    EXPECT_EQ(nb, 3);
    EXPECT_EQ(ecran.erreur, "\t Article non trouvé.\n");
    ecran = surConsole("99 5 5 5\n", [&] { modifierArticle(ref, poids, volume, prix, nb); });
    // Had the stale row been found, its weight would have become 5.
    EXPECT_FLOAT_EQ(poids[3], 4);
    EXPECT_EQ(ecran.erreur, "\t Article non trouvé.\n");

    // The reference 12 is still in ref[0], so an empty table must be recognised by its count, not
    // by its contents.
    nb = 0;
    ecran = surConsole("12\n", [&] { supprimerArticle(ref, poids, volume, prix, nb); });
    EXPECT_EQ(nb, 0);
    EXPECT_EQ(ecran.erreur, "\t Article non trouvé.\n");
}

TEST_F(Catalogue, SupprimerLePremierDecaleLesAutresColonneParColonne) {
    surConsole("12\n", [&] { supprimerArticle(ref, poids, volume, prix, nb); });
    ASSERT_EQ(nb, 2);
    EXPECT_EQ(ref[0], 30);
    EXPECT_EQ(ref[1], 7);
    // Each column is checked against the article that moved: 2 is the weight of 30, now in row 0,
    // and 4 and 5 are the volume and price of 7, now in row 1.
    EXPECT_FLOAT_EQ(poids[0], 2);
    EXPECT_FLOAT_EQ(volume[1], 4);
    EXPECT_FLOAT_EQ(prix[1], 5);
}

TEST_F(Catalogue, ModifierGardeLaReferenceEtLaPlace) {
    const auto ecran =
        surConsole("30\n11\n22\n33\nreste", [&] { modifierArticle(ref, poids, volume, prix, nb); });
    EXPECT_EQ(ref[1], 30);
    EXPECT_FLOAT_EQ(poids[1], 11);
    EXPECT_FLOAT_EQ(volume[1], 22);
    EXPECT_FLOAT_EQ(prix[1], 33);
    EXPECT_FLOAT_EQ(poids[0], 1);
    // Reading stops right after the last number; the newline and what follows stay for the next
    // screen.
    EXPECT_EQ(ecran.resteEntree, "\nreste");
    EXPECT_EQ(ecran.erreur, "");
}

}  // namespace
