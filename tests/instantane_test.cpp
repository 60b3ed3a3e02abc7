// The snapshot of both tables read again: what each table takes from its file, what it keeps
// when its file cannot be read whole, and what the savers then make of it.
#include "app/core_logic/instantane.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/core_logic/articles.hpp"
#include "app/core_logic/clients.hpp"
#include "app/core_logic/donnees.hpp"
#include "support/console.hpp"
#include "support/tables.hpp"

using essai::surConsole;

namespace {

// What a data file is made before the re-read.
constexpr const char* ABSENT = "<absent>";
constexpr const char* DOSSIER = "<dossier>";

void mettre(const char* chemin, const std::string& contenu) {
    ::rmdir(chemin);
    ::unlink(chemin);
    if (contenu == DOSSIER) {
        ASSERT_EQ(::mkdir(chemin, 0700), 0);
    } else if (contenu != ABSENT) {
        essai::ecrireFichier(chemin, contenu);
    }
}

// Both tables of a session.
struct Tables {
    essai::Catalogue articles;
    essai::Registre clients;

    void charger() {
        chargerInstantane(articles.ref, articles.poids, articles.volume, articles.prix, articles.nb,
                          clients.numClient, clients.cagnotte, clients.etat, clients.nb);
    }
    void relire() {
        relireInstantane(articles.ref, articles.poids, articles.volume, articles.prix, articles.nb,
                         clients.numClient, clients.cagnotte, clients.etat, clients.nb);
    }
    // Both saves, as a manager's quit makes them; returns what they said.
    std::string sauver() {
        return surConsole("",
                          [&] {
                              sauvegardArticles(articles.ref, articles.poids, articles.volume,
                                                articles.prix, articles.nb);
                              sauvegarde_clients(clients.numClient, clients.cagnotte, clients.etat,
                                                 clients.nb);
                          })
            .erreur;
    }
};

struct InstantaneTest : ::testing::Test {
    essai::DossierDeTravail dossier;
    InstantaneTest() { ::mkdir(DOSSIER_DONNEES, 0755); }
    ~InstantaneTest() override {
        // The notes belong to the process: the next test starts from none.
        retenirErreurDeChargement(FICHIER_ARTICLES, 0);
        retenirErreurDeChargement(FICHIER_CLIENTS, 0);
    }
};

const std::string NON_LU_ARTICLES =
    "donnee/articles.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
    "\n Problème ouverture ficher\n";
const std::string NON_LU_CLIENTS =
    "donnee/client.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
    "fopen: Is a directory\n";

// Each table takes its file as it is now, silently, unless the file cannot be read whole: that
// table is kept, and the file is not replaced by it; a missing file is an empty table.
TEST_F(InstantaneTest, ChaqueTablePrendSonFichierSIlEstLuEnEntier) {
    struct Cas {
        const char* nom;
        std::string articles;  // the files at the re-read
        std::string clients;
        int nbArticles;  // the catalogue's rows, its first reference, the first client number
        int premiereRef;
        int premierNumero;  // -1: no client
        std::string erreurSauvegarde;
    };
    const Cas cas[] = {
        {"fichiers changés", "2 2 2 2\n3 3 3 3\n", "8 2.00 1\n", 2, 2, 8, ""},
        {"articles.txt illisible", DOSSIER, "8 2.00 1\n", 1, 1, 8, NON_LU_ARTICLES},
        {"client.txt illisible", "2 2 2 2\n3 3 3 3\n", DOSSIER, 2, 2, 7, NON_LU_CLIENTS},
        {"client.txt disparu", "2 2 2 2\n3 3 3 3\n", ABSENT, 2, 2, -1, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        mettre(FICHIER_ARTICLES, "1 1 1 1\n");
        mettre(FICHIER_CLIENTS, "7 1.00 0\n");
        Tables t;
        EXPECT_EQ(surConsole("", [&] { t.charger(); }).melange, "");
        mettre(FICHIER_ARTICLES, c.articles);
        mettre(FICHIER_CLIENTS, c.clients);
        EXPECT_EQ(surConsole("", [&] { t.relire(); }).melange, "");
        EXPECT_EQ(t.articles.nb, c.nbArticles);
        EXPECT_EQ(t.articles.ref[0], c.premiereRef);
        EXPECT_EQ(t.clients.nb > 0 ? t.clients.numClient[0] : -1, c.premierNumero);
        EXPECT_EQ(t.sauver(), c.erreurSauvegarde);
    }
}

// The note follows the latest read of the file: a re-read that succeeds lets the file be saved
// again after a load that failed, and one that fails stops it after a load that succeeded.
TEST_F(InstantaneTest, LaNoteSuitLaDerniereLecture) {
    mettre(FICHIER_ARTICLES, "1 1 1 1\n");
    mettre(FICHIER_CLIENTS, DOSSIER);
    Tables t;
    EXPECT_EQ(surConsole("", [&] { t.charger(); }).erreur, "fopen: Is a directory\n");
    mettre(FICHIER_CLIENTS, "7 1.00 0\n");
    t.relire();
    EXPECT_EQ(t.clients.nb, 1);
    EXPECT_EQ(t.sauver(), "");
    EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "7 1.00 0\n");

    mettre(FICHIER_CLIENTS, DOSSIER);
    t.relire();
    mettre(FICHIER_CLIENTS, "7 5.00 0\n");
    EXPECT_EQ(t.sauver(), NON_LU_CLIENTS);
    EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "7 5.00 0\n");
}

}  // namespace
