// Console input: the shared validated read, verifInt, verifFloat, end of input.
#include "app/core_logic/console/saisie.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/console.hpp"

using essai::surConsole;

namespace {

// Compared character for character with what reaches standard error, so a change to the wording
// printed by verifInt or lireRecherche must be made here too.
constexpr const char* ERREUR_INT = "Erreur de saisie, veuillez recommencer : ";
constexpr const char* ERREUR_FLOAT =
    "ERREUR : Veuillez entrer une valeur valide (entier positif) : ";

// One console session per row: entree is the whole input, and refus is turned into that many
// copies of ERREUR_INT, so a missing message fails the row as surely as an extra one.
struct CasInt {
    const char* nom;
    const char* entree;
    int attendu;
    const char* reste;  // what the next read sees
    int refus;          // how many error texts were printed
};

// The read works line by line: an accepted number takes the rest of its line with it, and so does
// a refused one. With "0 5\n6\n", 0 is refused, 5 goes with its line, and 6 is accepted after one
// error text.
TEST(VerifInt, AccepteLePremierEntierPositifEtJetteSaLigne) {
    const CasInt cas[] = {
        {"simple", "7\nsuite", 7, "suite", 0},
        {"blancs et lignes vides sautés", "\n   \n\t 12\n", 12, "", 0},
        {"lettres après le nombre jetées", "12abc\n5\n", 12, "5\n", 0},
        {"décimale tronquée, .5 jeté", "3.5\n9\n", 3, "9\n", 0},
        {"mot refusé, ligne suivante lue", "abc\n4\n", 4, "", 1},
        {"zéro et négatif refusés", "0\n-4\n8\n", 8, "", 2},
        {"le reste d'une ligne refusée est perdu", "0 5\n6\n", 6, "", 1},
        {"trop grand pour un int refusé", "99999999999\n3\n", 3, "", 1},
        {"ne s'enroule jamais", "4294967298\n2\n", 2, "", 1},
        {"plus grand int accepté", "2147483647\n", 2147483647, "", 0},
        {"signe plus accepté", "+15\n", 15, "", 0},
        {"signe seul refusé", "- 5\n1\n", 1, "", 1},
        {"sans saut de ligne final", "42", 42, "", 0},
        {"ligne CRLF", "12\r\n7\n", 12, "7\n", 0},
        {"zéros en tête: décimal, pas octal", "012\n", 12, "", 0},
        {"hexadécimal: 0 lu puis refusé", "0x1A\n5\n", 5, "", 1},
        {"exposant: seul 1 est pris", "1e3\n", 1, "", 0},
        {"juste au-dessus du plus grand int", "2147483648\n6\n", 6, "", 1},
        {"plus petit int refusé (négatif)", "-2147483648\n6\n", 6, "", 1},
        {"dépassement négatif refusé", "-99999999999\n6\n", 6, "", 1},
        {"vingt chiffres", "99999999999999999999\n6\n", 6, "", 1},
        {"nan n'est pas un entier", "nan\ninf\n3\n", 3, "", 2},
        {"chiffres non ASCII refusés", "\xd9\xa3\n3\n", 3, "", 1},
        {"le reste de la ligne acceptée est perdu", " 5 6\n7\n", 5, "7\n", 0},
    };
    for (const auto& c : cas) {
        // Each row expects a positive number, so 0 left in place shows that verifInt stored
        // nothing.
        int valeur = 0;
        const auto ecran = surConsole(c.entree, [&] { verifInt(&valeur); });
        EXPECT_EQ(valeur, c.attendu) << c.nom;
        EXPECT_EQ(ecran.resteEntree, c.reste) << c.nom;
        std::string erreurs;
        for (int i = 0; i < c.refus; ++i) {
            erreurs += ERREUR_INT;
        }
        // The value alone can't prove the overflow row: 4294967298 is 2^32 + 2 and would wrap to
        // 2, the very number on the next line. The refusal count and the remaining input tell the
        // two apart.
        EXPECT_EQ(ecran.erreur, erreurs) << c.nom;
        EXPECT_EQ(ecran.sortie, "") << c.nom;
        // Reaching the end of the input just after a number, as in "42" without a newline, must
        // still count as a successful read.
        EXPECT_FALSE(ecran.finDeSaisie) << c.nom;
    }
}

// Unlike the integer rows, reste here normally begins with the newline, or with whatever stopped
// the number.
struct CasFloat {
    const char* nom;
    const char* entree;
    float attendu;
    const char* reste;
    int refus;
};

// An accepted number leaves everything after it unread: "12abc\n" gives 12 and keeps "abc\n",
// where verifInt would drop it. A refused line is still dropped whole, so "abc 5\n6\n" gives 6 and
// not 5.
TEST(VerifFloat, AccepteLePremierReelPositifEtLaisseLaLigne) {
    // The limits are those of a normal float: 3.4028235e38 and 1.17549435e-38 pass, while 1e39
    // above and 1e-40 below are refused rather than becoming infinity or a subnormal.
    const CasFloat cas[] = {
        {"simple", "2.5\n", 2.5f, "\n", 0},
        {"lettres laissées dans l'entrée", "12abc\n", 12.0f, "abc\n", 0},
        {"la virgule arrête le nombre", "2,5\n", 2.0f, ",5\n", 0},
        {"exposant", "1e2\n", 100.0f, "\n", 0},
        {"zéro et négatif refusés", "0\n-4\n3\n", 3.0f, "\n", 2},
        {"mot refusé", "abc\n1.25\n", 1.25f, "\n", 1},
        {"nan refusé", "nan\n1\n", 1.0f, "\n", 1},
        {"inf refusé, toute casse", "INF\n-Infinity\ninfinity\n2\n", 2.0f, "\n", 3},
        {"dépassement du float refusé", "1e39\n5\n", 5.0f, "\n", 1},
        {"point initial", ".5\n", 0.5f, "\n", 0},
        {"sans saut de ligne final", "2.5", 2.5f, "", 0},
        {"ligne CRLF", "2.5\r\n", 2.5f, "\r\n", 0},
        {"exposant incomplet: 1 pris, e laissé", "1e\n", 1.0f, "e\n", 0},
        {"hexadécimal lu comme le ferait %f", "0x1p3\n", 8.0f, "\n", 0},
        {"moins zéro refusé", "-0\n-0.0\n4\n", 4.0f, "\n", 2},
        {"plus grand float accepté", "3.4028235e38\n", 3.4028235e38f, "\n", 0},
        {"trop petit pour un float: refusé, jamais 0", "1e-50\n2\n", 2.0f, "\n", 1},
        {"sous-normal refusé", "1e-40\n2\n", 2.0f, "\n", 1},
        {"tout le reste d'une ligne refusée est perdu", "abc 5\n6\n", 6.0f, "\n", 1},
        {"plus petit float normal accepté", "1.17549435e-38\n", 1.17549435e-38f, "\n", 0},
    };
    for (const auto& c : cas) {
        float valeur = 0;
        const auto ecran = surConsole(c.entree, [&] { verifFloat(&valeur); });
        // Exact equality is intended: the typed text must give the same float as the literal, with
        // no tolerance.
        EXPECT_EQ(valeur, c.attendu) << c.nom;
        EXPECT_EQ(ecran.resteEntree, c.reste) << c.nom;
        std::string erreurs;
        for (int i = 0; i < c.refus; ++i) {
            erreurs += ERREUR_FLOAT;
        }
        EXPECT_EQ(ecran.erreur, erreurs) << c.nom;
    }
}

TEST(Lecture, FinDeSaisieLeveeSansBoucler) {
    // None of these inputs holds an acceptable number, whether empty, blank or refused with or
    // without a final newline. A read that retried without noticing the end would hang the test
    // here.
    const char* entrees[] = {"", "   \n\n", "abc\n", "0\n", "abc"};
    for (const char* entree : entrees) {
        int valeur = 0;
        const auto ecran = surConsole(entree, [&] { verifInt(&valeur); });
        EXPECT_TRUE(ecran.finDeSaisie) << entree;
    }
    float reel = 0;
    EXPECT_TRUE(surConsole("nan", [&] { verifFloat(&reel); }).finDeSaisie);
    char mot[8];
    std::size_t longueur = 0;
    EXPECT_TRUE(surConsole(" \n ", [&] { lireMot(mot, sizeof mot, longueur); }).finDeSaisie);
}

TEST(Lecture, VariantesDuTexteApresUnRefus) {
    // Static storage lets the avantErreur lambda change the counter without capturing it.
    static int menus = 0;
    const Lecture simple{.invite = "Q ? ", .erreur = "E : "};
    const Lecture inviteRepetee{.invite = "Q ? ", .erreur = "E : ", .inviteRepetee = true};
    const Lecture menu{.invite = "Q ? ", .erreur = "E : ", .avantErreur = [] {
                           ++menus;
                           ecrire("[menu]");
                       }};
    const auto positif = [](int v) { return v > 0; };
    int v = 0;
    // "x" fails to convert and 0 fails the predicate, yet both give the same error text. The
    // prompt is shown once, and the texts go to standard output, where verifInt uses standard
    // error.
    EXPECT_EQ(surConsole("x\n0\n3 4\n", [&] { v = lireValide<int>(simple, positif); }).sortie,
              "Q ? E : E : ");
    EXPECT_EQ(v, 3);
    // With inviteRepetee the prompt follows the error text instead of replacing it.
    EXPECT_EQ(surConsole("x\n3\n", [&] { v = lireValide<int>(inviteRepetee, positif); }).sortie,
              "Q ? E : Q ? ");
    // avantErreur runs before the error text, so the menu is displayed again above it.
    EXPECT_EQ(surConsole("x\n3\n", [&] { v = lireValide<int>(menu, positif); }).sortie,
              "Q ? [menu]E : ");
    // One refusal, one call: accepting 3 must not run the hook.
    EXPECT_EQ(menus, 1);
    // The value's line stays for the next read unless the variant drops it.
    EXPECT_EQ(surConsole("3 4\n", [&] { v = lireValide<int>(simple, positif); }).resteEntree,
              " 4\n");
}

TEST(Lecture, OuiNonRefuseToutSaufZeroEtUn) {
    const Lecture question{.invite = "Oui ? ", .erreur = "E"};
    // Starts outside the two valid answers, so an answer that was never stored can't pass for one.
    int reponse = -1;
    // Three lines are refused, then 1 is taken from "1abc" and the letters stay for the next read.
    const auto ecran = surConsole("2\n-1\nnon\n1abc\n", [&] { reponse = lireOuiNon(question); });
    EXPECT_EQ(reponse, 1);
    EXPECT_EQ(ecran.sortie, "Oui ? EEE");
    EXPECT_EQ(ecran.resteEntree, "abc\n");
}

TEST(Lecture, RechercheRelitTantQueLaValeurEstAbsente) {
    int trouve = 0;
    // Two kinds of refusal are kept apart. 5 is a valid number that the predicate rejects, so
    // "Absent : " goes to standard output; "abc" is no number, so ERREUR_INT goes to standard
    // error. Then 7 is found and " 8" is dropped with its line.
    const auto ecran = surConsole("5\nabc\n7 8\n", [&] {
        trouve = lireRecherche("N : ", "Absent : ", [](int v) { return v == 7; });
    });
    EXPECT_EQ(trouve, 7);
    EXPECT_EQ(ecran.sortie, "N : Absent : ");
    EXPECT_EQ(ecran.erreur, ERREUR_INT);
    EXPECT_EQ(ecran.resteEntree, "");
}

// "%lf", as the budget is read: the positive read of a double.
TEST(Lecture, DoubleCommeLeBudget) {
    struct Cas {
        const char* nom;
        const char* entree;
        double attendu;
        const char* reste;
        int refus;
    };
    // 1e39 and 1e-50 are refused by verifFloat but accepted here, which shows that the range
    // checked follows the type read. 1e309 and 1e-400 lie outside even a double's range.
    const Cas cas[] = {
        {"décimal", "12.5\n", 12.5, "\n", 0},
        {"exposant", "1e3\n", 1000.0, "\n", 0},
        {"précision double gardée", "0.1\n", 0.1, "\n", 0},
        {"1e-50 est un double", "1e-50\n", 1e-50, "\n", 0},
        {"sous-dépassement du double refusé", "1e-400\n3\n", 3.0, "\n", 1},
        {"dépassement du double refusé", "1e309\n3\n", 3.0, "\n", 1},
        {"au-delà du float mais double", "1e39\n", 1e39, "\n", 0},
        {"nan et inf refusés", "-NaN\nINF\n-infinity\n3\n", 3.0, "\n", 3},
        {"zéro et négatif refusés", "0\n-5\n3\n", 3.0, "\n", 2},
        {"virgule arrête le nombre", "2,5\n", 2.0, ",5\n", 0},
        {"sans saut de ligne final", "7.25", 7.25, "", 0},
        {"ligne CRLF", "7.25\r\n", 7.25, "\r\n", 0},
    };
    const Lecture budget{.invite = "B : ", .erreur = "E : "};
    for (const auto& c : cas) {
        double valeur = 0;
        const auto ecran = surConsole(c.entree, [&] { valeur = lirePositif<double>(budget); });
        EXPECT_EQ(valeur, c.attendu) << c.nom;
        EXPECT_EQ(ecran.resteEntree, c.reste) << c.nom;
        // The prompt is expected once, then one error text per refusal: two refusals give "B : E :
        // E : ".
        std::string sortie = "B : ";
        for (int i = 0; i < c.refus; ++i) {
            sortie += "E : ";
        }
        EXPECT_EQ(ecran.sortie, sortie) << c.nom;
        EXPECT_EQ(ecran.erreur, "") << c.nom;
    }
}

// The prompt must be out before the program waits: standard output is flushed before each read.
TEST(Lecture, SortieVideeAvantChaqueLecture) {
    std::string sortie, erreur;
    std::vector<std::string> vuAvantTest;
    // The input and the capture are set up by hand, because the output has to be looked at while
    // the read is still running.
    saisirDepuis("x\n5\n");
    capturerSortie(&sortie, &erreur);
    ecrire("Avant. ");
    const Lecture lecture{.invite = "Q ? ", .erreur = "E : "};
    // The predicate doubles as a probe, copying what has been output so far. "x" never converts
    // and so never reaches it; the single copy is made at 5 and already holds the error text.
    lireValide<int>(lecture, [&](int v) {
        vuAvantTest.push_back(sortie);
        return v > 0;
    });
    // The capture was given the addresses of two local strings, so it is taken off before they go
    // out of scope.
    capturerSortie(nullptr, nullptr);
    // The test is only reached after a conversion, that is after the read.
    EXPECT_EQ(vuAvantTest, (std::vector<std::string>{"Avant. Q ? E : "}));
}

TEST(Lecture, MotSansSautDeLigneEtLigneCRLF) {
    char mot[8];
    std::size_t longueur = 0;
    auto ecran = surConsole("fin", [&] { lireMot(mot, sizeof mot, longueur); });
    EXPECT_STREQ(mot, "fin");
    EXPECT_FALSE(ecran.finDeSaisie);
    // The carriage return ends the word like any other blank: it is neither stored nor counted in
    // longueur, and it stays in the input.
    ecran = surConsole("abc\r\nsuite", [&] { lireMot(mot, sizeof mot, longueur); });
    EXPECT_STREQ(mot, "abc");
    EXPECT_EQ(longueur, 3u);
    EXPECT_EQ(ecran.resteEntree, "\r\nsuite");
}

// After a refusal at the very end of the input the error text is printed once, then the read
// ends: it never loops on an input that cannot give more.
TEST(Lecture, RefusPuisFinDeSaisie) {
    int valeur = 0;
    // With no newline after "abc", dropping the refused line already runs into the end of the
    // input; the message must still appear.
    const auto ecran = surConsole("abc", [&] { verifInt(&valeur); });
    EXPECT_TRUE(ecran.finDeSaisie);
    EXPECT_EQ(ecran.erreur, ERREUR_INT);
    EXPECT_EQ(ecran.resteEntree, "");
}

}  // namespace
