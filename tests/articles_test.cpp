// The article catalogue: its file read and written, and the lookups by reference.
#include "app/core_logic/boutique/articles.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "support/console.hpp"
#include "support/tables.hpp"

using essai::Catalogue;
using essai::surConsole;

namespace {

struct Article {
    int ref;
    float poids, volume, prix;
    bool operator==(const Article&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Article& a) {
    return os << "{" << a.ref << ", " << a.poids << ", " << a.volume << ", " << a.prix << "}";
}

// The catalogue's rows, in table order.
std::vector<Article> articlesDe(const Catalogue& c) {
    std::vector<Article> v;
    for (std::size_t i = 0; i < static_cast<std::size_t>(c.nb); ++i) {
        v.push_back({c.ref[i], c.poids[i], c.volume[i], c.prix[i]});
    }
    return v;
}

// A fresh working directory with donnee/ in it.
struct ArticlesTest : ::testing::Test {
    essai::DossierDeTravail dossier;
    ArticlesTest() { ::mkdir("donnee", 0755); }

    // Loads donnee/articles.txt; `erreur` gets what the loader printed on standard error.
    Catalogue charger(std::string* erreur = nullptr) {
        Catalogue c;
        const auto ecran = surConsole(
            "", [&] { c.nb = chargementArticles(c.ref, c.poids, c.volume, c.prix, TAILLE_MAX); });
        EXPECT_EQ(ecran.sortie, "");
        if (erreur != nullptr) {
            *erreur = ecran.erreur;
        }
        return c;
    }
    std::string sauver(const Catalogue& c) {
        return surConsole("", [&] { sauvegardArticles(c.ref, c.poids, c.volume, c.prix, c.nb); })
            .erreur;
    }
};

std::string lignes(int n, int premiereRef = 1) {
    std::string texte;
    for (int i = 0; i < n; ++i) {
        texte += "\t " + std::to_string(premiereRef + i) + "\t  1.00\t 2.00\t 3.00\n";
    }
    return texte;
}

struct CasChargement {
    const char* nom;
    std::string fichier;
    std::vector<Article> attendu;  // the first rows expected (all of them when `nb` is -1)
    int nb;                        // the expected count, or -1 for attendu.size()
    const char* erreur;
};

TEST_F(ArticlesTest, ChargementDesEnregistrements) {
    const CasChargement cas[] = {
        {"fichier vide", "", {}, -1, ""},
        {"format écrit par le programme",
         "\t 12\t  1.50\t 2.00\t 3.99\n\t 30\t  10.00\t 25.50\t 49.90\n",
         {{12, 1.5f, 2.0f, 3.99f}, {30, 10.0f, 25.5f, 49.9f}},
         -1,
         ""},
        {"un enregistrement sur deux lignes",
         "12 1.5\n2 3.99\n7 1 1 1\n",
         {{12, 1.5f, 2.0f, 3.99f}, {7, 1, 1, 1}},
         -1,
         ""},
        {"deux enregistrements sur une ligne",
         "12 1.5 2 3.99 7 1 1 1\n",
         {{12, 1.5f, 2.0f, 3.99f}, {7, 1, 1, 1}},
         -1,
         ""},
        {"mot à la troisième ligne: arrêt silencieux",
         "1 1 1 1\n2 2 2 2\n3 abc 3 3\n4 4 4 4\n",
         {{1, 1, 1, 1}, {2, 2, 2, 2}},
         -1,
         ""},
        {"dernier enregistrement incomplet ignoré", "1 1 1 1\n2 2 2\n", {{1, 1, 1, 1}}, -1, ""},
        {"dernière ligne sans saut de ligne",
         "1 1 1 1\n2 2 2 2",
         {{1, 1, 1, 1}, {2, 2, 2, 2}},
         -1,
         ""},
        {"lignes CRLF", "1 1 1 1\r\n2 2 2 2\r\n", {{1, 1, 1, 1}, {2, 2, 2, 2}}, -1, ""},
        {"référence en double gardée", "5 1 1 1\n5 2 2 2\n", {{5, 1, 1, 1}, {5, 2, 2, 2}}, -1, ""},
        {"référence trop grande pour un int: arrêt",
         "1 1 1 1\n4294967298 2 2 2\n3 3 3 3\n",
         {{1, 1, 1, 1}},
         -1,
         ""},
        {"prix nan: arrêt", "1 1 1 1\n2 2 2 nan\n3 3 3 3\n", {{1, 1, 1, 1}}, -1, ""},
        {"poids inf: arrêt", "1 1 1 1\n2 -inf 2 2\n", {{1, 1, 1, 1}}, -1, ""},
        {"volume trop grand pour un float: arrêt", "1 1 1 1\n2 2 1e39 2\n", {{1, 1, 1, 1}}, -1, ""},
        {"valeurs négatives acceptées telles quelles",
         "-3 -1 0 -2.5\n",
         {{-3, -1, 0, -2.5f}},
         -1,
         ""},
        {"exactement 100 enregistrements", lignes(100), {{1, 1, 2, 3}}, 100, ""},
        {"101 enregistrements", lignes(101), {{1, 1, 2, 3}}, 100, "Tableau plein"},
        {"101e enregistrement incomplet: pas de message",
         lignes(100) + "101 1 2\n",
         {{1, 1, 2, 3}},
         100,
         ""},
    };
    for (const auto& c : cas) {
        essai::ecrireFichier(FICHIER_ARTICLES, c.fichier);
        std::string erreur;
        const Catalogue cat = charger(&erreur);
        EXPECT_EQ(erreur, c.erreur) << c.nom;
        const int nb = c.nb < 0 ? static_cast<int>(c.attendu.size()) : c.nb;
        ASSERT_EQ(cat.nb, nb) << c.nom;
        const auto lues = articlesDe(cat);
        EXPECT_EQ(
            std::vector<Article>(lues.begin(), lues.begin() + static_cast<long>(c.attendu.size())),
            c.attendu)
            << c.nom;
    }
}

TEST_F(ArticlesTest, CentUnEnregistrementsGardeLesCentPremiers) {
    essai::ecrireFichier(FICHIER_ARTICLES, lignes(101, 1000));
    const Catalogue cat = charger();
    ASSERT_EQ(cat.nb, TAILLE_MAX);
    EXPECT_EQ(cat.ref[0], 1000);
    EXPECT_EQ(cat.ref[TAILLE_MAX - 1], 1099);
}

TEST_F(ArticlesTest, FichierAbsent) {
    std::string erreur;
    const Catalogue cat = charger(&erreur);
    EXPECT_EQ(cat.nb, 0);
    EXPECT_EQ(erreur, "fopen: No such file or directory\n");
}

TEST_F(ArticlesTest, CapaciteDonneeParLAppelant) {
    essai::ecrireFichier(FICHIER_ARTICLES, lignes(3));
    Catalogue c;
    const auto ecran =
        surConsole("", [&] { c.nb = chargementArticles(c.ref, c.poids, c.volume, c.prix, 2); });
    EXPECT_EQ(c.nb, 2);
    EXPECT_EQ(ecran.erreur, "Tableau plein");
}

TEST_F(ArticlesTest, SauvegardeAuFormatExact) {
    Catalogue c;
    c.ajouter(12, 1.5f, 2.0f, 3.99f);
    c.ajouter(7, 2.499f, 0.006f, 1234.5f);
    c.ajouter(-1, -0.25f, 0, 100000);
    EXPECT_EQ(sauver(c), "");
    EXPECT_EQ(essai::lireFichier(FICHIER_ARTICLES),
              "\t 12\t  1.50\t 2.00\t 3.99\n"
              "\t 7\t  2.50\t 0.01\t 1234.50\n"
              "\t -1\t  -0.25\t 0.00\t 100000.00\n");
}

TEST_F(ArticlesTest, TableVideSauveeEnFichierVide) {
    essai::ecrireFichier(FICHIER_ARTICLES, lignes(4));
    Catalogue vide;
    EXPECT_EQ(sauver(vide), "");
    EXPECT_EQ(essai::lireFichier(FICHIER_ARTICLES), "");
    // A count that is not a row count (negative) writes no row rather than the whole array.
    Catalogue faux;
    faux.ajouter(1, 1, 1, 1);
    faux.nb = -1;
    EXPECT_EQ(sauver(faux), "");
    EXPECT_EQ(essai::lireFichier(FICHIER_ARTICLES), "");
}

TEST_F(ArticlesTest, AllerRetourArrondiAuCentime) {
    Catalogue c;
    c.ajouter(12, 1.5f, 2.0f, 3.99f);
    c.ajouter(30, 2.499f, 0.333f, 49.905f);
    c.ajouter(12, 0.004f, 7, 1e6f);
    for (int i = 0; i < TAILLE_MAX - 3; ++i) {
        c.ajouter(100 + i, 1, 1, 1);
    }
    sauver(c);
    const Catalogue relu = charger();
    ASSERT_EQ(relu.nb, TAILLE_MAX);
    const auto lues = articlesDe(relu);
    EXPECT_EQ(lues[0], (Article{12, 1.5f, 2.0f, 3.99f}));
    EXPECT_EQ(lues[1], (Article{30, 2.5f, 0.33f, 49.9f}));  // 49.905f is below 49.905
    EXPECT_EQ(lues[2], (Article{12, 0.0f, 7.0f, 1e6f}));
    EXPECT_EQ(lues[99], (Article{196, 1, 1, 1}));
    // A second save of what was read gives the same file.
    const std::string premier = essai::lireFichier(FICHIER_ARTICLES);
    sauver(relu);
    EXPECT_EQ(essai::lireFichier(FICHIER_ARTICLES), premier);
}

// The manager's save writes the catalogue it loaded in place of the rows that a load of the file
// reads now, and keeps what follows them byte for byte from its first byte that is not white
// space.
TEST_F(ArticlesTest, LaSauvegardeGardeCeQuElleNAPasLu) {
    const std::string longReste = "x" + std::string(100 * 1024, 'y') + "\n";  // > Contenu
    struct Cas {
        const char* nom;
        std::string fichier;
        std::string attendu;
    };
    const Cas cas[] = {
        {"101 enregistrements: le 101e depuis son premier octet non blanc", lignes(101),
         lignes(100) + "101\t  1.00\t 2.00\t 3.00\n"},
        {"mot à la troisième ligne", "1 1 1 1\n2 2 2 2\n3 abc 3 3\n4 4 4 4\n",
         "\t 1\t  1.00\t 1.00\t 1.00\n\t 2\t  2.00\t 2.00\t 2.00\n3 abc 3 3\n4 4 4 4\n"},
        {"aucun enregistrement lisible", " \n1 1 1 x\n2 2 2 2\n", "1 1 1 x\n2 2 2 2\n"},
        {"reste plus long que le contenu en mémoire", lignes(3) + longReste, lignes(3) + longReste},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        essai::ecrireFichier(FICHIER_ARTICLES, c.fichier);
        std::string erreur;
        const Catalogue cat = charger(&erreur);
        int resultat = 99;
        const auto ecran = surConsole("", [&] {
            resultat = sauvegardArticles(cat.ref, cat.poids, cat.volume, cat.prix, cat.nb);
        });
        EXPECT_EQ(resultat, 0);
        EXPECT_EQ(ecran.erreur, "");
        EXPECT_EQ(essai::lireFichier(FICHIER_ARTICLES), c.attendu);
    }
}

// A catalogue edited by hand since the load, so that its records stop elsewhere, is not replaced
// by the table loaded; nor is one that can no longer be opened for another reason than its
// absence. A catalogue removed meanwhile is written again from the table.
TEST_F(ArticlesTest, FichierChangeDepuisLeChargement) {
    const std::string NON_LU =
        "donnee/articles.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
        "\n Problème ouverture ficher\n";
    struct Cas {
        const char* nom;
        void (*changer)();
        int resultat;
        std::string erreur;
        std::string apres;  // "<tube>": still the FIFO
    };
    const Cas cas[] = {
        {"ligne ajoutée", [] { essai::ecrireFichier(FICHIER_ARTICLES, lignes(3)); }, -1, NON_LU,
         lignes(3)},
        {"illisible ajouté", [] { essai::ecrireFichier(FICHIER_ARTICLES, lignes(2) + "x\n"); }, -1,
         NON_LU, lignes(2) + "x\n"},
        {"tube nommé", [] { ::unlink(FICHIER_ARTICLES), ::mkfifo(FICHIER_ARTICLES, 0600); }, -1,
         "\n Problème ouverture ficher\n", "<tube>"},
        {"fichier retiré", [] { ::unlink(FICHIER_ARTICLES); }, 0, "", lignes(2)},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ::unlink(FICHIER_ARTICLES);
        essai::ecrireFichier(FICHIER_ARTICLES, lignes(2));
        const Catalogue cat = charger();
        c.changer();
        int resultat = 99;
        const auto ecran = surConsole("", [&] {
            resultat = sauvegardArticles(cat.ref, cat.poids, cat.volume, cat.prix, cat.nb);
        });
        EXPECT_EQ(resultat, c.resultat);
        EXPECT_EQ(ecran.erreur, c.erreur);
        struct stat etat {};
        ASSERT_EQ(::lstat(FICHIER_ARTICLES, &etat), 0);
        if (c.apres == "<tube>") {
            EXPECT_TRUE(S_ISFIFO(etat.st_mode));
        } else {
            EXPECT_EQ(essai::lireFichier(FICHIER_ARTICLES), c.apres);
        }
    }
}

TEST_F(ArticlesTest, RecherchePremiereLigneParmiLesLignesSeulement) {
    ColonneInt ref{};
    ref[0] = 5;
    ref[1] = 8;
    ref[2] = 5;
    ref[3] = 9;  // past the count: not a row
    struct Cas {
        const char* nom;
        int valeur, nb, attendu;
    };
    const Cas cas[] = {
        {"première occurrence", 5, 3, 0}, {"milieu", 8, 3, 1},
        {"au-delà du compte", 9, 3, -1},  {"compte nul", 5, 0, -1},
        {"compte négatif", 5, -2, -1},    {"absente", 42, 3, -1},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(trouver_index_article(c.valeur, ref, c.nb), c.attendu) << c.nom;
        int index = 77;
        const auto ecran =
            surConsole("", [&] { rechercheRefArticle(ref, c.valeur, &index, c.nb); });
        EXPECT_EQ(index, c.attendu) << c.nom;
        EXPECT_EQ(ecran.erreur, c.attendu < 0 ? "\t Article non trouvé.\n" : "") << c.nom;
        EXPECT_EQ(ecran.sortie, "") << c.nom;
    }
}

// Four entries are compared at once where four are left, one at a time after: the first match
// is found at every place of a block and of the rest, and never past the count, for every count.
TEST_F(ArticlesTest, RechercheParBlocsCommeUneALaFois) {
    ColonneInt ref{};
    for (std::size_t i = 0; i < ref.size(); ++i) {
        ref[i] = static_cast<int>(i % 37);  // each value again 37 rows later
    }
    for (int nb = 0; nb <= TAILLE_MAX; ++nb) {
        for (int valeur = -1; valeur <= 38; ++valeur) {
            int attendu = -1;
            for (int i = 0; i < nb && attendu < 0; ++i) {
                attendu = ref[static_cast<std::size_t>(i)] == valeur ? i : -1;
            }
            ASSERT_EQ(trouver_index_article(valeur, ref, nb), attendu)
                << "valeur " << valeur << ", nb " << nb;
        }
    }
}

}  // namespace
