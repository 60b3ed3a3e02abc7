// Sessions whose server keeps the connection open but stops answering: the session's server
// process stopped (SIGSTOP), or a commit waiting for a synchronous standby that is down. Each
// exchange gives up at its bound, the line says what became of the step, and the process is
// ended from a new connection.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "e2e/execution.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/processus.hpp"
#include "support/relais.hpp"

namespace {

using sur_serveur::BoutiqueSurServeur;
using sur_serveur::Magasin;
using Horloge = std::chrono::steady_clock;

const Magasin MAGASIN{{{101, 1.5, 2, 10}}, {{1, 50, 0}, {2, 20, 0}}};
const std::string CLIENTS = MAGASIN.fichiers().clients;

const std::string INVITE_MENU = "Vous choisissez: ";
const std::string INVITE_MONTANT = "Entrez le montant à déduire de votre cagnotte : ";
const std::string QUESTION_DEDUIRE =
    "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : ";
const std::string ENCORE_CLIENT = "Enregistrer à nouveau ? (1 pour Oui, 0 pour Non) : ";
const std::string ENCORE_RESPONSABLE = "Enregistrer à nouveau ? ( Oui = 0 / Non = 1 ) : ";
const std::string INVITE_DECALAGE = "\t Veuillez entrer le nouveau décalage\n";

// The shortest bound an exchange may have: tcp_user_timeout at 1 ms gives way to the lock wait
// and its margin.
const std::string BORNE_COURTE = " tcp_user_timeout=1";
constexpr auto BORNE = ATTENTE_VERROU_MAX + std::chrono::milliseconds(MARGE_REPONSE_MS);

std::string nom(const BoutiqueSurServeur& boutique) {
    return boutique.dossier + " (base " + boutique.base + ")";
}

// What a till says when it ends with its client's save kept on its disk.
const std::string GARDEE_1 =
    "La sauvegarde du client 1 est gardée sur ce poste : elle sera envoyée au serveur par sa "
    "prochaine session.\n";

std::string retablie(const BoutiqueSurServeur& boutique) {
    return "Connexion au serveur " + nom(boutique) + " rétablie.\n";
}

// A shop of its own on the test server, and a run of boutique on it through a relay, its
// exchanges under the shortest bound; the run starts once both are there.
struct ParLeRelais {
    BoutiqueSurServeur boutique;
    essai::Relais relais;
    std::string erreur = e2e::dossierTemporaire() + "/erreur";
    std::unique_ptr<essai::RunEnAttente> run;

