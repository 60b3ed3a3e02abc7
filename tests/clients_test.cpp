// The client register: its file read and written, and the lookup by client number.
#include "app/core_logic/boutique/clients.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/interface/ecrans_clients.hpp"
#include "support/console.hpp"
#include "support/tables.hpp"

using essai::Registre;
using essai::surConsole;

namespace {

// One row as the tests compare it, its fields in the order of the file's three columns. The
// defaulted equality compares the kitty exactly, with no tolerance, so an expected value must be
// the very float that the load yields: 3.456f for the text "3.456".
struct Client {
    int num;
    float cagnotte;
    int etat;
    bool operator==(const Client&) const = default;
};

// Lets a failed EXPECT_EQ on rows show "{7, 12.5, 0}" where GoogleTest would otherwise dump the
// bytes of the struct. It is found through its argument's type, so it has to stay in the namespace
// of Client.
std::ostream& operator<<(std::ostream& os, const Client& c) {
    return os << "{" << c.num << ", " << c.cagnotte << ", " << c.etat << "}";
}

// The register's rows, in table order.
std::vector<Client> clientsDe(const Registre& r) {
    std::vector<Client> v;
    // Only the first nb rows count; whatever the columns hold past them is left out. nb must not
    // be negative here, since the cast would make it a huge bound.
    for (std::size_t i = 0; i < static_cast<std::size_t>(r.nb); ++i) {
        v.push_back({r.numClient[i], r.cagnotte[i], r.etat[i]});
    }
    return v;
}

// Declared ahead because the fixture names it as its parameter type, while its definition further
// down comes just before the table of merges. The TEST_F tests have no parameter and must not call
// GetParam().
struct Fusion;

// A fresh working directory with donnee/ in it; the merge cases of the saves are its parameters.
struct ClientsTest : ::testing::TestWithParam<Fusion> {
    // As a member it is constructed before the constructor's body, so the relative path given to
    // mkdir is resolved once the working directory is set up.
    essai::DossierDeTravail dossier;
    ClientsTest() { ::mkdir("donnee", 0755); }

