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
#include <utility>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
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

// A server of the test's own (base_essai::ServeurPropre) that the test stops and starts again.
class ServeurPropre {
  public:
    const std::string& dossier() const { return serveur_.dossier; }

    // Stops the server at once, as a crash would: its sessions' connections are cut.
    void arreter() { pgCtl("-m immediate -w stop"); }
    void redemarrer() {
        pgCtl("-l " + dossier() + "/serveur.log -w -o '-c listen_addresses= -k " + dossier() +
              " -c fsync=off' start");
    }

  private:
    // pg_ctl as the server's account, with no descriptor of this program but the three first
    // (a server that kept the test runner's pipe would keep it waiting).
    void pgCtl(const std::string& arguments) {
        const std::string compte =
            ::getuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
        const std::string commande =
            "cd " + dossier() + " && " + compte + "env -i PATH=/usr/bin:/bin LANG=C.UTF-8 " +
            programmesPostgres() + "/pg_ctl -D " + dossier() + "/donnees " + arguments +
            " </dev/null >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- "
            "9>&-";
        EXPECT_EQ(std::system(commande.c_str()), 0) << commande;
    }

    base_essai::ServeurPropre serveur_;
};

// What the runs say of the server of `boutique` when it cannot be reached.
std::string injoignable(const BoutiqueSurServeur& boutique) {
    return "Connexion impossible au serveur " + boutique.dossier + " (base " + boutique.base +
           ") : " + serveur_essai::echecSurLaSocket(boutique.dossier) +
           serveur_essai::SANS_SERVEUR + "\n";
}

// What the checkout says when it cannot read client `numero`'s card state again.
std::string carteNonRelue(int numero) {
    return "L'état de la carte du client " + std::to_string(numero) +
           " n'a pas pu être relu : celui du début de la session est gardé.\n";
}

// What a till says when it ends with its client's save kept on its disk.
const std::string GARDEE_1 =
    "La sauvegarde du client 1 est gardée sur ce poste : elle sera envoyée au serveur par sa "
    "prochaine session.\n";

// How many saves the folder `poste` keeps pending.
int gardees(const std::string& poste) {
    std::error_code e;
    int n = 0;
    for (const auto& f : std::filesystem::directory_iterator(poste + "/donnee/en-attente", e)) {
        n += f.is_regular_file() && f.path().filename().string()[0] != '.' ? 1 : 0;
    }
    return n;
}

// What a session says once connected again after its server restarted.
std::string redemarre(const BoutiqueSurServeur& boutique) {
    return "Le serveur " + boutique.dossier + " (base " + boutique.base +
           ") a redémarré pendant la session.\n";
}
std::string retablie(const BoutiqueSurServeur& boutique) {
    return "Connexion au serveur " + boutique.dossier + " (base " + boutique.base + ") rétablie.\n";
}

// Waits (10 s at most) until a session of `boutique`'s server waits for a lock.
void attendreUnVerrouEnAttente(const BoutiqueSurServeur& boutique) {
    const ConnexionServeur regard = base_essai::connecter(boutique.chaine);
    ASSERT_NE(regard, nullptr);
    for (int i = 0; i < 1000; ++i) {
        if (base_essai::valeur(regard.get(), "SELECT count(*) FROM pg_locks WHERE NOT granted") !=
            "0") {
            return;
        }
        ::usleep(10000);
    }
    ADD_FAILURE() << "aucune session n'attend de verrou";
}

// A client session of `boutique` whose quit's save waits for client 1's row: the test's own
// connection holds it with an update not committed yet.
void sauvegardeEnAttente(essai::RunEnAttente& run, const BoutiqueSurServeur& boutique) {
    run.taper("2\n1\n0\n100\n100\n3\n101\n2\n9\n1\n");
    ASSERT_TRUE(run.attendreInvite("Entrez le montant à déduire de votre cagnotte : "));
    base_essai::sql(boutique.connexion.get(), "BEGIN");
    base_essai::sql(boutique.connexion.get(),
                    "UPDATE boutique.clients SET cagnotte = '99.00' WHERE numero = 1");
    run.taper("20\n");
    attendreUnVerrouEnAttente(boutique);
}

// The rows of `boutique`, read on a new connection, are those it was made with.
void verifierInchangee(const BoutiqueSurServeur& boutique) {
    const ConnexionServeur apres = base_essai::connecter(boutique.chaine);
    ASSERT_NE(apres, nullptr);
    EXPECT_EQ(sur_serveur::fichiersDuServeur(apres.get()), std::make_pair(ARTICLES, CLIENTS));
}