    ParLeRelais(const std::string& dossier, const std::string& nom)
        : boutique(dossier, nom, MAGASIN), relais(dossier) {
        if (prete()) {
            run = std::make_unique<essai::RunEnAttente>(
                boutique.poste(base_essai::chaine(relais.dossier(), boutique.base) + BORNE_COURTE),
                erreur, std::vector<std::string>{e2e::programmeBoutique()});
        }
    }
    bool prete() const { return boutique.prete() && !relais.dossier().empty(); }
};

// The one server process, other than the test's own, connected to `boutique`'s database.
int processusDeLaSession(const BoutiqueSurServeur& boutique) {
    for (int i = 0; i < 500; ++i) {
        const std::string pid =
            base_essai::valeur(boutique.connexion.get(),
                               "SELECT pid FROM pg_stat_activity WHERE datname = current_database()"
                               " AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
        if (pid != "<aucune>") {
            return std::stoi(pid);
        }
        ::usleep(10000);
    }
    ADD_FAILURE() << "aucune session sur la base " << boutique.base;
    return -1;
}

// Whether server process `pid` has ended (within 5 s).
bool processusFini(const BoutiqueSurServeur& boutique, int pid) {
    for (int i = 0; i < 500; ++i) {
        if (base_essai::valeur(boutique.connexion.get(),
                               "SELECT count(*) FROM pg_stat_activity WHERE pid = " +
                                   std::to_string(pid)) == "0") {
            return true;
        }
        ::usleep(10000);
    }
    return false;
}

// Each step whose exchange meets a stopped server process: the prompt that follows comes within
// the bound and a second, with its line; the process, once it runs again, has been ended, and a
// quit that follows connects again and saves.
TEST(SilenceServeur, ProcessusArreteALaLectureOuALEnregistrement) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string client = "2\n1\n0\n100\n100\n3\n101\n2\n";
    const std::string responsable = "1\npatron\n";
    struct Cas {
        const char* nom;
        std::string avant;  // typed before the process is stopped, up to `invite`
        std::string invite;
        std::string puis;  // typed once it is stopped, up to `attendue`
        std::string attendue;
        std::string fin;
        std::string dit;  // "%s" for the server's name, then what follows it
        // Then, once the process is ended: the quit connected again and saved (status 0, the
        // client's kitty as `clients`), or the answer no (status 1, nothing written).
        bool sauve;
        std::string clients;
    };
    const Cas cas[] = {
        {"la lecture de l'état de la carte", client, INVITE_MENU, "9\n", QUESTION_DEDUIRE, "0\n",
         " ne répond pas : l'état de la carte est celui du début de la session.\n", true,
         "1 52.00 0\n2 20.00 0\n"},
        {"l'enregistrement d'un client", client + "9\n1\n", INVITE_MONTANT, "20\n", ENCORE_CLIENT,
         "0\n", " ne répond pas : rien n'a été enregistré.\n", false, CLIENTS},
        {"l'enregistrement du responsable", responsable, INVITE_MENU, "12\n", ENCORE_RESPONSABLE,
         "1\n", " ne répond pas : rien n'a été enregistré.\n", false, CLIENTS},
        {"un changement de mot de passe", responsable + "11\n0\nneuf\nneuf\n", INVITE_DECALAGE,
         "5\n", INVITE_MENU, "12\n", " ne répond pas : rien n'a été enregistré.\n", true, CLIENTS},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const BoutiqueSurServeur boutique(dossier, "arret" + std::to_string(&c - cas), MAGASIN);
        ASSERT_TRUE(boutique.prete());
        const std::string erreur = e2e::dossierTemporaire() + "/erreur";
        int pid = -1;
        int statut = -1;
        {
            essai::RunEnAttente run(boutique.poste(boutique.chaine + BORNE_COURTE), erreur,
                                    {e2e::programmeBoutique()});
            run.taper(c.avant);
            ASSERT_TRUE(run.attendreInvite(c.invite));
            pid = processusDeLaSession(boutique);
            ASSERT_GT(pid, 0);
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
            const auto debut = Horloge::now();
            run.taper(c.puis);
            const bool invite = run.attendreInvite(c.attendue);
            const auto duree = Horloge::now() - debut;
            ::kill(pid, SIGCONT);
            ASSERT_TRUE(invite) << run.sortie();
            EXPECT_LT(duree, BORNE + std::chrono::seconds(1));
            EXPECT_GE(duree, BORNE);
            statut = run.finir(c.fin);
        }
        const std::string non = c.invite == INVITE_MONTANT
                                    ? GARDEE_1
                                    : "Les modifications du catalogue et du registre ne sont pas "
                                      "enregistrées.\n";
        EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"),
                  "Le serveur " + nom(boutique) + c.dit + (c.sauve ? retablie(boutique) : non));
        EXPECT_EQ(statut, c.sauve ? 0 : 1);
        EXPECT_TRUE(processusFini(boutique, pid));
        EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second, c.clients);
    }
}

// A commit that waits for a synchronous standby that is down: the till says that its save may
// have been done and ends, status 1, without offering it again; its process ended, the commit
// it had made on the server is there.
TEST(SilenceServeur, SecoursSynchroneAbsentAuCommit) {
    base_essai::ServeurPropre serveur;
    ASSERT_FALSE(serveur.dossier.empty());
    const BoutiqueSurServeur boutique(serveur.dossier, "secours", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    const ConnexionServeur essai =
        base_essai::connecter(base_essai::chaine(serveur.dossier, "postgres"));
    ASSERT_NE(essai, nullptr);
    base_essai::sql(essai.get(), "ALTER SYSTEM SET synchronous_standby_names = 'secours'");
    base_essai::sql(essai.get(), "SELECT pg_reload_conf()");
    for (int i = 0; i < 500; ++i) {
        const ConnexionServeur regard = base_essai::connecter(boutique.chaine);
        if (base_essai::valeur(regard.get(), "SHOW synchronous_standby_names") == "secours") {
            break;
        }
        ::usleep(10000);
    }
    const std::string erreur = e2e::dossierTemporaire() + "/erreur";
    essai::RunEnAttente run(boutique.poste(boutique.chaine + BORNE_COURTE), erreur,
                            {e2e::programmeBoutique()});
    run.taper("2\n1\n0\n100\n100\n3\n101\n2\n9\n");
    ASSERT_TRUE(run.attendreInvite(QUESTION_DEDUIRE));
    const auto debut = Horloge::now();
    EXPECT_EQ(run.finir("0\n"), 1);
    // Past the bound, the run ends the process and keeps its save on the till's disk (synced):
    // it ends soon after the bound, not for ever; a loaded machine may take a second more.
    EXPECT_LT(Horloge::now() - debut, BORNE + std::chrono::seconds(3));
    EXPECT_TRUE(run.sortie().ends_with(QUESTION_DEDUIRE + "Au revoir !\n")) << run.sortie();
    EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"),
              "Le serveur " + nom(boutique) +
                  " ne répond pas : la sauvegarde a peut-être été enregistrée.\n" + GARDEE_1);
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second,
              "1 52.00 0\n2 20.00 0\n");
}

