// Sessions whose server fails them, on a server of each test's own (serveur_essai.sh), stopped
// (pg_ctl stop -m immediate) and started again while the sessions wait at a prompt: a save that
// cannot reach the server is offered again, locks lost with a restart write nothing, and a
// transaction the server aborts for a concurrent update is run again.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/core_logic/boutique_serveur.hpp"
#include "e2e/execution.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/processus.hpp"

namespace {

using sur_serveur::BoutiqueSurServeur;
using sur_serveur::Magasin;

const Magasin MAGASIN{{{101, 1.5, 2, 10}}, {{1, 50, 0}, {2, 20, 0}}};
const std::string ARTICLES = MAGASIN.fichiers().articles;
const std::string CLIENTS = MAGASIN.fichiers().clients;

const std::string INVITE_MENU = "Vous choisissez: ";
const std::string ENCORE_CLIENT = "Enregistrer à nouveau ? (1 pour Oui, 0 pour Non) : ";
const std::string ENCORE_RESPONSABLE = "Enregistrer à nouveau ? ( Oui = 0 / Non = 1 ) : ";

// The directory of PostgreSQL's programs, the highest version installed.
std::string programmesPostgres() {
    std::string choisi;
    std::error_code e;
    for (const auto& d : std::filesystem::directory_iterator("/usr/lib/postgresql", e)) {
        if (std::filesystem::exists(d.path() / "bin" / "pg_ctl") && d.path().string() > choisi) {
            choisi = d.path().string();
        }
    }
    return choisi + "/bin";
}

// A PostgreSQL server of the test's own, started by serveur_essai.sh (so that it is stopped
// however the test ends), which the test may stop and start again.
class ServeurPropre {
  public:
    ServeurPropre() : etat_(e2e::dossierTemporaire() + "/etat") {
        // exec: the script's parent is this test program, whose end its watcher waits for.
        const std::string demarrer =
            std::string("exec ") + SCRIPT_SERVEUR_ESSAI + " demarrer " + etat_ + " >/dev/null";
        if (std::system(demarrer.c_str()) != 0) {
            ADD_FAILURE() << "serveur_essai.sh demarrer a échoué";
            return;
        }
        const std::string lu = e2e::lireFichier(etat_).value_or("");
        dossier_ = lu.substr(0, lu.find('\n'));
    }
    ~ServeurPropre() {
        const std::string arreter = std::string(SCRIPT_SERVEUR_ESSAI) + " arreter " + etat_;
        std::system(arreter.c_str());
    }
    ServeurPropre(const ServeurPropre&) = delete;
    ServeurPropre& operator=(const ServeurPropre&) = delete;

    const std::string& dossier() const { return dossier_; }

    // Stops the server at once, as a crash would: its sessions' connections are cut.
    void arreter() { pgCtl("-m immediate -w stop"); }
    void redemarrer() {
        pgCtl("-l " + dossier_ + "/serveur.log -w -o '-c listen_addresses= -k " + dossier_ +
              " -c fsync=off' start");
    }

  private:
    // pg_ctl as the server's account, with no descriptor of this program but the three first
    // (a server that kept the test runner's pipe would keep it waiting).
    void pgCtl(const std::string& arguments) {
        const std::string compte =
            ::getuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
        const std::string commande =
            "cd " + dossier_ + " && " + compte + "env -i PATH=/usr/bin:/bin LANG=C.UTF-8 " +
            programmesPostgres() + "/pg_ctl -D " + dossier_ + "/donnees " + arguments +
            " </dev/null >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- "
            "9>&-";
        EXPECT_EQ(std::system(commande.c_str()), 0) << commande;
    }