    // Loads the client file into a new table, with the console captured. A load must print nothing
    // on standard output, which is checked on each call. What it says on standard error is handed
    // over only when a pointer is given; otherwise it is dropped unchecked.
    Registre charger(std::string* erreur = nullptr) {
        Registre r;
        const auto ecran = surConsole(
            "", [&] { r.nb = charger_clients(r.numClient, r.cagnotte, r.etat, TAILLE_MAX); });
        EXPECT_EQ(ecran.sortie, "");
        if (erreur != nullptr) {
            *erreur = ecran.erreur;
        }
        return r;
    }
    // Gives back what the save printed on standard error, "" meaning that it had nothing to say.
    // The save's return value is dropped here; the tests that check it call the save themselves.
    std::string sauver(const Registre& r) {
        return surConsole("", [&] { sauvegarde_clients(r.numClient, r.cagnotte, r.etat, r.nb); })
            .erreur;
    }
};

// Makes n records with consecutive numbers: lignes(2, 5) is "5 0.00 0\n6 0.00 0\n". The kitties
// already have the two decimals that a save writes, so these rows come back from a load and a save
// with the same text.
std::string lignes(int n, int premier = 1) {
    std::string texte;
    for (int i = 0; i < n; ++i) {
        texte += std::to_string(premier + i) + " 0.00 0\n";
    }
    return texte;
}

struct CasChargement {
    const char* nom;
    std::string fichier;
    std::vector<Client> attendu;  // the first rows expected
    int nb;                       // the expected count, or -1 for attendu.size()
    // The whole text expected on standard error, "" for a silent load, even one that stops early.
    const char* erreur;
};

TEST_F(ClientsTest, ChargementDesEnregistrements) {
    // Fields are separated by white space of any kind, so a record may span lines or share one.
    // The first record that does not convert ends the load without a message: in "1 1 0\n2 2
    // actif\n3 3 0\n" the state of client 2 is a word, so client 1 is the only row kept and the
    // valid record 3 is never reached.
    const CasChargement cas[] = {
        {"fichier vide", "", {}, -1, ""},
        {"format écrit par le programme",
         "7 12.50 0\n15 0.00 1\n",
         {{7, 12.5f, 0}, {15, 0, 1}},
         -1,
         ""},
        {"cagnotte sans décimales ou à trois décimales",
         "1 3 0\n2 3.456 0\n",
         {{1, 3, 0}, {2, 3.456f, 0}},
         -1,
         ""},
        {"un enregistrement sur deux lignes",
         "7\n12.5 0\n8 1 1\n",
         {{7, 12.5f, 0}, {8, 1, 1}},
         -1,
         ""},
        {"deux enregistrements sur une ligne",
         "7 12.5 0 8 1 1",
         {{7, 12.5f, 0}, {8, 1, 1}},
         -1,
         ""},
        {"état écrit en mot: arrêt silencieux", "1 1 0\n2 2 actif\n3 3 0\n", {{1, 1, 0}}, -1, ""},
        {"numéro en double gardé", "4 1 0\n4 2 1\n", {{4, 1, 0}, {4, 2, 1}}, -1, ""},
        {"autres états gardés tels quels", "4 1 7\n", {{4, 1, 7}}, -1, ""},
        {"lignes CRLF", "1 1 0\r\n2 2 1\r\n", {{1, 1, 0}, {2, 2, 1}}, -1, ""},
        {"numéro trop grand pour un int: arrêt", "1 1 0\n99999999999 1 0\n", {{1, 1, 0}}, -1, ""},
        {"cagnotte nan: arrêt", "1 1 0\n2 NaN 0\n3 3 0\n", {{1, 1, 0}}, -1, ""},
        {"cagnotte infinie: arrêt", "1 1 0\n2 infinity 0\n", {{1, 1, 0}}, -1, ""},
        {"état trop grand pour un int: arrêt", "1 1 0\n2 2 4294967298\n", {{1, 1, 0}}, -1, ""},
        {"exactement 100 enregistrements", lignes(100), {{1, 0, 0}}, 100, ""},
        {"101 enregistrements", lignes(101), {{1, 0, 0}}, 100, "Tableau plein"},
    };
    for (const auto& c : cas) {
        essai::ecrireFichier(FICHIER_CLIENTS, c.fichier);
        std::string erreur;
        const Registre r = charger(&erreur);
        EXPECT_EQ(erreur, c.erreur) << c.nom;
        // With -1 the listed rows are the whole table. The cases of 100 and 101 records list their
        // first row alone and give the count, 100, apart.
        const int nb = c.nb < 0 ? static_cast<int>(c.attendu.size()) : c.nb;
        // An ASSERT and not an EXPECT: with fewer rows than attendu lists, the iterator range
        // built below would run past the end of lues.
        ASSERT_EQ(r.nb, nb) << c.nom;
        const auto lues = clientsDe(r);
        EXPECT_EQ(
            std::vector<Client>(lues.begin(), lues.begin() + static_cast<long>(c.attendu.size())),
            c.attendu)
            << c.nom;
    }
}

// The file holds numbers 500 to 600. The last row kept, at index 99, must be 500 + 99 = 599, which
// shows that 600 is the one dropped and that the order is the file's.
TEST_F(ClientsTest, CentUnEnregistrementsGardeLesCentPremiers) {
    essai::ecrireFichier(FICHIER_CLIENTS, lignes(101, 500));
    const Registre r = charger();
    ASSERT_EQ(r.nb, TAILLE_MAX);
    EXPECT_EQ(r.numClient[TAILLE_MAX - 1], 599);
}

// The fixture makes donnee/ but no client file. The load then gives a count of 0, not a negative
// one, so its result can be used as a table size, and the reason goes to standard error.
TEST_F(ClientsTest, FichierAbsent) {
    std::string erreur;
    EXPECT_EQ(charger(&erreur).nb, 0);
    EXPECT_EQ(erreur, "fopen: No such file or directory\n");
}

TEST_F(ClientsTest, SauvegardeAuFormatExactEtArrondie) {
    Registre r;
    r.ajouter(7, 12.5f, 0);
    r.ajouter(8, 0.399f, 1);
    r.ajouter(9, 3.456f, 0);
    r.ajouter(10, -1.25f, 0);
    EXPECT_EQ(sauver(r), "");
    EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "7 12.50 0\n8 0.40 1\n9 3.46 0\n10 -1.25 0\n");
    // The reload gives the rounded kitties, not those of the saved table: 0.399f was written as
    // 0.40 and comes back as 0.4f, and 3.456f as 3.46f. The negative kitty passes through
    // unchanged.
    const Registre relu = charger();
    EXPECT_EQ(clientsDe(relu),
              (std::vector<Client>{{7, 12.5f, 0}, {8, 0.4f, 1}, {9, 3.46f, 0}, {10, -1.25f, 0}}));
}

