// The locks on donnee/: each session lock held by one run at a time, the data lock that a save
// waits for, a lock file replaced or lost, and its rights following the data files'.
#include "app/core_logic/magasin/fichiers/verrous.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "support/console.hpp"
#include "support/dossier_donnees.hpp"
#include "support/processus.hpp"

using essai::contenuDonnees;
using essai::droits;
using essai::sessionDansUnFils;
using essai::surConsole;
using essai::tuer;
using essai::verrouTenu;

namespace {

// A fresh working directory with donnee/ in it.
struct Verrous : ::testing::Test {
    essai::DossierDeTravail dossier;
    Verrous() { ::mkdir(DOSSIER_DONNEES, 0755); }
};

// Each session lock belongs to the run that took it: another run is refused that lock, and only
// that one, until the holder ends however it ends; the data lock is only ever held briefly.
TEST_F(Verrous, ChaqueVerrouDeSessionAUnSeulDetenteur) {
    const pid_t pid = sessionDansUnFils([] {
        return preparerVerrous().pris() && verrouillerResponsable().pris() &&
               verrouillerClient(7).pris();
    });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(preparerVerrous().pris());
    EXPECT_EQ(verrouillerResponsable().issue, IssueVerrou::Occupe);
    EXPECT_EQ(verrouillerClient(7).issue, IssueVerrou::Occupe);
    EXPECT_EQ(verrouillerClient(8).issue, IssueVerrou::Pris);
    EXPECT_EQ(prendreVerrouDonnees().issue, IssueVerrou::Pris);
    EXPECT_EQ(prendreVerrouDonnees().issue, IssueVerrou::Pris);  // holds nest within one run
    rendreVerrouDonnees();
    rendreVerrouDonnees();
    tuer(pid);
    // The holder is gone, killed: its locks went with it.
    EXPECT_EQ(verrouillerResponsable().issue, IssueVerrou::Pris);
    EXPECT_EQ(verrouillerClient(7).issue, IssueVerrou::Pris);
    deverrouillerDonnees();
}

// A data lock held by another session for longer than a run waits: the save gives up, says so
// (and nothing about opening a file: none was opened) and keeps the old file.
TEST_F(Verrous, SauvegardeQuiNObtientPasLeVerrouGardeLAncienFichier) {
    essai::ecrireFichier(FICHIER_CLIENTS, "7 1.00 0\n");
    const pid_t pid =
        sessionDansUnFils([] { return preparerVerrous().pris() && prendreVerrouDonnees().pris(); });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(preparerVerrous().pris());
    ColonneInt num{7}, etat{0};
    ColonneFloat cagnotte{2.0f};
    int resultat = 0;
    const auto ecran =
        surConsole("", [&] { resultat = sauvegarde_clients(num, cagnotte, etat, 1); });
    tuer(pid);
    EXPECT_EQ(resultat, -1);
    EXPECT_EQ(ecran.erreur,
              "Une autre session garde donnee/ trop longtemps : donnee/client.txt n'est pas "
              "remplacé.\n");
    EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "7 1.00 0\n");
    deverrouillerDonnees();
}

// The ways the file named donnee/.verrou stops being the one a run opened.
struct Perte {
    const char* nom;
    std::function<void()> perdre;
};
const Perte PERTES[] = {
    {"supprimé", [] { ::unlink(FICHIER_VERROU); }},
    {"remplacé par un autre fichier",
     [] {
         ::unlink(FICHIER_VERROU);
         essai::ecrireFichier(FICHIER_VERROU, "");
     }},
    {"remplacé par un lien vers un autre fichier",
     [] {
         essai::ecrireFichier(std::string(DOSSIER_DONNEES) + "/autre", "");
         ::unlink(FICHIER_VERROU);
         ::symlink("autre", FICHIER_VERROU);
     }},
};

