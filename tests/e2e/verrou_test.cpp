// Sessions side by side on one donnee/: clients of different numbers and one manager at once,
// in every order of their saves, nothing lost; a second session of the same client or a
// second manager refused; the locks released however a run ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "e2e/client_commun.hpp"
#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/resp_commun.hpp"
#include "support/boutique.hpp"
#include "support/processus.hpp"

namespace {

using essai::RunEnAttente;

const std::string ARTICLES = "\t 1\t  1.50\t 2.00\t 3.99\n\t 2\t  10.00\t 20.00\t 5.00\n";
// The shop of these tests, before any session.
const essai::Boutique BOUTIQUE{ARTICLES, "7 12.50 0\n8 3.20 1\n9 1.00 0\n"};

const std::string OCCUPE = "Une autre session utilise déjà donnee/ ; réessayez plus tard.\n";
const std::string AUTRE_RESPONSABLE =
    "Un autre responsable travaille déjà sur donnee/ ; réessayez quand il aura quitté.\n";

// boutique as a user starts it, or run by `devant` (a program and its arguments: strace).
std::vector<std::string> commandeBoutique(std::vector<std::string> devant = {}) {
    devant.push_back(e2e::programmeBoutique());
    return devant;
}

// A run on a laid-out directory with a whole input, as a user would start it.
using Resultat = e2e::Execution;

// BOUTIQUE (or another shop) laid out afresh: `dossier`/donnee holding its files, inside `base`,
// where the runs' streams go.
struct BoutiqueEnPlace {
    std::string base = e2e::dossierTemporaire();
    std::string dossier = base + "/travail";
    explicit BoutiqueEnPlace(const essai::Boutique& boutique = BOUTIQUE) {
        e2e::preparerDonnees(dossier, boutique.fichiers());
    }
};

// One session of the shared scenario: how it gets to its menu and how it ends.
struct Session {
    const char* nom;
    std::string jusquAuMenu;
    std::string fin;
};

// Client 7 buys one article 1 (kitty 12.50 + 0.40); client 9 buys two articles 2 (1.00 +
// 1.00); the manager adds article 3 and client 10, removes client 8 and suspends client 9's
// card. Client 9 is asked whether to pay from the kitty only while the card is active: the
// trailing answer is left unread otherwise.
const Session SESSIONS[] = {
    {"client7", "2\n7\n0\n10\n10\n", "3\n1\n1\n9\n0\n"},
    {"client9", "2\n9\n0\n50\n50\n", "3\n2\n2\n9\n0\n"},
    {"responsable", resp::session(""), "5\n3\n1\n1\n2\n8\n10\n10\n8\n0\n9\n9\n0\n12\n"},
};

// The files after the three sessions, whatever the order of their saves: the manager's
// catalogue, its register (its order, additions, removals and card states) with the kitties
// the clients saved.
const e2e::Donnees APRES = {
    {"articles.txt", ARTICLES + "\t 3\t  1.00\t 1.00\t 2.00\n"},
    {"client.txt", "7 12.90 0\n9 2.00 1\n10 0.00 0\n"},
    {"mdp.txt", resp::FICHIER_MDP},
};

class Ordres : public testing::TestWithParam<std::array<int, 3>> {};

TEST_P(Ordres, DeuxClientsEtLeResponsableOuvertsEnsembleRienNEstPerdu) {
    const BoutiqueEnPlace boutique;
    const std::string& base = boutique.base;
    const std::string& dossier = boutique.dossier;
    std::vector<std::unique_ptr<RunEnAttente>> runs;
    for (const Session& s : SESSIONS) {
        runs.push_back(std::make_unique<RunEnAttente>(
            dossier, base + "/erreur-" + std::string(s.nom), commandeBoutique()));
        runs.back()->taper(s.jusquAuMenu);
        ASSERT_TRUE(runs.back()->attendreInvite(e2e::INVITE_MENU)) << s.nom << " sans menu";
    }
    for (const int i : GetParam()) {
        const Session& s = SESSIONS[i];
        EXPECT_EQ(runs[static_cast<std::size_t>(i)]->finir(s.fin), 0) << s.nom;
        EXPECT_EQ(e2e::lireFichier(base + "/erreur-" + std::string(s.nom)).value_or("?"), "")
            << s.nom;
    }
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), APRES);
}