TEST_F(ClientsTest, TableVideSauveeEnFichierVide) {
    essai::ecrireFichier(FICHIER_CLIENTS, lignes(3));
    // The three rows put in the file first make sure that the save really empties it, where a file
    // that was empty from the start would prove nothing.
    EXPECT_EQ(sauver(Registre{}), "");
    EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "");
    Registre faux;
    faux.ajouter(1, 1, 0);
    // A negative count is taken as an empty table: client 1, present in the first row, must not
    // reach the file.
    faux.nb = -5;
    EXPECT_EQ(sauver(faux), "");
    EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "");
}

TEST_F(ClientsTest, CentClientsAllerRetour) {
    Registre r;
    for (int i = 0; i < TAILLE_MAX; ++i) {
        // Fills the table to its capacity, with kitties from 0 to 99 / 4 = 24.75 and states
        // alternating between 0 and 1, so that a row shifted or swapped on the way would show in
        // the comparison.
        r.ajouter(i + 1, static_cast<float>(i) / 4, i % 2);
    }
    sauver(r);
    EXPECT_EQ(clientsDe(charger()), clientsDe(r));  // quarters are whole cents: nothing is rounded
}

// Each save of the client file writes its rows in place of those that a load of the file reads
// now, and keeps what follows them byte for byte, from its first byte that is not white space:
// a record that does not convert and everything after it, or the records beyond the capacity.
TEST_F(ClientsTest, ChaqueSauvegardeGardeCeQuElleNAPasLu) {
    // Starts with a letter so that no record can convert from it. It is 1 + 102400 + 1 = 102402
    // bytes long, and has to come back whole.
    const std::string longReste = "x" + std::string(100 * 1024, 'y') + "\n";  // > Contenu
    struct Cas {
        const char* nom;
        std::string fichier;
        std::string attendu;        // after a save of the table as loaded
        std::string attenduClient;  // after client 1's quit with a kitty of 9.50
    };
    // The rest starts where conversion stopped, not at a line start: in "1 1 0x 2 3\n" the state
    // reads as 0, so the row is written as "1 1.00 0\n" and "x 2 3\n" follows it. The strings with
    // a zero byte are built with their lengths, 14 and 17, because a construction from the literal
    // alone would end at that byte. The case with TAILLE_BLOC puts the first record past one block
    // of spaces and the unreadable one a further block away.
    const Cas cas[] = {
        {"virgule décimale à la troisième ligne", "1 1.00 0\n2 2.00 0\n3 3,00 0\n4 4.00 0\n",
         "1 1.00 0\n2 2.00 0\n3 3,00 0\n4 4.00 0\n", "1 9.50 0\n2 2.00 0\n3 3,00 0\n4 4.00 0\n"},
        {"mot à la place de la cagnotte", "1 1 0\n3 abc 0\n4 4 0\n", "1 1.00 0\n3 abc 0\n4 4 0\n",
         "1 9.50 0\n3 abc 0\n4 4 0\n"},
        {"numéro de onze chiffres", "1 1 0\n12345678901 2 0\n", "1 1.00 0\n12345678901 2 0\n",
         "1 9.50 0\n12345678901 2 0\n"},
        {"état écrit en mot", "1 1 0\n5 2 x\n8 1 1\n", "1 1.00 0\n5 2 x\n8 1 1\n",
         "1 9.50 0\n5 2 x\n8 1 1\n"},
        {"blancs avant le reste et après", "1 1 0\r\n\n \t5 2 x \n\n", "1 1.00 0\n5 2 x \n\n",
         "1 9.50 0\n5 2 x \n\n"},
        {"dernier enregistrement incomplet", "1 1 0\n2 2", "1 1.00 0\n2 2", "1 9.50 0\n2 2"},
        {"enregistrement collé au précédent", "1 1 0x 2 3\n", "1 1.00 0\nx 2 3\n",
         "1 9.50 0\nx 2 3\n"},
        {"octet nul dans le reste", std::string("1 1 0\n2 a\0b 0\n", 14),
         std::string("1 1.00 0\n2 a\0b 0\n", 17), std::string("1 9.50 0\n2 a\0b 0\n", 17)},
        // Nothing stored: the whole file from its first byte that is not white space; client 1
        // is not among the rows read, so its quit writes nothing.
        {"aucun enregistrement lisible", "\n\t 1 abc 0\n2 2 0\n", "1 abc 0\n2 2 0\n",
         "\n\t 1 abc 0\n2 2 0\n"},
        {"120 lignes: les 20 au-delà de la capacité", lignes(120), lignes(120),
         "1 9.50 0\n" + lignes(119, 2)},
        {"reste plus long que le contenu en mémoire", lignes(2) + longReste, lignes(2) + longReste,
         "1 9.50 0\n" + lignes(1, 2) + longReste},
        {"arrêt au-delà du premier bloc lu",
         std::string(TAILLE_BLOC + 900, ' ') + "1 1 0" + std::string(TAILLE_BLOC, '\n') + "y 2\n",
         "1 1.00 0\ny 2\n", "1 9.50 0\ny 2\n"},
        {"fichier bien formé", "1 1 0\n2 2 1\n", "1 1.00 0\n2 2.00 1\n", "1 9.50 0\n2 2.00 1\n"},
    };
    // One way of saving. The flag client selects the expected column: attenduClient for a save
    // that changes client 1's kitty, attendu for those that write the table as loaded.
    struct Sauveur {
        const char* nom;
        bool client;
        std::function<int(Registre&)> sauver;
    };
    const Sauveur sauveurs[] = {
        {"passage seul", false,
         [](Registre& r) { return sauvegarde_clients(r.numClient, r.cagnotte, r.etat, r.nb); }},
        {"responsable", false,
         [](Registre& r) {
             ColonneInt origine{};
             // Taken right after the load, while each row is still at the place it was read from.
             originesDuChargement(origine, r.nb);
             return sauvegardeRegistre(r.numClient, r.cagnotte, r.etat, r.nb, origine);
         }},
        {"client 1", true,
         [](Registre& r) {
             // Row 0 is client 1 whenever something was read. In the case without a readable
             // record the count is 0, so this cell lies outside the table, client 1 is not found,
             // and the save must return 0, print nothing and leave the file alone.
             r.cagnotte[0] = 9.5f;
             return sauvegarde_cagnotte_client(1, r.numClient, r.cagnotte, r.etat, r.nb);
         }},
    };
    for (const auto& s : sauveurs) {
        for (const auto& c : cas) {
            SCOPED_TRACE(std::string(s.nom) + " / " + c.nom);
            essai::ecrireFichier(FICHIER_CLIENTS, c.fichier);
            // Each pair of save and case writes the file and loads it again, because the save
            // before it has rewritten the file.
            Registre r = charger();
            // A value that no expectation uses, so the check fails if the save's result never gets
            // here.
            int resultat = 99;
            const auto ecran = surConsole("", [&] { resultat = s.sauver(r); });
            EXPECT_EQ(resultat, 0);
            EXPECT_EQ(ecran.erreur, "");
            EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), s.client ? c.attenduClient : c.attendu);
        }
    }
}