    std::string etat_;
    std::string dossier_;
};

// What the runs say of the server of `boutique` when it cannot be reached.
std::string injoignable(const BoutiqueSurServeur& boutique) {
    return "Connexion impossible au serveur " + boutique.dossier + " (base " + boutique.base +
           ") : " + serveur_essai::echecSurLaSocket(boutique.dossier) +
           serveur_essai::SANS_SERVEUR + "\n";
}

std::string locksPerdus(const BoutiqueSurServeur& boutique) {
    return "La connexion au serveur " + boutique.dossier + " (base " + boutique.base +
           ") a été perdue pendant la session (le serveur a redémarré) : les modifications de "
           "cette session ne sont pas enregistrées.\n";
}

// A session of each interface waiting at its menu when the server stops: what the quit then
// says and does, the server left unchanged whatever is answered.
TEST(PannesServeur, ServeurArreteAvantUnEnregistrement) {
    ServeurPropre serveur;
    ASSERT_FALSE(serveur.dossier().empty());
    struct Cas {
        const char* nom;
        std::string debut;   // up to the menu
        std::string quitte;  // the quit, up to its save
        std::string reponses;
        bool redemarreAvantLaReponse;
        int fois;  // the lines saying that the server cannot be reached
        bool perdus;
        std::string finDeSortie;
    };
    const std::string client = "2\n1\n0\n100\n100\n";
    const std::string achat = "3\n101\n2\n9\n1\n20\n";
    const std::string responsable = "1\npatron\n";
    const std::string ajout = "8\n7\n12\n";
    const Cas cas[] = {
        {"client : non", client, achat, "0\n", false, 1, false, ENCORE_CLIENT + "Au revoir !\n"},
        {"client : oui puis non", client, achat, "1\n0\n", false, 2, false,
         ENCORE_CLIENT + ENCORE_CLIENT + "Au revoir !\n"},
        {"client : la fin de la saisie", client, achat, "", false, 1, false, ENCORE_CLIENT},
        {"client : oui, le serveur revenu", client, achat, "1\n", true, 1, true,
         ENCORE_CLIENT + "Au revoir !\n"},
        {"responsable : non", responsable, ajout, "1\n", false, 1, false,
         ENCORE_RESPONSABLE + "Au revoir !\n"},
        {"responsable : oui puis non", responsable, ajout, "0\n1\n", false, 2, false,
         ENCORE_RESPONSABLE + ENCORE_RESPONSABLE + "Au revoir !\n"},
        {"responsable : oui, le serveur revenu", responsable, ajout, "0\n", true, 1, true,
         ENCORE_RESPONSABLE + "Au revoir !\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const BoutiqueSurServeur boutique(serveur.dossier(), "arret" + std::to_string(&c - cas),
                                          MAGASIN);
        ASSERT_TRUE(boutique.prete());
        const std::string erreur = e2e::dossierTemporaire() + "/erreur";
        int statut = -1;
        {
            essai::RunEnAttente run(boutique.poste(), erreur, {e2e::programmeBoutique()});
            run.taper(c.debut);
            ASSERT_TRUE(run.attendreInvite(INVITE_MENU));
            serveur.arreter();
            run.taper(c.quitte);
            ASSERT_TRUE(run.attendreInvite(c.debut == client ? ENCORE_CLIENT : ENCORE_RESPONSABLE));
            if (c.redemarreAvantLaReponse) {
                serveur.redemarrer();
            }
            statut = run.finir(c.reponses);
            const std::string& sortie = run.sortie();
            EXPECT_EQ(sortie.substr(sortie.size() - std::min(sortie.size(), c.finDeSortie.size())),
                      c.finDeSortie);
        }
        if (!c.redemarreAvantLaReponse) {
            serveur.redemarrer();
        }
        std::string attendu;
        for (int i = 0; i < c.fois; ++i) {
            attendu += injoignable(boutique);
        }
        if (c.perdus) {
            attendu += locksPerdus(boutique);
        }
        if (c.reponses.empty()) {
            attendu += "Fin de la saisie : rien n'a été enregistré.\n";
        }
        EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), attendu);
        EXPECT_EQ(statut, 1);
        const ConnexionServeur apres = base_essai::connecter(boutique.chaine);
        ASSERT_NE(apres, nullptr);
        EXPECT_EQ(sur_serveur::fichiersDuServeur(apres.get()), std::make_pair(ARTICLES, CLIENTS));
    }
}