// Between a run's open of the lock file and its first lock, the file may be replaced: the run
// then locks the file that the name gives, as every later run will.
TEST_F(Verrous, PremierVerrouSurUnFichierRemplaceLePrendSurLeNouveau) {
    struct Premier {
        const char* nom;
        ResultatVerrou (*prendre)();
        off_t octet;
    };
    const Premier premiers[] = {
        {"verrou des données", prendreVerrouDonnees, OCTET_DONNEES},
        {"session du responsable", verrouillerResponsable, OCTET_RESPONSABLE},
        {"session d'un client", [] { return verrouillerClient(7); }, octetDuClient(7)},
    };
    // A link in its place is no lock file for any run (none follows it): not this case.
    for (const Perte& perte : {PERTES[0], PERTES[1]}) {
        for (const Premier& premier : premiers) {
            SCOPED_TRACE(std::string(perte.nom) + " / " + premier.nom);
            ASSERT_TRUE(preparerVerrous().pris());
            perte.perdre();
            EXPECT_EQ(premier.prendre().issue, IssueVerrou::Pris);
            EXPECT_TRUE(verrouTenu(".", premier.octet));
            EXPECT_FALSE(verrouPerdu());
            deverrouillerDonnees();
        }
    }
}

// Lost after the run's first lock, the lock file stops every save: the first one says it once,
// in one line, the password change fails with its own text too, and no file is touched.
TEST_F(Verrous, VerrouPerduApresLePremierRienNEstPlusEcrit) {
    for (const Perte& perte : PERTES) {
        SCOPED_TRACE(perte.nom);
        essai::ecrireFichier(FICHIER_ARTICLES, "1 1 1 1\n");
        essai::ecrireFichier(FICHIER_CLIENTS, "7 1.00 1\n");
        essai::ecrireFichier(FICHIER_MDP, "def 3");
        ASSERT_TRUE(preparerVerrous().pris());
        ASSERT_TRUE(verrouillerResponsable().pris());
        perte.perdre();
        const auto avant = contenuDonnees();
        ColonneInt ref{12}, num{7}, etat{0};
        ColonneFloat p{1}, v{1}, x{1}, cagnotte{2};
        ResultatVerrou verrou;
        int articles = 99, clients = 99, client = 99, mdp = 99;
        bool perdu = false;
        const auto ecran = surConsole("", [&] {
            verrou = prendreVerrouDonnees();
            perdu = verrouPerdu();
            rafraichir_etat_client(7, num, etat, 1);
            articles = sauvegardArticles(ref, p, v, x, 1);
            clients = sauvegarde_clients(num, cagnotte, etat, 1);
            client = sauvegarde_cagnotte_client(7, num, cagnotte, etat, 1);
            char nouveau[MDP_TAMPON] = "nouveau";
            mdp = enregistrerMotDePasse(nouveau, 1);
        });
        EXPECT_EQ(verrou.issue, IssueVerrou::Perdu);
        EXPECT_TRUE(perdu);
        EXPECT_EQ(etat[0], 0) << "the refresh read nothing";
        EXPECT_EQ(articles, -1);
        EXPECT_EQ(clients, -1);
        EXPECT_EQ(client, -1);
        EXPECT_EQ(mdp, -1);
        EXPECT_EQ(ecran.sortie, "");
        EXPECT_EQ(ecran.erreur,
                  "donnee/.verrou a été supprimé ou remplacé pendant la session : les "
                  "modifications de cette session ne sont pas enregistrées.\n"
                  "Erreur lors de l'ouverture du fichier.\n");
        EXPECT_EQ(contenuDonnees(), avant);
        std::filesystem::remove_all(DOSSIER_DONNEES);
        ::mkdir(DOSSIER_DONNEES, 0755);
    }
}

// The manager's question whether a till serves a client: only another session's lock of that
// client counts, and asking takes nothing.
TEST_F(Verrous, ClientServiAilleursSeulementSiUneAutreSessionLeTient) {
    const pid_t pid =
        sessionDansUnFils([] { return preparerVerrous().pris() && verrouillerClient(7).pris(); });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(preparerVerrous().pris());
    ASSERT_TRUE(verrouillerClient(8).pris());
    EXPECT_TRUE(clientServiAilleurs(7));
    EXPECT_FALSE(clientServiAilleurs(8)) << "this run's own lock";
    EXPECT_FALSE(clientServiAilleurs(9));
    EXPECT_FALSE(verrouTenu(".", octetDuClient(9))) << "asking took nothing";
    tuer(pid);
    EXPECT_FALSE(clientServiAilleurs(7));
    deverrouillerDonnees();
}