// A save that writes its own table in place of the rows that the file holds refuses a file whose
// records, edited by hand since the load, stop elsewhere: its table would drop rows or write
// some twice. A client's quit, which writes the file's own rows, is never refused for it.
TEST_F(ClientsTest, FichierModifieDepuisLeChargementNonRemplace) {
    // Both lines are compared exactly: the program's own message, then the system's text for the
    // error ESTALE. The save that prints them returns -1.
    const std::string REFUS =
        "donnee/client.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
        "fopen: Stale file handle\n";
    struct Cas {
        const char* nom;
        std::string charge;
        std::string maintenant;  // "<absent>": removed
        bool refuse;
        std::string attendu;  // the file after the whole-table save, when it is not refused
        std::string attenduClient;
    };
    // What decides is where the records stop, not what they hold. With "1 1 0\n2 2 0\n" loaded and
    // "1 5 1\n2 6 0\n" found, both stop after two rows, so the whole-table save goes through and
    // overwrites the edits. Client 1's quit on the same file changes one kitty and keeps the
    // edited state 1 and the 6.00 of client 2.
    const Cas cas[] = {
        {"ligne ajoutée", "1 1 0\n2 2 0\n", "1 1 0\n2 2 0\n3 3 0\n", true, "",
         "1 9.50 0\n2 2.00 0\n3 3.00 0\n"},
        {"ligne retirée", "1 1 0\n2 2 0\n", "1 1 0\n", true, "", "1 9.50 0\n"},
        {"enregistrement illisible ajouté", "1 1 0\n", "1 1 0\nx\n", true, "", "1 9.50 0\nx\n"},
        {"enregistrement illisible retiré", "1 1 0\nx\n", "1 1 0\n", true, "", "1 9.50 0\n"},
        {"illisible corrigé", "1 1 0\n2 x 0\n", "1 1 0\n2 2 0\n", true, "", "1 9.50 0\n2 2.00 0\n"},
        {"valeur changée, même arrêt", "1 1 0\n2 2 0\n", "1 5 1\n2 6 0\n", false,
         "1 1.00 0\n2 2.00 0\n", "1 9.50 1\n2 6.00 0\n"},
        {"autre illisible au même endroit", "1 1 0\nx\n", "1 1 0\ny z\n", false, "1 1.00 0\ny z\n",
         "1 9.50 0\ny z\n"},
        {"fichier retiré: la table de la session", "1 1 0\n2 2 0\n", "<absent>", false,
         "1 1.00 0\n2 2.00 0\n", "1 9.50 0\n2 2.00 0\n"},
    };
    for (const auto& c : cas) {
        for (const bool client : {false, true}) {
            SCOPED_TRACE(std::string(c.nom) + (client ? " / client 1" : " / passage seul"));
            essai::ecrireFichier(FICHIER_CLIENTS, c.charge);
            // The load has to come before the file is changed: the save is given the columns and
            // the count alone, so the place where the records stopped is remembered by the program
            // from this call. The count would not be enough: with "x" added after client 1 it is
            // still 1, yet the save must refuse.
            Registre r = charger();
            if (c.maintenant == "<absent>") {
                ::unlink(FICHIER_CLIENTS);
            } else {
                essai::ecrireFichier(FICHIER_CLIENTS, c.maintenant);
            }
            int resultat = 99;
            const auto ecran = surConsole("", [&] {
                if (client) {
                    r.cagnotte[0] = 9.5f;
                    resultat = sauvegarde_cagnotte_client(1, r.numClient, r.cagnotte, r.etat, r.nb);
                } else {
                    resultat = sauvegarde_clients(r.numClient, r.cagnotte, r.etat, r.nb);
                }
            });
            const bool refuse = c.refuse && !client;
            EXPECT_EQ(resultat, refuse ? -1 : 0);
            EXPECT_EQ(ecran.erreur, refuse ? REFUS : "");
            // A refused file must keep its bytes. The cases write kitties as "1", not "1.00", so
            // even a rewrite with equal values would show.
            EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS),
                      refuse ? c.maintenant : (client ? c.attenduClient : c.attendu));
        }
    }
}