// A session whose server restarted while it waited has lost its locks with its connection: its
// quit writes nothing and says so once, status 1; a session opened after the restart is served.
TEST(PannesServeur, ServeurRedemarreEnCoursDeSession) {
    ServeurPropre serveur;
    ASSERT_FALSE(serveur.dossier().empty());
    const BoutiqueSurServeur boutique(serveur.dossier(), "redemarre", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    const std::string poste = boutique.poste();
    const std::string erreurs = e2e::dossierTemporaire();
    essai::RunEnAttente client(poste, erreurs + "/client", {e2e::programmeBoutique()});
    client.taper("2\n1\n0\n100\n100\n");
    ASSERT_TRUE(client.attendreInvite(INVITE_MENU));
    essai::RunEnAttente responsable(poste, erreurs + "/responsable", {e2e::programmeBoutique()});
    responsable.taper("1\npatron\n");
    ASSERT_TRUE(responsable.attendreInvite(INVITE_MENU));
    serveur.arreter();
    serveur.redemarrer();
    // Another till takes client 1, whose lock the restart freed.
    const sur_serveur::Run autre =
        sur_serveur::lancerDans(poste, "2\n1\n0\n100\n100\n3\n101\n1\n9\n0\n");
    EXPECT_EQ(autre.erreur, "");
    EXPECT_EQ(autre.statut, 0);
    const std::string apresAutre = "1 51.00 0\n2 20.00 0\n";

    EXPECT_EQ(client.finir("3\n101\n2\n9\n1\n20\n"), 1);
    EXPECT_EQ(e2e::lireFichier(erreurs + "/client").value_or("?"), locksPerdus(boutique));
    EXPECT_EQ(responsable.finir("5\n102\n1\n1\n1\n8\n9\n12\n"), 1);
    EXPECT_EQ(e2e::lireFichier(erreurs + "/responsable").value_or("?"), locksPerdus(boutique));
    EXPECT_EQ(responsable.sortie().find("Sauvegarde des"), std::string::npos);

    const ConnexionServeur apres = base_essai::connecter(boutique.chaine);
    ASSERT_NE(apres, nullptr);
    EXPECT_EQ(sur_serveur::fichiersDuServeur(apres.get()), std::make_pair(ARTICLES, apresAutre));
}

// A client's save that meets a concurrent update of its row is aborted by the server and run
// again by the program, silently: the kitty of the session is saved.
TEST(PannesServeur, EnregistrementRejoueApresUnConflit) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const BoutiqueSurServeur boutique(dossier, "rejoue", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    const std::string erreur = e2e::dossierTemporaire() + "/erreur";
    essai::RunEnAttente run(boutique.poste(), erreur, {e2e::programmeBoutique()});
    run.taper("2\n1\n0\n100\n100\n3\n101\n2\n9\n1\n");
    ASSERT_TRUE(run.attendreInvite("Entrez le montant à déduire de votre cagnotte : "));
    // The row held by an update not yet committed: the session's save waits for it.
    pg_conn* test = boutique.connexion.get();
    base_essai::sql(test, "BEGIN");
    base_essai::sql(test, "UPDATE boutique.clients SET cagnotte = '99.00' WHERE numero = 1");
    run.taper("20\n");
    const ConnexionServeur regard = base_essai::connecter(boutique.chaine);
    ASSERT_NE(regard, nullptr);
    for (int i = 0; i < 1000 && base_essai::valeur(regard.get(),
                                                   "SELECT count(*) FROM pg_locks WHERE NOT "
                                                   "granted") == "0";
         ++i) {
        ::usleep(10000);
    }
    base_essai::sql(test, "COMMIT");
    EXPECT_EQ(run.finir(""), 0);
    EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), "");
    EXPECT_EQ(sur_serveur::fichiersDuServeur(test).second, "1 32.00 0\n2 20.00 0\n");
}

}  // namespace