// A run that owns the lock file gives it, before it locks, the read and write bits of the data
// file it follows (client.txt, else articles.txt, never a link), and keeps its own.
TEST_F(Verrous, LeVerrouPrendLesDroitsDuFichierDeDonnees) {
    struct Cas {
        const char* nom;
        const char* modele;  // the data file made, nullptr: none
        mode_t mode;         // its mode
        bool lien;           // client.txt is a link to it instead
        mode_t verrou;       // the lock file's mode after
    };
    const Cas cas[] = {
        {"partagé avec le groupe", FICHIER_CLIENTS, 0660, false, 0660},
        {"lisible du groupe", FICHIER_CLIENTS, 0640, false, 0640},
        {"catalogue seul", FICHIER_ARTICLES, 0664, false, 0664},
        {"en lecture seule : le propriétaire garde les siens", FICHIER_CLIENTS, 0444, false, 0644},
        {"ni exécution ni bit spécial", FICHIER_CLIENTS, 06775, false, 0664},
        {"aucun fichier de données", nullptr, 0, false, 0604},
        {"un lien n'est pas suivi", FICHIER_CLIENTS, 0666, true, 0604},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        std::filesystem::remove_all(DOSSIER_DONNEES);
        ::mkdir(DOSSIER_DONNEES, 0755);
        essai::ecrireFichier(FICHIER_VERROU, "");
        ASSERT_EQ(::chmod(FICHIER_VERROU, 0604), 0);
        if (c.modele != nullptr) {
            const std::string fichier = c.lien ? std::string("cible") : c.modele;
            essai::ecrireFichier(fichier, "");
            ASSERT_EQ(::chmod(fichier.c_str(), c.mode), 0);
            if (c.lien) {
                ASSERT_EQ(::symlink("../cible", c.modele), 0);
            }
        }
        ASSERT_TRUE(preparerVerrous().pris());
        deverrouillerDonnees();
        EXPECT_EQ(droits(FICHIER_VERROU), c.verrou) << std::oct << droits(FICHIER_VERROU);
    }
}

// A lock file that cannot serve says why in the value returned: the outcome and the system's
// errno, which the callers print.
TEST_F(Verrous, UnFichierDeVerrouInutilisableDitPourquoi) {
    struct Cas {
        const char* nom;
        void (*mettre)();
        IssueVerrou issue;
        int erreur;
        bool sansRoot;  // root opens it all the same
    };
    const Cas cas[] = {
        {"un dossier", [] { ::mkdir(FICHIER_VERROU, 0755); }, IssueVerrou::Impossible, EISDIR,
         false},
        {"un tube nommé", [] { ::mkfifo(FICHIER_VERROU, 0666); }, IssueVerrou::Impossible, EINVAL,
         false},
        {"un fichier que ce compte ne peut pas écrire",
         [] {
             essai::ecrireFichier(FICHIER_VERROU, "");
             ::chmod(FICHIER_VERROU, 0444);
         },
         IssueVerrou::Inaccessible, EACCES, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        if (c.sansRoot && ::geteuid() == 0) {
            continue;
        }
        std::filesystem::remove_all(DOSSIER_DONNEES);
        ::mkdir(DOSSIER_DONNEES, 0755);
        c.mettre();
        const ResultatVerrou pret = preparerVerrous();
        EXPECT_EQ(pret.issue, c.issue);
        EXPECT_EQ(pret.erreur, c.erreur);
        const ResultatVerrou donnees = verrouillerDonnees();
        EXPECT_EQ(donnees.issue, c.issue) << "the same through verrouillerDonnees";
        EXPECT_EQ(donnees.erreur, c.erreur);
        deverrouillerDonnees();
    }
}

TEST_F(Verrous, SansDossierLesChargeursDisentPourquoi) {
    std::filesystem::remove_all(DOSSIER_DONNEES);
    ColonneInt ref{}, numClient{}, etat{};
    ColonneFloat poids{}, volume{}, prix{}, cagnotte{};
    ResultatVerrou verrou{IssueVerrou::Impossible, 0};
    int nbArticles = -1, nbClients = -1;
    const auto ecran = surConsole("", [&] {
        verrou = verrouillerDonnees();
        nbArticles = chargementArticles(ref, poids, volume, prix, TAILLE_MAX);
        nbClients = charger_clients(numClient, cagnotte, etat, TAILLE_MAX);
    });
    EXPECT_EQ(verrou.issue, IssueVerrou::Pris);
    EXPECT_EQ(nbArticles, 0);
    EXPECT_EQ(nbClients, 0);
    EXPECT_EQ(ecran.erreur, "fopen: No such file or directory\nfopen: No such file or directory\n");
    EXPECT_EQ(ecran.sortie, "");
}

}  // namespace