// A client file that can no longer be opened, for any reason but its absence, is not replaced
// by a save, which says why; the card-state refresh keeps the state it has.
TEST_F(ClientsTest, FichierQuiNePeutPlusEtreOuvertNonRemplace) {
    struct Cas {
        const char* nom;
        std::function<void()> remplacer;  // what takes the file's place after the load
        const char* erreur;
    };
    // A blocking open of a named pipe for reading would wait for a writer; the save must instead
    // come back at once with an error. The ASSERT macros need a function that returns void, hence
    // the signature of these lambdas, and a failure leaves the lambda only.
    const Cas cas[] = {
        {"tube nommé", [] { ASSERT_EQ(::mkfifo(FICHIER_CLIENTS, 0600), 0); },
         "fopen: Invalid argument\n"},
        {"dossier", [] { ASSERT_EQ(::mkdir(FICHIER_CLIENTS, 0700), 0); },
         "fopen: Is a directory\n"},
    };
    struct Sauveur {
        const char* nom;
        std::function<int(Registre&)> sauver;
    };
    // All three saves must refuse here, the client's quit included, whereas a file merely edited
    // since the load does not stop that quit.
    const Sauveur sauveurs[] = {
        {"client 1",
         [](Registre& r) {
             r.cagnotte[0] = 9.5f;
             return sauvegarde_cagnotte_client(1, r.numClient, r.cagnotte, r.etat, r.nb);
         }},
        {"responsable",
         [](Registre& r) {
             ColonneInt origine{};
             originesDuChargement(origine, r.nb);
             return sauvegardeRegistre(r.numClient, r.cagnotte, r.etat, r.nb, origine);
         }},
        {"passage seul",
         [](Registre& r) { return sauvegarde_clients(r.numClient, r.cagnotte, r.etat, r.nb); }},
    };
    for (const auto& c : cas) {
        for (const auto& s : sauveurs) {
            SCOPED_TRACE(std::string(c.nom) + " / " + s.nom);
            essai::ecrireFichier(FICHIER_CLIENTS, "1 1.00 0\n2 2.00 1\n");
            Registre r = charger();
            ::unlink(FICHIER_CLIENTS);
            // The name has to be free at this point, since mkfifo and mkdir both fail on an
            // existing path; the file just loaded is therefore removed first.
            c.remplacer();
            int resultat = 99;
            auto ecran = surConsole("", [&] { resultat = s.sauver(r); });
            EXPECT_EQ(resultat, -1);
            EXPECT_EQ(ecran.erreur, c.erreur);
            // The card-state refresh finds no row, and keeps what it has, silently.
            r.etat[0] = 7;
            // The file gave client 1 the state 0, so a 7 still there afterwards shows that the
            // refresh neither reset the cell nor took a value from elsewhere.
            ecran = surConsole("", [&] { rafraichir_etat_client(1, r.numClient, r.etat, r.nb); });
            EXPECT_EQ(r.etat[0], 7);
            EXPECT_EQ(ecran.erreur, "");
            struct stat etat {};
            ASSERT_EQ(::lstat(FICHIER_CLIENTS, &etat), 0);
            // Had a save put a regular file in place, neither test would hold. The two removals
            // that follow cover both kinds, rmdir for the directory and unlink for the pipe, so
            // that the next round can create a regular file under this name.
            EXPECT_TRUE(S_ISFIFO(etat.st_mode) || S_ISDIR(etat.st_mode));
            ::rmdir(FICHIER_CLIENTS);
            ::unlink(FICHIER_CLIENTS);
        }
    }
}

