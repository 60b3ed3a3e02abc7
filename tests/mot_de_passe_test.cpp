// The manager password: the Caesar shift, the check against donnee/mdp.txt and its writing.
#include "app/core_logic/boutique/mot_de_passe.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "support/console.hpp"

using essai::surConsole;
using namespace std::string_literals;

namespace {

// Both texts are compared whole, leading tab and final newline included. The tests below expect
// this one for a word the store refuses to write as well as for a folder that is missing, so it is
// no proof that opening the file failed.
constexpr const char* ERREUR_OUVERTURE = "Erreur lors de l'ouverture du fichier.\n";
constexpr const char* ERREUR_DIFFERENTS = "\tLes mot de passe ne sont pas identiques !\n";

// Applies a shift to a copy, since both Caesar functions write in place over the buffer they are
// given. Taking the function as a pointer lets one table of cases run through each of them.
std::string decale(const std::string& texte, int decalage, void (*rule)(char*, int)) {
    std::string copie = texte;
    rule(copie.data(), decalage);
    return copie;
}

// The member is built before the constructor's body runs, so the relative folder "donnee" is
// created only once the working folder is in place. Each test gets a fresh fixture and starts with
// no password file.
struct MotDePasseTest : ::testing::Test {
    essai::DossierDeTravail dossier;
    MotDePasseTest() { ::mkdir("donnee", 0755); }
};

// The shift counts modulo 26 and wraps within the letter's own case, whatever its sign or size.
// INT_MAX leaves 23, so 'a' becomes 'x'; INT_MIN leaves -24, which is the same as +2, so 'y'
// becomes 'a'. Bytes that are not ASCII letters pass through, among them the neighbours of the
// letter ranges: '@', '[', '`' and '{'.
TEST_F(MotDePasseTest, CesarDecalageDansSaCasse) {
    struct Cas {
        const char* nom;
        const char* texte;
        int decalage;
        const char* attendu;
    };
    const Cas cas[] = {
        {"décalage 0", "abcXYZ", 0, "abcXYZ"},
        {"décalage 3, les trois dernières bouclent", "abcxyzABCXYZ", 3, "defabcDEFABC"},
        {"décalage 26: rien ne bouge", "Patron", 26, "Patron"},
        {"multiple de 26", "Patron", 260, "Patron"},
        {"29 comme 3", "abcxyzABCXYZ", 29, "defabcDEFABC"},
        {"plus grand int (23 modulo 26)", "abcABC", INT_MAX, "xyzXYZ"},
        {"négatif: -3 recule de trois", "abcABC", -3, "xyzXYZ"},
        {"-29 comme -3", "defDEF", -29, "abcABC"},
        {"plus petit int (2 modulo 26)", "abyABY", INT_MIN, "cdaCDA"},
        {"chiffres, ponctuation et non-ASCII restent", "a1-\xc3\xa9!Z_ ~", 3, "d1-\xc3\xa9!C_ ~"},
        {"octets voisins des lettres", "@[`{", 5, "@[`{"},
        {"texte vide", "", 3, ""},
    };
    // The case's name goes with each check, as a failure in the loop would otherwise not tell
    // which row it came from.
    for (const auto& c : cas) {
        EXPECT_EQ(decale(c.texte, c.decalage, chiffrementCesar), c.attendu) << c.nom;
        // The same rule, not its inverse: the login enciphers the typed password.
        EXPECT_EQ(decale(c.texte, c.decalage, dechiffrerCesar), c.attendu) << c.nom;
    }
}

// Three answers are told apart: 0 for a match, -1 when there is no file, and -2 both for a wrong
// word and for a file that cannot be used. A word with no readable shift is refused even when the
// same word is typed: "def" against "def" gives -2, so a missing number is not taken as a shift of
// 0.
TEST_F(MotDePasseTest, VerificationContreLeFichier) {
    struct Cas {
        const char* nom;
        const char* fichier;  // nullptr: no file
        const char* saisi;
        int attendu;
    };
    // Twenty characters is the longest stored word accepted. The 21 and 30 letter files check that
    // a longer word makes the file invalid instead of being cut to a prefix that could match.
    const std::string vingt(20, 'a');
    const std::string vingtEtUn(21, 'a');
    const std::string trente(30, 'a');
    const std::string fichierVingt = vingt + " 0";
    const std::string fichierVingtEtUn = vingtEtUn + " 0";
    const std::string fichierTrente = trente + " 0";
    // In "defABC 3" the shift comes after the word: "abcXYZ" moved by 3 gives "defABC", and the
    // two are equal. Reading stops after the number, which is why a line end or further words
    // change nothing.
    const Cas cas[] = {
        {"correct", "defABC 3", "abcXYZ", 0},
        {"correct, décalage 0", "Patron 0", "Patron", 0},
        {"casse différente", "defABC 3", "abcxyz", -2},
        {"mot différent", "defABC 3", "abc", -2},
        {"fichier absent", nullptr, "abc", -1},
        {"saut de ligne après le décalage", "def 3\n", "abc", 0},
        {"fichier CRLF", "def 3\r\n", "abc", 0},
        {"la suite après le décalage est ignorée", "def 3 quoi encore\n", "abc", 0},
        {"décalage négatif écrit à la main", "xyz -3", "abc", 0},
        {"fichier vide", "", "abc", -2},
        {"que des blancs", " \n\t", "abc", -2},
        {"mot sans nombre", "def", "def", -2},
        {"mot suivi d'un mot", "def trois", "def", -2},
        {"décalage trop grand pour un int", "def 99999999999", "def", -2},
        {"20 caractères acceptés", fichierVingt.c_str(), vingt.c_str(), 0},
        {"21 caractères: fichier invalide", fichierVingtEtUn.c_str(), vingtEtUn.c_str(), -2},
        {"mot très long, sans débordement", fichierTrente.c_str(), vingtEtUn.c_str(), -2},
    };
    for (const auto& c : cas) {
        ::unlink(FICHIER_MDP);
        // With no content to write, the file stays missing after the removal above, which is the
        // case that must give -1.
        if (c.fichier != nullptr) {
            essai::ecrireFichier(FICHIER_MDP, c.fichier);
        }
        // The buffer starts as zeros and the copy leaves its last byte alone, so the typed text is
        // terminated even when strncpy fills all the room it is given.
        char saisi[MDP_TAMPON] = {};
        std::strncpy(saisi, c.saisi, sizeof saisi - 1);
        // 99 is none of the expected answers, so a call that never ran cannot pass for a result.
        int resultat = 99;
        const auto ecran = surConsole("", [&] { resultat = decodageMDP(saisi); });
        EXPECT_EQ(resultat, c.attendu) << c.nom;
        // The check itself writes nothing on either stream, not even for a missing or damaged
        // file: the return value is all the caller has to go by.
        EXPECT_EQ(ecran.sortie + ecran.erreur, "") << c.nom;
    }
}

// On success the caller's buffer is changed: "abc" goes in and "def" comes out. Code that needs
// the clear text after a successful check must keep its own copy.
TEST_F(MotDePasseTest, LeTamponDeLAppelantGardeLeTexteChiffre) {
    essai::ecrireFichier(FICHIER_MDP, "def 3");
    char saisi[MDP_TAMPON] = "abc";
    EXPECT_EQ(decodageMDP(saisi), 0);
    EXPECT_STREQ(saisi, "def");
}

// A zero byte is a byte like another: it never ends a comparison early, and a password that
// holds one, typed or stored, never matches.
TEST_F(MotDePasseTest, UnOctetNulNeCoupeJamaisLaComparaison) {
    // Files and typed words are std::string built with the s suffix, because a plain literal
    // converted to a string would stop at its first zero byte and the cases would lose what they
    // test.
    struct Cas {
        const char* nom;
        std::string fichier;
        std::string saisi;  // the typed word, zero bytes included
        int attendu;
        int sansLongueur;  // given as a text, the typing ends at its first zero byte
    };
    // The second row shows the difference between the two calls: "patron", a zero byte and "suite"
    // is refused when its full length is given, but accepted as a text, where only "patron" is
    // seen.
    const Cas cas[] = {
        {"le mot juste", "sdwurq 3", "patron", 0, 0},
        {"le mot juste puis un octet nul et une suite", "sdwurq 3", "patron\0suite"s, -2, 0},
        {"le mot juste puis un octet nul", "sdwurq 3", "patron\0"s, -2, 0},
        {"fichier abîmé: un octet nul seul", "\0 3"s, "\0abc"s, -2, -2},
        {"fichier abîmé: un octet nul seul, tapé tel quel", "\0 3"s, "\0"s, -2, -2},
        {"mot stocké suivi d'un octet nul", "sdwurq\0 3"s, "patron", -2, -2},
        {"un octet nul au milieu des deux", "ab\0cd 0"s, "ab\0cd"s, -2, -2},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        essai::ecrireFichier(FICHIER_MDP, c.fichier);
        char saisi[MDP_TAMPON] = {};
        // std::string::copy writes no terminator; the zeros already in the buffer provide it.
        c.saisi.copy(saisi, sizeof saisi - 1);
        EXPECT_EQ(decodageMDP(saisi, c.saisi.size()), c.attendu);
        // A second buffer is needed because the first call may have left the enciphered word in
        // its own, as it does in the first row.
        char texte[MDP_TAMPON] = {};
        c.saisi.copy(texte, sizeof texte - 1);
        EXPECT_EQ(decodageMDP(texte), c.sansLongueur);
    }
}

// Only a match leaves the enciphered word in the buffer. After a wrong word, a damaged file or a
// missing one, the typed text must be there unchanged.
TEST_F(MotDePasseTest, CeQueGardeLeMotSaisiSelonLeResultat) {
    struct Cas {
        const char* nom;
        const char* fichier;  // nullptr: no file
        int attendu;
        const char* apres;
    };
    // "patron" moved by 3 is "sdwurq". The wrong row stores "sdwurr", which differs in the last
    // letter alone, so the words are told apart only at their very end and the buffer must still
    // read "patron".
    const Cas cas[] = {
        {"juste: le texte chiffré, celui du fichier", "sdwurq 3", 0, "sdwurq"},
        {"faux: tel que tapé", "sdwurr 3", -2, "patron"},
        {"fichier abîmé: tel que tapé", "sdwurq", -2, "patron"},
        {"fichier absent: tel que tapé", nullptr, -1, "patron"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ::unlink(FICHIER_MDP);
        if (c.fichier != nullptr) {
            essai::ecrireFichier(FICHIER_MDP, c.fichier);
        }
        char saisi[MDP_TAMPON] = "patron";
        // 6 is the length of "patron", without the terminator.
        EXPECT_EQ(decodageMDP(saisi, 6), c.attendu);
        EXPECT_STREQ(saisi, c.apres);
    }
}

// Both typings are compared over their given lengths, so bytes that follow a zero byte count. Only
// when they agree is the word handed on for writing, and there it can still be refused.
TEST_F(MotDePasseTest, ModificationCompareLesSaisiesEntieres) {
    struct Cas {
        const char* nom;
        std::string premier;
        std::string second;
        int attendu;
        const char* erreur;
        const char* fichier;
    };
    // "nouveau" moved by 3 is "qrxyhdx". The error text tells which step refused: the "identiques"
    // message for the comparison, the opening message for the writing. In every refused row the
    // old "def 3" is still in the file.
    const Cas cas[] = {
        {"identiques", "nouveau", "nouveau", 0, "", "qrxyhdx 3"},
        {"mêmes octets jusqu'à un octet nul", "neuf\0ab"s, "neuf\0cd"s, -1, ERREUR_DIFFERENTS,
         "def 3"},
        {"l'un finit par un octet nul", "neuf\0"s, "neuf", -1, ERREUR_DIFFERENTS, "def 3"},
        // Identical, but the login could never match a word holding a zero byte.
        {"identiques avec un octet nul", "neuf\0ab"s, "neuf\0ab"s, -1, ERREUR_OUVERTURE, "def 3"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        essai::ecrireFichier(FICHIER_MDP, "def 3");
        char premier[MDP_TAMPON] = {};
        char second[MDP_TAMPON] = {};
        c.premier.copy(premier, sizeof premier - 1);
        c.second.copy(second, sizeof second - 1);
        int resultat = 99;
        const auto ecran = surConsole("", [&] {
            resultat = verifModifMDP(premier, c.premier.size(), second, c.second.size(), 3);
        });
        EXPECT_EQ(resultat, c.attendu);
        EXPECT_EQ(ecran.erreur, c.erreur);
        EXPECT_EQ(essai::lireFichier(FICHIER_MDP), c.fichier);
    }
}

// The file holds the enciphered word, one space and the shift in decimal, with no line end. The
// shift is written as given and not reduced: 26 leaves "Patron" as it is but is stored as 26, and
// INT_MAX is stored in full.
TEST_F(MotDePasseTest, EnregistrementAuFormatExact) {
    struct Cas {
        const char* nom;
        const char* mdp;
        int decalage;
        const char* chiffre;  // what the caller's buffer holds afterwards
        const char* fichier;
    };
    const Cas cas[] = {
        {"décalage 0", "Patron", 0, "Patron", "Patron 0"},
        {"décalage 3", "abcxyzABCXYZ9!", 3, "defabcDEFABC9!", "defabcDEFABC9! 3"},
        {"décalage 26", "Patron", 26, "Patron", "Patron 26"},
        {"plus grand int", "abc", INT_MAX, "xyz", "xyz 2147483647"},
        {"20 caractères", "abcdefghijklmnopqrst", 1, "bcdefghijklmnopqrstu",
         "bcdefghijklmnopqrstu 1"},
    };
    for (const auto& c : cas) {
        char mdp[MDP_TAMPON] = {};
        std::strncpy(mdp, c.mdp, sizeof mdp - 1);
        int resultat = 99;
        const auto ecran =
            surConsole("", [&] { resultat = enregistrerMotDePasse(mdp, c.decalage); });
        EXPECT_EQ(resultat, 0) << c.nom;
        EXPECT_EQ(ecran.erreur, "") << c.nom;
        EXPECT_EQ(essai::lireFichier(FICHIER_MDP), c.fichier) << c.nom;
        // Storing also enciphers the caller's own buffer, just as a successful check does.
        EXPECT_STREQ(mdp, c.chiffre) << c.nom;
        // The login finds the password just stored.
        char saisi[MDP_TAMPON] = {};
        // The clear word is copied again from the case, since mdp now holds the enciphered one and
        // would be shifted a second time.
        std::strncpy(saisi, c.mdp, sizeof saisi - 1);
        EXPECT_EQ(decodageMDP(saisi), 0) << c.nom;
    }
}

// A password the login could not read back is never stored: it would lock the manager out.
TEST_F(MotDePasseTest, MotIllisibleJamaisEnregistre) {
    // An empty word, 21 characters, a space and a tab: the first has nothing to read back, the
    // second is over the limit of 20, and a blank would end the word before its shift.
    const char* mots[] = {"", "abcdefghijklmnopqrstu", "deux mots", "tab\tulation"};
    for (const char* mot : mots) {
        essai::ecrireFichier(FICHIER_MDP, "def 3");
        // Wide enough for the 21 letters and their terminator, so the word that is too long
        // arrives uncut.
        char mdp[32] = {};
        std::strncpy(mdp, mot, sizeof mdp - 1);
        int resultat = 99;
        const auto ecran = surConsole("", [&] { resultat = enregistrerMotDePasse(mdp, 3); });
        EXPECT_EQ(resultat, -1) << mot;
        EXPECT_EQ(ecran.erreur, ERREUR_OUVERTURE) << mot;
        // A refusal leaves the buffer in clear, so the word is either stored and enciphered or
        // neither.
        EXPECT_STREQ(mdp, mot) << mot;
        EXPECT_EQ(essai::lireFichier(FICHIER_MDP), "def 3") << mot;
    }
}

// The folder is still empty here, so rmdir can remove it, and the write then has nowhere to go.
TEST_F(MotDePasseTest, SansDossierRienNEstEcrit) {
    ::rmdir("donnee");
    char mdp[MDP_TAMPON] = "abc";
    int resultat = 99;
    auto ecran = surConsole("", [&] { resultat = enregistrerMotDePasse(mdp, 3); });
    EXPECT_EQ(resultat, -1);
    EXPECT_EQ(ecran.erreur, ERREUR_OUVERTURE);
    EXPECT_STREQ(mdp, "abc");
    char second[MDP_TAMPON] = "abc";
    // The buffer from the failed call is used again. Had it been left enciphered, "def" would
    // differ from "abc" and the error would be the one about different passwords.
    ecran = surConsole("", [&] { resultat = verifModifMDP(mdp, second, 3); });
    EXPECT_EQ(resultat, -1);
    EXPECT_EQ(ecran.erreur, ERREUR_OUVERTURE);
    EXPECT_EQ(essai::lireFichier(FICHIER_MDP), "<absent>");
}

// Same rules through the form that takes no lengths, where each typing ends at its first zero
// byte.
TEST_F(MotDePasseTest, ModificationVerifieLesDeuxSaisies) {
    struct Cas {
        const char* nom;
        const char* second;  // the first typing is always "nouveau"
        int attendu;
        const char* erreur;
        const char* fichier;
    };
    // A change of case in the last letter is enough to differ, and so is one extra letter:
    // "nouveau" being the start of "nouveaux" must not count as equal.
    const Cas cas[] = {
        {"identiques", "nouveau", 0, "", "qrxyhdx 3"},
        {"différents", "nouveaU", -1, ERREUR_DIFFERENTS, "def 3"},
        {"préfixe", "nouveaux", -1, ERREUR_DIFFERENTS, "def 3"},
    };
    for (const auto& c : cas) {
        essai::ecrireFichier(FICHIER_MDP, "def 3");
        char premier[MDP_TAMPON] = "nouveau";
        char second[MDP_TAMPON] = {};
        // The second typing needs a buffer of its own, filled afresh for each case.
        std::strncpy(second, c.second, sizeof second - 1);
        int resultat = 99;
        const auto ecran = surConsole("", [&] { resultat = verifModifMDP(premier, second, 3); });
        EXPECT_EQ(resultat, c.attendu) << c.nom;
        EXPECT_EQ(ecran.erreur, c.erreur) << c.nom;
        EXPECT_EQ(ecran.sortie, "") << c.nom;
        EXPECT_EQ(essai::lireFichier(FICHIER_MDP), c.fichier) << c.nom;
    }
}

}  // namespace