// A line between a till and its server that goes silent at the till's save (the relay frozen):
// the till ends its server process, so that another till serves the same client at once, before
// the first one has even answered its question. A line that the network cuts on the till's side
// while the server's process stays: the till connects again, ends that process, takes its
// client back and saves, before the other till comes.
TEST(SilenceServeur, LigneFigeeOuCoupeeALEnregistrement) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    struct Cas {
        const char* nom;
        bool gelee;       // frozen; cut on the till's side otherwise
        std::string dit;  // after "Le serveur " and its name
        std::string fin;  // the answer to the question the save then asks, if it asks one
        bool question;
        int statut;
        std::string clients;
    };
    const Cas cas[] = {
        {"figée", true, " ne répond pas : rien n'a été enregistré.\n" + GARDEE_1, "0\n", true, 1,
         "1 51.00 0\n2 20.00 0\n"},
        {"coupée du côté de la caisse", false, "", "", false, 0, "1 33.00 0\n2 20.00 0\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ParLeRelais p(dossier, "ligne" + std::to_string(&c - cas));
        ASSERT_TRUE(p.prete());
        const BoutiqueSurServeur& boutique = p.boutique;
        essai::Relais& relais = p.relais;
        const std::string& erreur = p.erreur;
        essai::RunEnAttente& run = *p.run;
        run.taper("2\n1\n0\n100\n100\n3\n101\n2\n9\n1\n");
        ASSERT_TRUE(run.attendreInvite(INVITE_MONTANT));
        if (c.gelee) {
            relais.geler();
        } else {
            relais.couper(essai::Relais::Cote::Client);
        }
        run.taper("20\n");
        if (c.question) {
            ASSERT_TRUE(run.attendreInvite(ENCORE_CLIENT)) << run.sortie();
        } else {
            ASSERT_TRUE(run.attendreInvite("Au revoir !\n")) << run.sortie();
        }
        // Straight to the server: client 1 is free.
        const sur_serveur::Run autre =
            sur_serveur::lancerDans(boutique.poste(), "2\n1\n0\n100\n100\n3\n101\n1\n9\n0\n");
        EXPECT_EQ(autre.erreur, "");
        EXPECT_EQ(autre.statut, 0);
        EXPECT_EQ(run.finir(c.fin), c.statut);
        const std::string parLeRelais = relais.dossier() + " (base " + boutique.base + ")";
        EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"),
                  c.gelee ? "Le serveur " + parLeRelais + c.dit
                          : "Connexion au serveur " + parLeRelais + " rétablie.\n");
        EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second, c.clients);
    }
}

// A save whose whole write reached the server, which did it, on a line that then went silent
// before the answer came back: past the bound, the session asks the server, on a new
// connection, whether the save's token is there, and the save counts as done (the till's and
// the manager's), instead of being said lost and offered again.
TEST(SilenceServeur, ReponsePerdueSurUneLigneMuette) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    struct Cas {
        const char* nom;
        std::string avant;  // up to `invite`; the save follows `fin`
        std::string invite;
        std::string fin;
        std::string sorte;  // the note of the save on the server
        std::string clients;
    };
    const Cas cas[] = {
        {"la cagnotte d'une caisse", "2\n1\n0\n100\n100\n3\n101\n2\n9\n1\n", INVITE_MONTANT, "20\n",
         "caisse", "1 32.00 0\n2 20.00 0\n"},
        {"les tables du responsable", "1\npatron\n", INVITE_MENU, "12\n", "bureau", CLIENTS},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ParLeRelais p(dossier, "muette" + std::to_string(&c - cas));
        ASSERT_TRUE(p.prete());
        const BoutiqueSurServeur& boutique = p.boutique;
        essai::Relais& relais = p.relais;
        const std::string& erreur = p.erreur;
        essai::RunEnAttente& run = *p.run;
        run.taper(c.avant);
        ASSERT_TRUE(run.attendreInvite(c.invite)) << run.sortie();
        relais.taireAuCommit();
        EXPECT_EQ(run.finir(c.fin), 0) << run.sortie();
        EXPECT_TRUE(relais.commitCoupe());
        EXPECT_TRUE(run.sortie().ends_with("Au revoir !\n")) << run.sortie();
        EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), "");
        EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second, c.clients);
        EXPECT_EQ(base_essai::valeur(boutique.connexion.get(),
                                     "SELECT string_agg(sorte, ' ') FROM boutique.sauvegardes"),
                  c.sorte);
    }
}

}  // namespace