// The manager's register follows its rows: a row that comes from the load takes the kitty that
// the file holds now in that same row; a row added in the session, even for a number removed
// and added again, keeps the manager's kitty.
TEST_F(ClientsTest, LeRegistreDuResponsableSuitSesLignes) {
    struct Cas {
        const char* nom;
        std::string charge;
        // Each string is what is typed on that screen. A deletion takes the number, then 0 to
        // confirm or 1 to give up; an addition takes the number alone.
        std::vector<std::pair<char, std::string>> ecrans;  // 'a' add, 's' delete, 'c' card
        std::string maintenant;
        std::string attendu;
    };
    // In the case of three clients, removing 5 and adding it again turns the rows 5, 7, 9 into 7,
    // 9, 5. Client 7 still takes the 20 of its loaded row and 9 the 30 of its own, while the new
    // row 5 keeps 0.00 although the file has 10 for that number. States come from the session, so
    // the 1 that the file holds for client 7 in the first case is not taken over.
    const Cas cas[] = {
        {"ligne chargée: cagnotte du fichier",
         "5 0 0\n7 1 0\n",
         {},
         "5 2 0\n7 3 1\n",
         "5 2.00 0\n7 3.00 0\n"},
        {"retiré puis ajouté: ligne neuve",
         "5 0 0\n",
         {{'s', "5\n0\n"}, {'a', "5\n"}},
         "5 4 0\n",
         "5 0.00 0\n"},
        {"retiré puis ajouté, cagnotte chargée non nulle",
         "5 3 0\n",
         {{'s', "5\n0\n"}, {'a', "5\n"}},
         "5 4 0\n",
         "5 0.00 0\n"},
        {"le premier de trois retiré puis ajouté",
         "5 1 0\n7 2 0\n9 3 0\n",
         {{'s', "5\n0\n"}, {'a', "5\n"}},
         "5 10 0\n7 20 0\n9 30 0\n",
         "7 20.00 0\n9 30.00 0\n5 0.00 0\n"},
        {"numéro en double: la ligne restante suit la sienne",
         "5 1 0\n5 2 1\n",
         {{'s', "5\n0\n"}},
         "5 6 0\n5 8 1\n",
         "5 8.00 1\n"},
        {"ajouté puis retiré", "5 1 0\n", {{'a', "9\n"}, {'s', "9\n0\n"}}, "5 2 0\n", "5 2.00 0\n"},
        {"dernier retiré", "5 1 0\n7 2 0\n", {{'s', "7\n0\n"}}, "5 3 0\n7 4 0\n", "5 3.00 0\n"},
        {"carte suspendue: état du responsable, cagnotte du fichier",
         "5 1 0\n",
         {{'c', "5\n0\n"}},
         "5 2 0\n",
         "5 2.00 1\n"},
        {"suppression refusée", "5 1 0\n", {{'s', "5\n1\n"}}, "5 2 0\n", "5 2.00 0\n"},
        {"numéro pris refusé", "5 1 0\n", {{'a', "5\n"}}, "5 2 0\n", "5 2.00 0\n"},
        {"numéro changé à la main: la cagnotte de la session",
         "5 1 0\n",
         {},
         "6 9 0\n",
         "5 1.00 0\n"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        essai::ecrireFichier(FICHIER_CLIENTS, c.charge);
        Registre r = charger();
        ColonneInt origine{};
        originesDuChargement(origine, r.nb);
        for (const auto& [ecran, entree] : c.ecrans) {
            // Copies, because the screens change the columns and the count in place, and the
            // tracking needs the table from before as well as after.
            const ColonneInt numAvant = r.numClient;
            const int nbAvant = r.nb;
            surConsole(entree, [&] {
                if (ecran == 'a') {
                    ajouterClient(r.numClient, r.cagnotte, r.etat, r.nb, TAILLE_MAX);
                } else if (ecran == 's') {
                    suppressionClient(r.numClient, r.cagnotte, r.etat, r.nb);
                } else {
                    affichModifClient(r.numClient, r.etat, r.nb);
                }
            });
            // Called after each screen, not once at the end: with client 5 alone, removing it and
            // adding it again leaves the same number and count as at the start, and a single
            // comparison would take the new row for the loaded one.
            suivreOrigines(origine, numAvant, nbAvant, r.numClient, r.nb);
        }
        essai::ecrireFichier(FICHIER_CLIENTS, c.maintenant);
        int resultat = 99;
        const auto ecran = surConsole("", [&] {
            resultat = sauvegardeRegistre(r.numClient, r.cagnotte, r.etat, r.nb, origine);
        });
        EXPECT_EQ(resultat, 0);
        EXPECT_EQ(ecran.erreur, "");
        EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), c.attendu);
    }
}