INSTANTIATE_TEST_SUITE_P(Sessions, Ordres,
                         testing::Values(std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 1},
                                         std::array<int, 3>{1, 0, 2}, std::array<int, 3>{1, 2, 0},
                                         std::array<int, 3>{2, 0, 1}, std::array<int, 3>{2, 1, 0}),
                         [](const testing::TestParamInfo<std::array<int, 3>>& cas) {
                             std::string nom;
                             for (const int i : cas.param) {
                                 nom += (nom.empty() ? "" : "_") + std::string(SESSIONS[i].nom);
                             }
                             return nom;
                         });

// A second till that types the number of a client being served is told so and asked again,
// and may serve another client; the first session is not disturbed.
TEST(Sessions, LeMemeClientNEstServiQuUneFois) {
    const BoutiqueEnPlace boutique;
    const std::string& base = boutique.base;
    const std::string& dossier = boutique.dossier;
    RunEnAttente premier(dossier, base + "/erreur-premier", commandeBoutique());
    premier.taper(SESSIONS[0].jusquAuMenu);
    ASSERT_TRUE(premier.attendreInvite(e2e::INVITE_MENU));

    const Resultat second = e2e::lancerDans(dossier, "2\n7\n9\n0\n50\n50\n3\n2\n2\n9\n0\n");
    EXPECT_EQ(second.statut, 0);
    EXPECT_EQ(second.erreur, "Le client 7 est déjà servi sur un autre poste.\n");
    EXPECT_TRUE(second.sortie.starts_with(client::CHOIX_CLIENT + client::INVITE_NUMERO +
                                          client::NUMERO_INCONNU + client::QUESTION_BUDGET))
        << second.sortie;
    EXPECT_EQ(e2e::lireFichier(dossier + "/donnee/client.txt"), "7 12.50 0\n8 3.20 1\n9 2.00 0\n");

    EXPECT_EQ(premier.finir(SESSIONS[0].fin), 0);
    EXPECT_EQ(e2e::lireFichier(base + "/erreur-premier").value_or("?"), "");
    EXPECT_EQ(e2e::lireFichier(dossier + "/donnee/client.txt"), "7 12.90 0\n8 3.20 1\n9 2.00 0\n");
}

// A second manager is refused after the password, with nothing loaded or written; once the
// first has quit, the next one gets in and finds its changes.
TEST(Sessions, UnSeulResponsableALaFois) {
    const BoutiqueEnPlace boutique;
    const std::string& base = boutique.base;
    const std::string& dossier = boutique.dossier;
    RunEnAttente premier(dossier, base + "/erreur-premier", commandeBoutique());
    premier.taper(resp::session(""));
    ASSERT_TRUE(premier.attendreInvite(e2e::INVITE_MENU));

    const Resultat second = e2e::lancerDans(dossier, resp::session("8\n11\n12\n"));
    EXPECT_EQ(second.statut, 1);
    EXPECT_EQ(second.sortie, resp::CHOIX_RESPONSABLE + resp::BIENVENUE);
    EXPECT_EQ(second.erreur, AUTRE_RESPONSABLE);
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), BOUTIQUE.fichiers());

    // A client is served meanwhile.
    const Resultat client = e2e::lancerDans(dossier, "2\n7\n0\n10\n10\n9\n0\n");
    EXPECT_EQ(client.statut, 0);
    EXPECT_EQ(client.erreur, "");

    EXPECT_EQ(premier.finir("8\n11\n12\n"), 0);
    EXPECT_EQ(e2e::lireFichier(base + "/erreur-premier").value_or("?"), "");
    e2e::Donnees apres = BOUTIQUE.fichiers();
    apres["client.txt"] = "7 12.50 0\n8 3.20 1\n9 1.00 0\n11 0.00 0\n";
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), apres);

    const Resultat ensuite = e2e::lancerDans(dossier, resp::session("4\n12\n"));
    EXPECT_EQ(ensuite.statut, 0);
    EXPECT_EQ(ensuite.erreur, "");
    EXPECT_NE(ensuite.sortie.find("\t 11\t\t 0.00\t\t 0\n\n"), std::string::npos);
}