// A session of each interface waiting at its menu when the server stops: what the quit then
// says and does. Answered no, nothing is written and the quit says so; answered yes once the
// server is back, the session connects again, takes its locks back and saves, once.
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
        std::string finDeSortie;
    };
    const std::string client = "2\n1\n0\n100\n100\n";
    const std::string achat = "3\n101\n2\n9\n1\n20\n";
    const std::string responsable = "1\npatron\n";
    const std::string ajout = "8\n7\n12\n";
    const Cas cas[] = {
        {"client : non", client, achat, "0\n", false, 1, ENCORE_CLIENT + "Au revoir !\n"},
        {"client : oui puis non", client, achat, "1\n0\n", false, 2,
         ENCORE_CLIENT + ENCORE_CLIENT + "Au revoir !\n"},
        {"client : la fin de la saisie", client, achat, "", false, 1, ENCORE_CLIENT},
        {"client : oui, le serveur revenu", client, achat, "1\n", true, 1,
         ENCORE_CLIENT + "Au revoir !\n"},
        {"responsable : non", responsable, ajout, "1\n", false, 1,
         ENCORE_RESPONSABLE + "Au revoir !\n"},
        {"responsable : oui puis non", responsable, ajout, "0\n1\n", false, 2,
         ENCORE_RESPONSABLE + ENCORE_RESPONSABLE + "Au revoir !\n"},
        {"responsable : oui, le serveur revenu", responsable, ajout, "0\n", true, 1,
         ENCORE_RESPONSABLE + "Sauvegarde des articles effectuée.\nSauvegarde des clients "
                              "effectuée.\nAu revoir !\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const BoutiqueSurServeur boutique(serveur.dossier(), "arret" + std::to_string(&c - cas),
                                          MAGASIN);
        ASSERT_TRUE(boutique.prete());
        const std::string erreur = e2e::dossierTemporaire() + "/erreur";
        const bool estClient = c.debut == client;
        const std::string poste = boutique.poste();
        int statut = -1;
        {
            essai::RunEnAttente run(poste, erreur, {e2e::programmeBoutique()});
            run.taper(c.debut);
            ASSERT_TRUE(run.attendreInvite(INVITE_MENU));
            serveur.arreter();
            run.taper(c.quitte);
            ASSERT_TRUE(run.attendreInvite(estClient ? ENCORE_CLIENT : ENCORE_RESPONSABLE));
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
        // The checkout reads the card's state before the save, and keeps the session's.
        std::string attendu = estClient ? carteNonRelue(1) : "";
        for (int i = 0; i < c.fois; ++i) {
            attendu += injoignable(boutique);
        }
        if (c.redemarreAvantLaReponse) {
            attendu += redemarre(boutique) + retablie(boutique);
        } else if (estClient) {
            // A no, or the end of the input: the save is kept on the till, and said so.
            attendu += GARDEE_1;
        } else if (c.reponses.empty()) {
            attendu += "Fin de la saisie : rien n'a été enregistré.\n";
        } else {
            attendu += "Les modifications du catalogue et du registre ne sont pas enregistrées.\n";
        }
        EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), attendu);
        const ConnexionServeur apres = base_essai::connecter(boutique.chaine);
        ASSERT_NE(apres, nullptr);
        const auto tables = sur_serveur::fichiersDuServeur(apres.get());
        EXPECT_EQ(gardees(poste), !c.redemarreAvantLaReponse && estClient ? 1 : 0);
        if (!c.redemarreAvantLaReponse) {
            EXPECT_EQ(statut, 1);
            EXPECT_EQ(tables, std::make_pair(ARTICLES, CLIENTS));
        } else {
            EXPECT_EQ(statut, 0);
            EXPECT_EQ(tables, std::make_pair(ARTICLES, estClient ? "1 32.00 0\n2 20.00 0\n"
                                                                 : CLIENTS + "7 0.00 0\n"));
            EXPECT_EQ(base_essai::valeur(apres.get(), "SELECT count(*) FROM boutique.sauvegardes"),
                      "1");
        }
    }
}