// A row of a session's table: its client, and, for the manager's register, the row of the load
// it comes from (LIGNE_AJOUTEE for a row added in the session).
struct LigneSession {
    int num;
    float cagnotte;
    int etat;
    // A row index in the load, from 0. The client's quit is not given this column, so the value
    // has no effect in its cases.
    int origine;
};

// One merge of a save: the file as the session loaded it, the session's table, the file as it is
// at the save (nullptr: gone) → the file written and what the save says on standard error.
struct Fusion {
    // Also used as the name of the generated test, so it must be unique in the table and made of
    // ASCII letters, digits and underscores only.
    const char* nom;
    int client;  // the client whose quit saves; 0: the manager's quit
    // Must contain at least one readable record, which the test asserts after loading it.
    const char* charge;
    std::vector<LigneSession> session;
    const char* maintenant;
    const char* attendu;
    // Compared in full. A text that contains "fopen" also means that the save must return -1.
    const char* erreur = "";
};

// GoogleTest calls this to describe the parameter of a test; the case's name then stands in for a
// dump of the struct's bytes.
void PrintTo(const Fusion& f, std::ostream* os) {
    *os << f.nom;
}

// A client's quit replaces the kitty in the first row with its number: for client 5, listed twice,
// the 7 of the session goes into the first row and the second keeps the file's 4 and state 1. The
// manager's quit looks at the row of origin and does not search: when row 0 has become client 7,
// client 5 keeps its session kitty of 1.00, though the file now has a 5 with 6 in row 1.
const Fusion FUSIONS[] = {
    {"client_numero_en_double_sa_premiere_ligne",
     5,
     "5 1 0\n5 2 0\n",
     {{5, 7, 0, 0}, {5, 2, 0, 1}},
     "5 3 0\n5 4 1\n",
     "5 7.00 0\n5 4.00 1\n"},
    {"client_retire_par_le_responsable_rien_ecrit",
     7,
     "5 1 0\n7 2 0\n",
     {{5, 1, 0, 0}, {7, 9, 0, 1}},
     "5 1 0\n",
     "5 1 0\n",
     "Le client 7 n'est plus dans le registre : sa cagnotte n'est pas enregistrée.\n"},
    {"client_rajoute_par_le_responsable_prend_la_cagnotte",
     7,
     "5 1 0\n7 2 0\n",
     {{5, 1, 0, 0}, {7, 9, 0, 1}},
     "5 1 0\n7 0 0\n",
     "5 1.00 0\n7 9.00 0\n"},
    {"client_etat_et_reste_du_fichier_actuel",
     7,
     "7 2 0\nx\n",
     {{7, 9, 0, 0}},
     "8 1 0\n7 2 1\nx y\n",
     "8 1.00 0\n7 9.00 1\nx y\n"},
    {"client_fichier_disparu_table_de_la_session",
     7,
     "7 2 0\n",
     {{7, 9, 0, 0}},
     nullptr,
     "7 9.00 0\n"},
    {"responsable_numero_en_double_la_ligne_restante_suit_la_sienne",
     0,
     "5 1 0\n5 2 1\n",
     {{5, 2, 1, 1}},
     "5 6 0\n5 8 1\n",
     "5 8.00 1\n"},
    {"responsable_ligne_retiree",
     0,
     "5 1 0\n7 2 0\n",
     {{5, 1, 0, 0}},
     "5 3 0\n7 4 0\n",
     "5 3.00 0\n"},
    {"responsable_client_rajoute_ligne_neuve",
     0,
     "5 3 0\n",
     {{5, 0, 0, LIGNE_AJOUTEE}},
     "5 4 0\n",
     "5 0.00 0\n"},
    {"responsable_etat_de_la_session_cagnotte_du_fichier",
     0,
     "5 1 0\n",
     {{5, 1, 1, 0}},
     "5 2 0\n",
     "5 2.00 1\n"},
    {"responsable_ligne_d_origine_devenue_un_autre_client",
     0,
     "5 1 0\n7 2 0\n",
     {{5, 1, 0, 0}, {7, 2, 0, 1}},
     "7 5 0\n5 6 0\n",
     "5 1.00 0\n7 2.00 0\n"},
    {"responsable_reste_non_lu_garde_tel_quel",
     0,
     "5 1 0\nabc\n",
     {{5, 1, 0, 0}, {9, 0, 0, LIGNE_AJOUTEE}},
     "5 2 0\nabc def\n",
     "5 2.00 0\n9 0.00 0\nabc def\n"},
    {"responsable_fichier_disparu_table_de_la_session",
     0,
     "5 1 0\n",
     {{5, 1, 1, 0}},
     nullptr,
     "5 1.00 1\n"},
    {"responsable_fichier_modifie_depuis_le_chargement_refuse",
     0,
     "5 1 0\n",
     {{5, 1, 0, 0}},
     "5 1 0\n6 1 0\n",
     "5 1 0\n6 1 0\n",
     "donnee/client.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
     "fopen: Stale file handle\n"},
};