// The manager changes the register while a client shops, and quits first: the client's quit
// goes by the file as it is then.
TEST(Sessions, LeResponsableChangeLeRegistrePendantLesAchats) {
    struct Cas {
        const char* nom;
        std::string debutClient;
        std::string responsable;
        std::string finClient;
        std::string erreurClient;
        std::string clients;
    };
    const Cas cas[] = {
        // Removed meanwhile: nothing is written for the client, and it is said.
        {"client retiré", "2\n7\n0\n10\n10\n3\n1\n1\n", "10\n7\n0\n12\n", "9\n0\n",
         "Le client 7 n'est plus dans le registre : sa cagnotte n'est pas enregistrée.\n",
         "8 3.20 1\n9 1.00 0\n"},
        // Suspended meanwhile: the kitty can no longer pay ("1" and "5" would have paid 5.00
        // from an active card).
        {"carte suspendue", "2\n7\n0\n10\n10\n", "9\n7\n0\n12\n", "9\n1\n5\n", "",
         "7 12.50 1\n8 3.20 1\n9 1.00 0\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const BoutiqueEnPlace boutique;
        RunEnAttente client(boutique.dossier, boutique.base + "/erreur-client", commandeBoutique());
        client.taper(c.debutClient);
        ASSERT_TRUE(client.attendreInvite(e2e::INVITE_MENU));
        const Resultat responsable =
            e2e::lancerDans(boutique.dossier, resp::session(c.responsable));
        EXPECT_EQ(responsable.statut, 0);
        EXPECT_EQ(client.finir(c.finClient), 0);
        EXPECT_EQ(e2e::lireFichier(boutique.base + "/erreur-client").value_or("?"), c.erreurClient);
        EXPECT_EQ(e2e::lireFichier(boutique.dossier + "/donnee/client.txt"), c.clients);
    }
}

// A till started before another session changed client.txt, and waiting at the number prompt
// meanwhile: the number is looked up in the file as it is when it is typed, and the session
// goes on from it, so that the till never writes back the kitty it loaded at its start.
TEST(Sessions, UneCaisseQuiAttendaitPartDuFichierTelQuIlEstAuNumero) {
    struct Cas {
        const char* nom;
        std::string autre;   // the other session, run whole while the till waits
        std::string numero;  // what the till types at the number prompt
        std::string invite;  // what the till then asks
        std::string fin;
        std::string clients;
    };
    const Cas cas[] = {
        // Client 7 shops at another till (12.50 + 0.40), then comes to this one, buys nothing.
        {"cagnotte enregistrée ailleurs", "2\n7\n0\n10\n10\n3\n1\n1\n9\n0\n", "7\n",
         client::QUESTION_BUDGET, "0\n10\n10\n9\n0\n", "7 12.90 0\n8 3.20 1\n9 1.00 0\n"},
        {"client inscrit", resp::session("8\n10\n12\n"), "10\n", client::QUESTION_BUDGET,
         "0\n10\n10\n3\n1\n1\n9\n0\n", "7 12.50 0\n8 3.20 1\n9 1.00 0\n10 0.40 0\n"},
        // Removed: an unknown number, asked again; another client is served.
        {"client retiré", resp::session("10\n9\n0\n12\n"), "9\n", client::NUMERO_INCONNU,
         "7\n0\n10\n10\n3\n1\n1\n9\n0\n", "7 12.90 0\n8 3.20 1\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const BoutiqueEnPlace boutique;
        RunEnAttente caisse(boutique.dossier, boutique.base + "/erreur-caisse", commandeBoutique());
        caisse.taper("2\n");
        ASSERT_TRUE(caisse.attendreInvite(client::INVITE_NUMERO));
        const Resultat autre = e2e::lancerDans(boutique.dossier, c.autre);
        EXPECT_EQ(autre.statut, 0);
        EXPECT_EQ(autre.erreur, "");
        caisse.taper(c.numero);
        EXPECT_TRUE(caisse.attendreInvite(c.invite));
        EXPECT_EQ(caisse.finir(c.fin), 0);
        EXPECT_EQ(e2e::lireFichier(boutique.base + "/erreur-caisse").value_or("?"), "");
        EXPECT_EQ(e2e::lireFichier(boutique.dossier + "/donnee/client.txt"), c.clients);
    }
}

// The re-reads of a waiting till follow the file: one that fails (a directory at client.txt's
// name) keeps the tables the till has and refuses its save, even once the file is back, for
// those tables may hold an old kitty; one that succeeds clears the mark of a failed start.
TEST(Sessions, UneRelectureEchoueeRefuseLEnregistrementDeLaCaisse) {
    struct Cas {
        const char* nom;
        bool dossierAuDepart;  // client.txt is a directory when the till starts
        bool dossierAuNumero;  // and when the number is typed
        int statut;
        std::string erreur;
    };
    const Cas cas[] = {
        {"relecture échouée", false, true, 1,
         "donnee/client.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
         "fopen: Is a directory\n"},
        {"relecture réussie", true, false, 0, "fopen: Is a directory\n"},
    };
    // What another till saved meanwhile: this one must never write its 12.50 over it.
    const std::string ensuite = "7 12.90 0\n8 3.20 1\n9 1.00 0\n";
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const BoutiqueEnPlace boutique;
        const std::string clients = boutique.dossier + "/donnee/client.txt";
        const auto mettre = [&](bool dossier) {
            ::rmdir(clients.c_str());
            ::unlink(clients.c_str());
            if (dossier) {
                ASSERT_EQ(::mkdir(clients.c_str(), 0700), 0);
            } else {
                e2e::ecrireFichier(clients, ensuite);
            }
        };
        mettre(c.dossierAuDepart);
        RunEnAttente caisse(boutique.dossier, boutique.base + "/erreur-caisse", commandeBoutique());
        caisse.taper("2\n");
        ASSERT_TRUE(caisse.attendreInvite(client::INVITE_NUMERO));
        mettre(c.dossierAuNumero);
        caisse.taper("7\n");
        ASSERT_TRUE(caisse.attendreInvite(client::QUESTION_BUDGET));
        mettre(false);
        EXPECT_EQ(caisse.finir("0\n10\n10\n9\n0\n"), c.statut);
        EXPECT_EQ(e2e::lireFichier(boutique.base + "/erreur-caisse").value_or("?"), c.erreur);
        EXPECT_EQ(e2e::lireFichier(clients), ensuite);
    }
}

// A client removed by the manager between the till's lookup and the moment it holds the
// client's lock is no longer in the file the session would go on from: the lock is given back
// and the number answered as an unknown one. The till is stopped by strace right after it took
// the lock (the fifth lock or unlock of its lock file: the start load, the lookup's read, the
// client's lock), while the manager removes the client.
TEST(Sessions, UnClientRetireAvantSonVerrouEstUnNumeroInconnu) {
    if (::access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "strace absent";
    }
    const BoutiqueEnPlace boutique;
    const std::string& dossier = boutique.dossier;
    // strace follows a path that exists when it starts.
    e2e::ecrireFichier(dossier + "/donnee/.verrou", "");
    RunEnAttente caisse(
        dossier, boutique.base + "/erreur-caisse",
        commandeBoutique({"/usr/bin/strace", "-qqq", "-o", "/dev/null", "-E",
                          "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=fcntl", "-P",
                          "donnee/.verrou", "-e", "inject=fcntl:signal=STOP:when=5"}));
    caisse.taper("2\n");
    ASSERT_TRUE(caisse.attendreInvite(client::INVITE_NUMERO));
    caisse.taper("7\n");
    const auto limite = std::chrono::steady_clock::now() + essai::DELAI_INVITE;
    while (!essai::verrouTenu(dossier, octetDuClient(7)) &&
           std::chrono::steady_clock::now() < limite) {
        ::usleep(1000);
    }
    ASSERT_TRUE(essai::verrouTenu(dossier, octetDuClient(7)));
    const pid_t programme = essai::enfantDe(caisse.pid());
    ASSERT_GT(programme, 0);
    // Never left stopped, whatever check fails below.
    const std::unique_ptr<const pid_t, void (*)(const pid_t*)> reprise(
        &programme, [](const pid_t* p) { ::kill(*p, SIGCONT); });

    const Resultat responsable = e2e::lancerDans(dossier, resp::session("10\n7\n0\n12\n"));
    EXPECT_EQ(responsable.statut, 0);
    EXPECT_EQ(responsable.erreur, "");
    ASSERT_EQ(::kill(programme, SIGCONT), 0);

    ASSERT_TRUE(caisse.attendreInvite(client::INVITE_NUMERO + client::NUMERO_INCONNU));
    EXPECT_FALSE(essai::verrouTenu(dossier, octetDuClient(7)));
    caisse.taper("9\n");
    ASSERT_TRUE(caisse.attendreInvite(client::QUESTION_BUDGET));
    EXPECT_EQ(caisse.finir("0\n10\n10\n3\n2\n1\n9\n0\n"), 0);
    EXPECT_EQ(e2e::lireFichier(dossier + "/donnee/client.txt"), "8 3.20 1\n9 1.50 0\n");
}

// A client that the manager removes and adds again is a new row: a kitty that the client's own
// session saved meanwhile belongs to the row that was removed, never to the new one.
TEST(Sessions, UnClientRetirePuisAjouteEstUneLigneNeuve) {
    const BoutiqueEnPlace boutique(essai::Boutique{ARTICLES, "7 0.00 0\n8 3.20 1\n"});
    RunEnAttente responsable(boutique.dossier, boutique.base + "/erreur-responsable",
                             commandeBoutique());
    responsable.taper(resp::session("10\n7\n0\n8\n7\n"));
    ASSERT_TRUE(responsable.attendreInvite("\t Veuillez entrer le numéro du nouveau client\n" +
                                           resp::menu()));
    // Client 7 buys one article 1 (0.00 + 0.40) while the manager works.
    const Resultat client = e2e::lancerDans(boutique.dossier, "2\n7\n0\n10\n10\n3\n1\n1\n9\n0\n");
    EXPECT_EQ(client.statut, 0);
    EXPECT_EQ(client.erreur, "");
    EXPECT_EQ(e2e::lireFichier(boutique.dossier + "/donnee/client.txt"), "7 0.40 0\n8 3.20 1\n");
    EXPECT_EQ(responsable.finir("12\n"), 0);
    EXPECT_EQ(e2e::lireFichier(boutique.base + "/erreur-responsable").value_or("?"), "");
    EXPECT_EQ(e2e::lireFichier(boutique.dossier + "/donnee/client.txt"), "8 3.20 1\n7 0.00 0\n");
}

// A file edited by hand while the manager works, so that its records no longer stop where the
// manager's load stopped, is not replaced by the manager's table: the quit says so for each
// file and ends with status 1, the files as they were edited.
TEST(Sessions, UnFichierModifieALaMainPendantLaSessionNEstPasRemplace) {
    const BoutiqueEnPlace boutique;
    RunEnAttente responsable(boutique.dossier, boutique.base + "/erreur-responsable",
                             commandeBoutique());
    responsable.taper(resp::session("8\n11\n"));
    ASSERT_TRUE(responsable.attendreInvite("\t Veuillez entrer le numéro du nouveau client\n" +
                                           resp::menu()));
    e2e::Donnees edite = BOUTIQUE.fichiers();
    edite["articles.txt"] = ARTICLES + "3 1 1 1\n";
    edite["client.txt"] = "7 12.50 0\n8 3.20 1\n9 1.00 0 x\n";
    for (const char* nom : {"articles.txt", "client.txt"}) {
        e2e::ecrireFichier(boutique.dossier + "/donnee/" + nom, edite.at(nom));
    }
    EXPECT_EQ(responsable.finir("12\n"), 1);
    EXPECT_EQ(e2e::lireFichier(boutique.base + "/erreur-responsable").value_or("?"),
              "donnee/articles.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
              "\n Problème ouverture ficher\n"
              "donnee/client.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
              "fopen: Stale file handle\n");
    EXPECT_EQ(e2e::lireDossier(boutique.dossier + "/donnee"), edite);
}

// A session killed while it holds the data lock (in the middle of its save) leaves it free: the
// next one is served at once.
TEST(Sessions, UneSessionTueePendantSaSauvegardeLibereLeVerrou) {
    if (::access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "strace absent";
    }
    const BoutiqueEnPlace boutique;
    const std::string& base = boutique.base;
    const std::string& dossier = boutique.dossier;
    e2e::ecrireFichier(base + "/entree", "2\n7\n0\n10\n10\n3\n1\n1\n9\n0\n");
    const int tue =
        e2e::executer(dossier, "/usr/bin/strace",
                      {"-qqq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                       "trace=rename", "-e", "inject=rename:signal=KILL", e2e::programmeBoutique()},
                      base + "/entree", base + "/sortie", base + "/erreur");
    EXPECT_EQ(tue, 128 + SIGKILL);
    EXPECT_EQ(e2e::lireFichier(dossier + "/donnee/client.txt"), BOUTIQUE.clients);

    const auto debut = std::chrono::steady_clock::now();
    const Resultat suivant = e2e::lancerDans(dossier, "2\n9\n0\n50\n50\n3\n2\n2\n9\n0\n");
    EXPECT_EQ(suivant.statut, 0);
    EXPECT_EQ(suivant.erreur, "");
    e2e::Donnees apres = BOUTIQUE.fichiers();  // the killed save's temporary file swept away
    apres["client.txt"] = "7 12.50 0\n8 3.20 1\n9 2.00 0\n";
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), apres);
    // Not a timing test: a lock left held would have cost the whole wait and failed the run.
    EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(4));
}