// A save waiting for a row that the test holds when the server stops: the server out of reach
// is said and the save offered again; answered no, nothing is written, said, status 1.
TEST(PannesServeur, ServeurArretePendantUnEnregistrement) {
    ServeurPropre serveur;
    ASSERT_FALSE(serveur.dossier().empty());
    const BoutiqueSurServeur boutique(serveur.dossier(), "pendant", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    const std::string erreur = e2e::dossierTemporaire() + "/erreur";
    essai::RunEnAttente run(boutique.poste(), erreur, {e2e::programmeBoutique()});
    sauvegardeEnAttente(run, boutique);
    serveur.arreter();
    ASSERT_TRUE(run.attendreInvite(ENCORE_CLIENT));
    EXPECT_EQ(run.finir("0\n"), 1);
    // One line, then the answer's; libpq's words depend on how far the server's stop has gone.
    const std::string dit = e2e::lireFichier(erreur).value_or("?");
    const std::string debut = "Connexion impossible au serveur " + boutique.dossier + " (base " +
                              boutique.base +
                              ") : " + serveur_essai::echecSurLaSocket(boutique.dossier);
    const std::string non = GARDEE_1;
    EXPECT_EQ(dit.substr(0, debut.size()), debut) << dit;
    EXPECT_TRUE(dit.ends_with("\n" + non)) << dit;
    EXPECT_EQ(dit.find('\n'), dit.size() - non.size() - 1) << dit;
    serveur.redemarrer();
    verifierInchangee(boutique);
}

// Sessions whose server restarted while they waited connect again at their next step and take
// their locks back: a till waiting for a number looks it up; a till whose client another till
// served meanwhile saves its credits and deduction on that till's kitty; the manager's office,
// found cut at its next choice, saves its changes.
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
    essai::RunEnAttente attente(poste, erreurs + "/attente", {e2e::programmeBoutique()});
    attente.taper("2\n");
    ASSERT_TRUE(attente.attendreInvite("Veuillez saisir votre numéro de client : "));
    serveur.arreter();
    serveur.redemarrer();
    const std::string reprise = redemarre(boutique) + retablie(boutique);
    // A till that waited for a number looks it up on a connection made again.
    EXPECT_EQ(attente.finir("2\n0\n100\n100\n9\n0\n"), 0);
    EXPECT_EQ(e2e::lireFichier(erreurs + "/attente").value_or("?"), reprise);
    // Another till takes client 1, whose lock the restart freed.
    const sur_serveur::Run autre =
        sur_serveur::lancerDans(poste, "2\n1\n0\n100\n100\n3\n101\n1\n9\n0\n");
    EXPECT_EQ(autre.erreur, "");
    EXPECT_EQ(autre.statut, 0);

    // 50.00 read, 2.00 credited, 20.00 deducted: applied on the other till's 51.00.
    EXPECT_EQ(client.finir("3\n101\n2\n9\n1\n20\n"), 0);
    EXPECT_EQ(e2e::lireFichier(erreurs + "/client").value_or("?"), reprise);
    EXPECT_EQ(responsable.finir("5\n102\n1\n1\n1\n8\n9\n12\n"), 0);
    EXPECT_EQ(e2e::lireFichier(erreurs + "/responsable").value_or("?"), reprise);
    EXPECT_NE(responsable.sortie().find("Sauvegarde des clients effectuée."), std::string::npos);

    const ConnexionServeur apres = base_essai::connecter(boutique.chaine);
    ASSERT_NE(apres, nullptr);
    EXPECT_EQ(sur_serveur::fichiersDuServeur(apres.get()).second,
              "1 33.00 0\n2 20.00 0\n9 0.00 0\n");
}