TEST_P(ClientsTest, FusionDeLaSauvegarde) {
    const Fusion& f = GetParam();
    essai::ecrireFichier(FICHIER_CLIENTS, f.charge);
    // Needed for what the program remembers of the file, which the save compares with later. The
    // rows themselves are not used: the table to save is built from f.session, as if the session
    // had already changed it.
    const Registre charge = charger();
    ASSERT_GT(charge.nb, 0);
    Registre r;
    ColonneInt origine{};
    for (const LigneSession& l : f.session) {
        // Before ajouter, while r.nb is still the index of the row about to be added; afterwards
        // the origin would land one row too far.
        origine[rang(r.nb)] = l.origine;
        r.ajouter(l.num, l.cagnotte, l.etat);
    }
    if (f.maintenant == nullptr) {
        ::unlink(FICHIER_CLIENTS);
    } else {
        essai::ecrireFichier(FICHIER_CLIENTS, f.maintenant);
    }
    int resultat = 99;
    const auto ecran = surConsole("", [&] {
        resultat = f.client != 0
                       ? sauvegarde_cagnotte_client(f.client, r.numClient, r.cagnotte, r.etat, r.nb)
                       : sauvegardeRegistre(r.numClient, r.cagnotte, r.etat, r.nb, origine);
    });
    EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), f.attendu);
    EXPECT_EQ(ecran.erreur, f.erreur);
    EXPECT_EQ(ecran.sortie, "");
    // A failed save goes with a "fopen" line. The notice that a client is no longer in the
    // register does not count as a failure: nothing is written, and the result is 0.
    EXPECT_EQ(resultat, std::string(f.erreur).find("fopen") == std::string::npos ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(Fusions, ClientsTest, ::testing::ValuesIn(FUSIONS),
                         [](const ::testing::TestParamInfo<Fusion>& cas) {
                             // Without this function the cases would be numbered; with it, a
                             // single merge can be selected or spotted by its name.
                             return std::string(cas.param.nom);
                         });

// The count bounds the search, not the content: 3 sits at index 2, so it is found with a count of
// 3 and gives -1 with a count of 2. Of two equal numbers the lower index wins, and an empty table
// gives -1.
TEST_F(ClientsTest, RecherchePremiereLigneParmiLesLignesSeulement) {
    ColonneInt num{};
    num[0] = 7;
    num[1] = 7;
    num[2] = 3;  // past the count below
    EXPECT_EQ(trouver_index_client(7, num, 2), 0);
    EXPECT_EQ(trouver_index_client(3, num, 2), -1);
    EXPECT_EQ(trouver_index_client(7, num, 0), -1);
    EXPECT_EQ(trouver_index_client(3, num, 3), 2);
}

}  // namespace