// The data lock held by another session for longer than a run waits: the run loads and writes
// nothing and says to try again.
TEST(Sessions, UnVerrouTenuTropLongtempsRefuseLeChargement) {
    const BoutiqueEnPlace boutique;
    const std::string& dossier = boutique.dossier;
    const int verrou = essai::tenirVerrou(dossier, OCTET_DONNEES);
    ASSERT_GE(verrou, 0);
    const Resultat r = e2e::lancerDans(dossier, "2\n7\n0\n10\n10\n9\n0\n");
    ::close(verrou);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie, client::CHOIX_CLIENT);
    EXPECT_EQ(r.erreur, OCCUPE);
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), BOUTIQUE.fichiers());
}

// The data lock held too long when a waiting till reads the files again for a number: the till
// cannot know the client's kitty, ends as at its start and writes nothing.
TEST(Sessions, UnVerrouTenuTropLongtempsAuNumeroArreteLaCaisse) {
    const BoutiqueEnPlace boutique;
    RunEnAttente caisse(boutique.dossier, boutique.base + "/erreur-caisse", commandeBoutique());
    caisse.taper("2\n");
    ASSERT_TRUE(caisse.attendreInvite(client::INVITE_NUMERO));
    const int verrou = essai::tenirVerrou(boutique.dossier, OCTET_DONNEES);
    ASSERT_GE(verrou, 0);
    EXPECT_EQ(caisse.finir("7\n0\n10\n10\n9\n0\n"), 1);
    ::close(verrou);
    EXPECT_EQ(e2e::lireFichier(boutique.base + "/erreur-caisse").value_or("?"), OCCUPE);
    EXPECT_EQ(e2e::lireDossier(boutique.dossier + "/donnee"), BOUTIQUE.fichiers());
}

