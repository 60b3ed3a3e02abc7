// The shop's store: the snapshot read again (what each table takes from its file, what it keeps
// when its file cannot be read whole, and what the savers then make of it), a client's lookup
// and session, and a new shop's files.
#include "app/core_logic/magasin/magasin.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "support/console.hpp"
#include "support/processus.hpp"
#include "support/tables.hpp"

using essai::AutreSession;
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
        Instantane t = essai::instantaneDe(articles, clients);
        chargerMagasin(t);
        essai::reprendre(t, articles, clients);
    }
    void relire() {
        Instantane t = essai::instantaneDe(articles, clients);
        relireMagasin(t);
        essai::reprendre(t, articles, clients);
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

struct MagasinTest : ::testing::Test {
    essai::DossierDeTravail dossier;
    MagasinTest() { ::mkdir(DOSSIER_DONNEES, 0755); }
    ~MagasinTest() override {
        fermerMagasin();  // the locks of a test that took them outside a console's run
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
TEST_F(MagasinTest, ChaqueTablePrendSonFichierSIlEstLuEnEntier) {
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
TEST_F(MagasinTest, LaNoteSuitLaDerniereLecture) {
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

// A typed number is looked up in the register as the file holds it then, not as loaded; the
// client is taken only when no other session serves it, and the tables are then the file's.
TEST_F(MagasinTest, UnClientEstPrisSIlEstDansLeFichierEtLibre) {
    struct Cas {
        const char* nom;
        const char* clients;  // the client file when the number is typed
        bool serviAilleurs;   // another session holds client 7
        Issue issue;
        int erreur;
    };
    const Cas cas[] = {
        {"inscrit après le chargement", "8 0.00 0\n7 3.00 0\n", false, Issue::Fait, 0},
        {"inconnu", "8 0.00 0\n", false, Issue::Echec, ENOENT},
        {"servi sur un autre poste", "7 3.00 0\n", true, Issue::Occupe, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        mettre(FICHIER_ARTICLES, "1 1 1 1\n");
        mettre(FICHIER_CLIENTS, "8 0.00 0\n");
        ASSERT_TRUE(ouvrirMagasin().fait());
        Tables t;
        t.charger();
        mettre(FICHIER_CLIENTS, c.clients);
        Resultat pris;
        {
            std::optional<AutreSession> autre;
            if (c.serviAilleurs) {
                ASSERT_TRUE(autre.emplace(octetDuClient(7)).tenu);
            }
            // Asked within the console's run, which gives back every lock of the run at its end.
            const auto ecran = surConsole("", [&] {
                Instantane instantane = essai::instantaneDe(t.articles, t.clients);
                pris = prendreClient(7, instantane);
                essai::reprendre(instantane, t.articles, t.clients);
                if (pris.fait()) {
                    EXPECT_FALSE(AutreSession(octetDuClient(7)).tenu) << "held by this run";
                    EXPECT_FALSE(clientServiSurUnAutrePoste(7)) << "this run's own session";
                }
            });
            EXPECT_EQ(ecran.melange, "");
        }
        EXPECT_EQ(pris.issue, c.issue);
        if (pris.issue == Issue::Echec) {
            EXPECT_EQ(pris.erreur, c.erreur);
        }
        if (c.issue == Issue::Fait) {
            EXPECT_EQ(t.clients.nb, 2);
            EXPECT_EQ(t.clients.cagnotte[1], 3.0f);
        }
    }
}

// The loops raise what the store refused, for the entry point to say: another manager's
// session is a refusal as held elsewhere, not a failure.
TEST_F(MagasinTest, ExigerLeveCeQueLeMagasinARefuse) {
    ASSERT_TRUE(ouvrirMagasin().fait());
    const AutreSession autre(OCTET_RESPONSABLE);
    ASSERT_TRUE(autre.tenu);
    try {
        exiger(prendreSessionResponsable());
        ADD_FAILURE() << "nothing raised";
    } catch (const MagasinIndisponible& e) {
        EXPECT_EQ(e.resultat.issue, Issue::Occupe);
    }
    EXPECT_NO_THROW(exiger({}));
}

// A new shop: what exists already is told apart (EEXIST) from what was made, and a password
// that exists is neither replaced nor reported by the store.
TEST_F(MagasinTest, UnNouveauMagasinNeRemplaceRien) {
    ASSERT_EQ(::rmdir(DOSSIER_DONNEES), 0);
    const PlacesDuMagasin& places = placesDuMagasin();
    EXPECT_TRUE(creerDossierDuMagasin().fait());
    const Resultat encore = creerDossierDuMagasin();
    EXPECT_EQ(encore.issue, Issue::Echec);
    EXPECT_EQ(encore.erreur, EEXIST);

    ASSERT_TRUE(reserverMagasin().fait());
    for (const char* chemin : places.tables) {
        EXPECT_TRUE(creerTableVide(chemin).fait());
        EXPECT_EQ(essai::lireFichier(chemin), "");
    }
    char mdp[] = "abc";
    EXPECT_TRUE(creerPremierMotDePasse(mdp, 1).fait());
    const std::string stocke = essai::lireFichier(places.motDePasse);
    char autre[] = "xyz";
    Resultat refus;
    EXPECT_EQ(surConsole("", [&] { refus = creerPremierMotDePasse(autre, 2); }).melange, "");
    EXPECT_EQ(refus.issue, Issue::Echec);
    EXPECT_EQ(refus.erreur, EEXIST);
    EXPECT_EQ(essai::lireFichier(places.motDePasse), stocke);
}

}  // namespace