// A till's save that its server could not take, kept on its disk: answered no, or the till
// killed at the question. Once the server is back, the folder's next session (the manager's, or
// a till's) sends it first, once; the session after it has nothing to send.
TEST(PannesServeur, SauvegardeGardeeEnvoyeeParLaSessionSuivante) {
    ServeurPropre serveur;
    ASSERT_FALSE(serveur.dossier().empty());
    struct Cas {
        const char* nom;
        bool tuee;
        std::string suivante;  // the folder's next session
    };
    const Cas cas[] = {
        {"non, puis le bureau", false, "1\npatron\n12\n"},
        {"tuée à la question, puis une caisse", true, "2\n2\n0\n100\n100\n9\n0\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const BoutiqueSurServeur boutique(serveur.dossier(), "gardee" + std::to_string(&c - cas),
                                          MAGASIN);
        ASSERT_TRUE(boutique.prete());
        const std::string poste = boutique.poste();
        {
            essai::RunEnAttente run(poste, e2e::dossierTemporaire() + "/erreur",
                                    {e2e::programmeBoutique()});
            run.taper("2\n1\n0\n100\n100\n");
            ASSERT_TRUE(run.attendreInvite(INVITE_MENU));
            serveur.arreter();
            run.taper("3\n101\n2\n9\n1\n20\n");
            ASSERT_TRUE(run.attendreInvite(ENCORE_CLIENT));
            EXPECT_EQ(gardees(poste), 1);
            if (c.tuee) {
                essai::tuer(run.pid());
            } else {
                EXPECT_EQ(run.finir("0\n"), 1);
            }
        }
        serveur.redemarrer();
        const sur_serveur::Run suivante = sur_serveur::lancerDans(poste, c.suivante);
        EXPECT_EQ(suivante.statut, 0);
        EXPECT_EQ(suivante.erreur, "Sauvegarde gardée du client 1 envoyée.\n");
        EXPECT_EQ(gardees(poste), 0);
        const sur_serveur::Run apres = sur_serveur::lancerDans(poste, "1\npatron\n12\n");
        EXPECT_EQ(apres.statut, 0);
        EXPECT_EQ(apres.erreur, "");
        const ConnexionServeur regard = base_essai::connecter(boutique.chaine);
        ASSERT_NE(regard, nullptr);
        EXPECT_EQ(sur_serveur::fichiersDuServeur(regard.get()).second, "1 32.00 0\n2 20.00 0\n");
    }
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
    sauvegardeEnAttente(run, boutique);
    base_essai::sql(boutique.connexion.get(), "COMMIT");
    EXPECT_EQ(run.finir(""), 0);
    EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), "");
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second,
              "1 32.00 0\n2 20.00 0\n");
}

// A save that waits for a row that a manager's save rewrites: the register rewritten with client
// 1 removed and added again (a row of a new identity) takes the kitty all the same, and a row
// held by a transaction that does not end makes the save give up after the files' budget, said,
// status 1, rather than wait for ever.
TEST(PannesServeur, EnregistrementQuiAttendUneLigne) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    {
        SCOPED_TRACE("le registre réécrit");
        const BoutiqueSurServeur boutique(dossier, "reecrit", MAGASIN);
        ASSERT_TRUE(boutique.prete());
        const std::string erreur = e2e::dossierTemporaire() + "/erreur";
        essai::RunEnAttente run(boutique.poste(), erreur, {e2e::programmeBoutique()});
        run.taper("2\n1\n0\n100\n100\n3\n101\n2\n9\n1\n");
        ASSERT_TRUE(run.attendreInvite("Entrez le montant à déduire de votre cagnotte : "));
        PGconn* c = boutique.connexion.get();
        base_essai::sql(c, "BEGIN");
        base_essai::sql(c, "DELETE FROM boutique.clients WHERE numero = 1");
        base_essai::sql(c, "UPDATE boutique.clients SET position = 0 WHERE numero = 2");
        base_essai::sql(c,
                        "INSERT INTO boutique.clients (position, numero, cagnotte, etat)"
                        " VALUES (1, 1, '50.00', 0)");
        run.taper("20\n");
        attendreUnVerrouEnAttente(boutique);
        base_essai::sql(c, "COMMIT");
        EXPECT_EQ(run.finir(""), 0);
        EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), "");
        EXPECT_EQ(sur_serveur::fichiersDuServeur(c).second, "2 20.00 0\n1 32.00 0\n");
    }
    {
        SCOPED_TRACE("une ligne tenue sans fin");
        const BoutiqueSurServeur boutique(dossier, "tenue", MAGASIN);
        ASSERT_TRUE(boutique.prete());
        const std::string erreur = e2e::dossierTemporaire() + "/erreur";
        essai::RunEnAttente run(boutique.poste(), erreur, {e2e::programmeBoutique()});
        sauvegardeEnAttente(run, boutique);
        ASSERT_TRUE(run.attendreInvite("Au revoir !\n"));
        EXPECT_EQ(run.finir(""), 1);
        // One line; libpq's message names the row where the wait stopped after its reason.
        const std::string dit = e2e::lireFichier(erreur).value_or("?");
        const std::string debut = "Le serveur " + boutique.dossier + " (base " + boutique.base +
                                  ") n'a pas fait l'enregistrement : ERROR: canceling statement "
                                  "due to lock timeout";
        EXPECT_EQ(dit.substr(0, debut.size()), debut) << dit;
        EXPECT_EQ(dit.find('\n'), dit.size() - 1) << dit;
        base_essai::sql(boutique.connexion.get(), "ROLLBACK");
        EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second, CLIENTS);
    }
}

}  // namespace