// The lock is taken only after a correct password: a manager run still at its login prompt
// blocks no one.
TEST(Verrou, UneConnexionEnAttenteNeBloquePersonne) {
    const BoutiqueEnPlace boutique;
    const std::string& base = boutique.base;
    const std::string& dossier = boutique.dossier;

    RunEnAttente premier(dossier, base + "/erreur-premier", commandeBoutique());
    premier.taper("1\n");
    ASSERT_TRUE(premier.attendreInvite(resp::INVITE_MDP));

    const Resultat second = e2e::lancerDans(dossier, resp::session("12\n"));
    EXPECT_EQ(second.statut, 0);
    EXPECT_EQ(second.erreur, "");
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), BOUTIQUE.fichiers());

    EXPECT_EQ(premier.finir("mauvais\n"), 0);
}

// The file named donnee/.verrou is not the one a session locks any more (removed, or replaced by
// a new one that another session locks): the session can no longer know that it was alone, so
// it writes nothing from then on, says so once and ends with status 1. A second manager let in
// meanwhile keeps what it saved.
TEST(Verrou, UnFichierDeVerrouPerduArreteLesEnregistrements) {
    const std::string PERDU =
        "donnee/.verrou a été supprimé ou remplacé pendant la session : les modifications de "
        "cette session ne sont pas enregistrées.\n";
    struct Cas {
        const char* nom;
        std::string debut;              // up to the menu, then the work of the session
        bool remplacer;                 // a new lock file is put in place of the removed one
        std::string secondResponsable;  // a manager run started meanwhile, or nothing
        std::string fin;
        std::string finSortie;  // how standard output ends
        std::string erreur;
        e2e::Donnees apres;
    };
    e2e::Donnees secondPasse = BOUTIQUE.fichiers();
    secondPasse["client.txt"] = "7 12.50 0\n8 3.20 1\n9 1.00 0\n11 0.00 0\n";
    const Cas cas[] = {
        {"responsable, un second entré entre-temps", resp::session("5\n3\n1\n1\n2\n"), false,
         resp::session("8\n11\n12\n"), "12\n", resp::menu() + "Au revoir !\n", PERDU, secondPasse},
        {"client, fichier remplacé", "2\n7\n0\n10\n10\n3\n1\n1\n", true, "", "9\n0\n",
         client::ADIEU, PERDU, BOUTIQUE.fichiers()},
        {"changement du mot de passe, puis la sortie", resp::session(""), false, "",
         "11\n0\nnouveau\nnouveau\n2\n12\n",
         "\t/!/ Erreur lors du changement de mot de passe. /!/\n" + resp::menu() + "Au revoir !\n",
         PERDU + "Erreur lors de l'ouverture du fichier.\n", BOUTIQUE.fichiers()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const BoutiqueEnPlace boutique;
        const std::string verrou = boutique.dossier + "/donnee/.verrou";
        RunEnAttente premier(boutique.dossier, boutique.base + "/erreur-premier",
                             commandeBoutique());
        premier.taper(c.debut);
        ASSERT_TRUE(premier.attendreInvite(e2e::INVITE_MENU));
        ASSERT_EQ(::unlink(verrou.c_str()), 0);
        if (c.remplacer) {
            e2e::ecrireFichier(verrou, "");
        }
        if (!c.secondResponsable.empty()) {
            const Resultat second = e2e::lancerDans(boutique.dossier, c.secondResponsable);
            EXPECT_EQ(second.statut, 0);
            EXPECT_EQ(second.erreur, "");
        }
        EXPECT_EQ(premier.finir(c.fin), 1);
        EXPECT_TRUE(premier.sortie().ends_with(c.finSortie)) << premier.sortie();
        EXPECT_EQ(e2e::lireFichier(boutique.base + "/erreur-premier").value_or("?"), c.erreur);
        auto apres = e2e::lireDossier(boutique.dossier + "/donnee");
        EXPECT_EQ(apres, c.apres);
    }
}

// A client's quit while another session holds the data lock: the card-state refresh and the
// save wait for it no longer than one wait in all, and the save says only why it failed.
TEST(Verrou, LaSortieDuClientAttendLeVerrouUneSeuleFois) {
    const BoutiqueEnPlace boutique;
    RunEnAttente client(boutique.dossier, boutique.base + "/erreur-client", commandeBoutique());
    client.taper("2\n7\n0\n10\n10\n3\n1\n1\n");
    ASSERT_TRUE(client.attendreInvite(e2e::INVITE_MENU));
    const int verrou = essai::tenirVerrou(boutique.dossier, OCTET_DONNEES);
    ASSERT_GE(verrou, 0);
    const auto debut = std::chrono::steady_clock::now();
    const int statut = client.finir("9\n0\n");
    const auto duree = std::chrono::steady_clock::now() - debut;
    ::close(verrou);
    EXPECT_EQ(statut, 1);
    EXPECT_EQ(e2e::lireFichier(boutique.base + "/erreur-client").value_or("?"),
              "Une autre session garde donnee/ trop longtemps : donnee/client.txt n'est pas "
              "remplacé.\n");
    EXPECT_EQ(e2e::lireDossier(boutique.dossier + "/donnee"), BOUTIQUE.fichiers());
    // Not a timing test: two full waits (10 s) would mean that each hold waited on its own.
    EXPECT_LT(duree, std::chrono::seconds(8));
}

// The manager's card and delete screens say that a client is at a till now, before their
// question, and go on as ever; a client served nowhere is not mentioned.
TEST(Verrou, LeResponsableVoitQuiEstALaCaisse) {
    const BoutiqueEnPlace boutique;
    RunEnAttente client(boutique.dossier, boutique.base + "/erreur-client", commandeBoutique());
    client.taper(SESSIONS[0].jusquAuMenu);  // client 7 at a till
    ASSERT_TRUE(client.attendreInvite(e2e::INVITE_MENU));

    const std::string NUMERO = "\tEntrez le numéro du client : ";
    const std::string SERVI = "Le client 7 est servi sur un autre poste en ce moment.\n";
    const std::string SUSPENDRE =
        "\t La cagnotte du client n'est pas suspendu, voulez-vous le suspendre ?\n"
        " ( Oui = 0 / Non = 1 )\n ";
    const std::string SUPPRIMER =
        "\tÊtes-vous sur de vouloir supprimer ce client ? ( Oui = 0 / Non = 1 )\n";
    const std::string INCHANGE = "\t La cagnotte n'a pas été changé. Au revoir ! \n";
    const Resultat r = e2e::lancerDans(
        boutique.dossier, resp::session("9\n7\n1\n9\n9\n1\n10\n7\n1\n10\n9\n1\n9\n7\n0\n12\n"));
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.erreur, "");
    EXPECT_EQ(r.sortie, resp::ouverture() + NUMERO + SERVI + SUSPENDRE + INCHANGE + resp::menu() +
                            NUMERO + SUSPENDRE + INCHANGE + resp::menu() + NUMERO + SERVI +
                            SUPPRIMER + "\t Le client 7 n'a pas été supprimé.\n" + resp::menu() +
                            NUMERO + SUPPRIMER + "\t Le client 9 n'a pas été supprimé.\n" +
                            resp::menu() + NUMERO + SERVI + SUSPENDRE +
                            "\t La cagnotte est maintenant suspendu\n" + resp::FIN);
    EXPECT_EQ(e2e::lireFichier(boutique.dossier + "/donnee/client.txt"),
              "7 12.50 1\n8 3.20 1\n9 1.00 0\n");

    // Once the till has quit, no one serves client 7 any more.
    EXPECT_EQ(client.finir("9\n0\n"), 0);
    const Resultat ensuite = e2e::lancerDans(boutique.dossier, resp::session("10\n7\n1\n12\n"));
    EXPECT_EQ(ensuite.sortie, resp::ouverture() + NUMERO + SUPPRIMER +
                                  "\t Le client 7 n'a pas été supprimé.\n" + resp::FIN);
}

}  // namespace
