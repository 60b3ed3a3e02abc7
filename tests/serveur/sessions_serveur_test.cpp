// Sessions of boutique on a shop kept by the test server: the same screens, statuses and rows as
// the same runs on the files, several sessions side by side, a till's role, and what a session
// refuses of the shop the server holds.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/schema_serveur.hpp"
#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/processus.hpp"

namespace {

using sur_serveur::BoutiqueSurServeur;
using sur_serveur::Magasin;

const Magasin MAGASIN{{{101, 1.5, 2, 10}, {205, 0.25, 0.5, 3.99}},
                      {{1, 50, 0}, {2, 20, 0}, {3, 5, 1}, {2, 7.25, 0}}};

const std::string INVITE_MENU = "Vous choisissez: ";
const std::string INVITE_NUMERO = "Veuillez saisir votre numéro de client : ";
const std::string SECOND_RESPONSABLE =
    "Un autre responsable travaille déjà sur donnee/ ; réessayez quand il aura quitté.\n";

// A shop on a database of this test's own; skips the test with a failure when it cannot be had.
#define BOUTIQUE_SUR_SERVEUR(nom, prefixe, magasin)           \
    const std::string dossier_ = serveur_essai::dossier();    \
    ASSERT_FALSE(dossier_.empty());                           \
    const BoutiqueSurServeur nom(dossier_, prefixe, magasin); \
    ASSERT_TRUE(nom.prete())

// Each session on the server shows, byte for byte, what the same session shows on the files,
// ends with the same status, and leaves the rows that the files' run leaves.
TEST(SessionsServeur, CommeSurLesFichiers) {
    struct Cas {
        const char* nom;
        std::string entree;
    };
    const Cas cas[] = {
        {"un client achète et paie de sa cagnotte", "2\n1\n0\n100\n100\n3\n101\n2\n9\n1\n20\n"},
        {"le second rang d'un numéro en double, une carte suspendue",
         "2\n3\n1\n100\n100\n100\n3\n205\n1\n1\n9\n1\n1\n"},
        {"un numéro inconnu puis un client sans achat", "2\n9\n2\n0\n50\n50\n2\n9\n"},
        {"le responsable change le catalogue, le registre et le mot de passe",
         "1\npatron\n8\n4\n5\n102\n1\n1\n1\n7\n205\n2\n2\n2\n10\n2\n0\n9\n3\n0\n9\n1\n0\n"
         "11\n0\nnouveau\nnouveau\n2\n4\n1\n12\n"},
        {"le responsable supprime un client en double puis l'ajoute à nouveau",
         "1\npatron\n10\n2\n0\n8\n2\n6\n101\n12\n"},
        {"un mot de passe faux", "1\nvoleur\n"},
        {"la fin de la saisie", "2\n1\n0\n100\n100\n3\n101\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const e2e::Execution fichiers = e2e::lancer(c.entree, MAGASIN.fichiers().fichiers());
        BOUTIQUE_SUR_SERVEUR(boutique, "comme" + std::to_string(&c - cas), MAGASIN);
        const sur_serveur::Run serveur = sur_serveur::lancerDans(boutique.poste(), c.entree);
        EXPECT_EQ(serveur.sortie, fichiers.sortie);
        EXPECT_EQ(serveur.erreur, fichiers.erreur);
        EXPECT_EQ(serveur.statut, fichiers.statut);
        const auto [articles, clients] = sur_serveur::fichiersDuServeur(boutique.connexion.get());
        EXPECT_EQ(articles, fichiers.apres.at("articles.txt"));
        EXPECT_EQ(clients, fichiers.apres.at("client.txt"));
        std::string chiffre;
        int decalage = 0;
        bool present = false;
        ASSERT_TRUE(lireMotDePasse(boutique.connexion.get(), chiffre, decalage, present).fait);
        EXPECT_EQ(chiffre + " " + std::to_string(decalage), fichiers.apres.at("mdp.txt"));
    }
}

// Sessions side by side keep the rules of the files: distinct clients at once, the same client
// or a second manager refused, the manager told that a client is served, a till that waited
// serving the kitty saved meanwhile, and the manager's quit keeping it.
TEST(SessionsServeur, CoteACote) {
    BOUTIQUE_SUR_SERVEUR(boutique, "cote", MAGASIN);
    const std::string poste = boutique.poste();
    const std::string erreurs = e2e::dossierTemporaire();
    const std::string programme = e2e::programmeBoutique();

    essai::RunEnAttente responsable(poste, erreurs + "/responsable", {programme});
    responsable.taper("1\npatron\n");
    ASSERT_TRUE(responsable.attendreInvite(INVITE_MENU));
    // Loaded before anyone came: the manager's tables hold client 1's kitty at 50.
    essai::RunEnAttente attente(poste, erreurs + "/attente", {programme});
    attente.taper("2\n");
    ASSERT_TRUE(attente.attendreInvite(INVITE_NUMERO));
    essai::RunEnAttente premier(poste, erreurs + "/premier", {programme});
    premier.taper("2\n1\n0\n100\n100\n");
    ASSERT_TRUE(premier.attendreInvite(INVITE_MENU));

    {
        SCOPED_TRACE("un second responsable");
        const sur_serveur::Run run = sur_serveur::lancerDans(poste, "1\npatron\n");
        EXPECT_EQ(run.erreur, SECOND_RESPONSABLE);
        EXPECT_EQ(run.statut, 1);
    }
    {
        SCOPED_TRACE("le même client refusé, un autre servi");
        const sur_serveur::Run run =
            sur_serveur::lancerDans(poste, "2\n1\n2\n0\n100\n100\n3\n205\n1\n9\n0\n");
        EXPECT_EQ(run.erreur, "Le client 1 est déjà servi sur un autre poste.\n");
        EXPECT_EQ(run.statut, 0);
    }
    {
        SCOPED_TRACE("le responsable averti");
        responsable.taper("9\n1\n");
        ASSERT_TRUE(responsable.attendreInvite("( Oui = 0 / Non = 1 )\n "));
        EXPECT_NE(responsable.sortie().find("Le client 1 est servi sur un autre poste en ce "
                                            "moment.\n"),
                  std::string::npos);
        responsable.taper("1\n");
        ASSERT_TRUE(responsable.attendreInvite(INVITE_MENU));
    }
    // 50 + 2 credited - 20 paid: 32, saved while the other till waits.
    EXPECT_EQ(premier.finir("3\n101\n2\n9\n1\n20\n"), 0);
    // Client 1 is free once the first till's server process has ended, a moment after the run.
    EXPECT_TRUE(base_essai::attendreValeur(
        boutique.connexion.get(),
        "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND classid = " +
            std::to_string(CLE_CLIENT) +
            " AND objid = 1 AND objsubid = 2 AND database = (SELECT oid FROM pg_database WHERE "
            "datname = current_database())",
        "0"));
    // The till that waited takes the 32 saved: + 1 credited - 3 paid.
    EXPECT_EQ(attente.finir("1\n0\n100\n100\n3\n101\n1\n9\n1\n3\n"), 0);
    EXPECT_NE(attente.sortie().find("Il vous reste 30.00 euros dans votre cagnotte.\n"),
              std::string::npos);
    // The manager's quit writes its own register (client 5 added) with the attendues saved
    // meanwhile.
    EXPECT_EQ(responsable.finir("8\n5\n12\n"), 0);
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second,
              "1 30.00 0\n2 20.40 0\n3 5.00 1\n2 7.25 0\n5 0.00 0\n");
    EXPECT_EQ(e2e::lireFichier(erreurs + "/responsable").value_or("?"), "");
    EXPECT_EQ(e2e::lireFichier(erreurs + "/premier").value_or("?"), "");
    EXPECT_EQ(e2e::lireFichier(erreurs + "/attente").value_or("?"), "");
}

// A till's role is refused the manager's interface before the password prompt, serves its
// clients, and may change neither the catalogue nor the register nor read the password; a role
// refused even the kitty is told so at the quit, status 1.
TEST(SessionsServeur, RoleDeCaisse) {
    BOUTIQUE_SUR_SERVEUR(boutique, "caisse", MAGASIN);
    const std::string role = "poste_" + boutique.base;
    base_essai::sql(boutique.connexion.get(),
                    "CREATE ROLE " + role + " LOGIN IN ROLE " + ROLE_CAISSE);
    const std::string chaineCaisse =
        "host=" + boutique.dossier + " dbname=" + boutique.base + " user=" + role;
    const std::string poste = boutique.poste(chaineCaisse);
    {
        SCOPED_TRACE("l'interface responsable");
        const sur_serveur::Run run = sur_serveur::lancerDans(poste, "1\npatron\n12\n");
        EXPECT_EQ(run.sortie, e2e::CHOIX_INTERFACE + e2e::CHOISI_RESPONSABLE);
        EXPECT_EQ(run.erreur, "Ce poste se connecte au serveur " + boutique.dossier + " (base " +
                                  boutique.base +
                                  ") avec un rôle de caisse : l'interface responsable n'y est "
                                  "pas ouverte.\n");
        EXPECT_EQ(run.statut, 1);
    }
    {
        SCOPED_TRACE("un client servi");
        const sur_serveur::Run run =
            sur_serveur::lancerDans(poste, "2\n1\n0\n100\n100\n3\n101\n2\n9\n1\n20\n");
        EXPECT_EQ(run.erreur, "");
        EXPECT_EQ(run.statut, 0);
        EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second,
                  "1 32.00 0\n2 20.00 0\n3 5.00 1\n2 7.25 0\n");
    }
    {
        SCOPED_TRACE("ce que le rôle ne peut pas faire");
        const ConnexionServeur caisse = base_essai::connecter(chaineCaisse);
        ASSERT_NE(caisse, nullptr);
        InstantaneServeur t;
        ASSERT_TRUE(lireTables(caisse.get(), t).fait);
        const auto refuse = [&](const char* quoi, auto&& ecrire) {
            SCOPED_TRACE(quoi);
            ASSERT_TRUE(commencer(caisse.get(), "SERIALIZABLE").fait);
            const ReponseServeur r = ecrire();
            EXPECT_FALSE(r.fait);
            EXPECT_TRUE(r.droitRefuse()) << r.code << " " << r.message;
            annuler(caisse.get());
        };
        refuse("le catalogue",
               [&] { return ecrireCatalogue(caisse.get(), t.ref, t.poids, t.volume, t.prix, 0); });
        refuse("le registre", [&] {
            return ecrireRegistre(caisse.get(), t.numClient, t.cagnotte, t.etat, t.identite, 1);
        });
        refuse("le mot de passe", [&] {
            std::string chiffre;
            int decalage = 0;
            bool present = false;
            return lireMotDePasse(caisse.get(), chiffre, decalage, present);
        });
    }
    {
        SCOPED_TRACE("un rôle qui ne peut que lire");
        const std::string lecteur = "lecteur_" + boutique.base;
        base_essai::sql(boutique.connexion.get(), "CREATE ROLE " + lecteur + " LOGIN");
        base_essai::sql(boutique.connexion.get(), "GRANT USAGE ON SCHEMA boutique TO " + lecteur);
        base_essai::sql(boutique.connexion.get(),
                        "GRANT SELECT ON ALL TABLES IN SCHEMA boutique TO " + lecteur);
        const sur_serveur::Run run =
            sur_serveur::lancerDans(boutique.poste("host=" + boutique.dossier +
                                                   " dbname=" + boutique.base + " user=" + lecteur),
                                    "2\n2\n0\n100\n100\n3\n101\n1\n9\n0\n");
        const std::string refus = "Le serveur " + boutique.dossier + " (base " + boutique.base +
                                  ") refuse cet enregistrement au rôle de ce poste : ERROR: "
                                  "permission denied for table clients\n";
        EXPECT_EQ(run.erreur, refus);
        EXPECT_EQ(run.statut, 1);
    }
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()),
              std::make_pair(MAGASIN.fichiers().articles,
                             std::string("1 32.00 0\n2 20.00 0\n3 5.00 1\n2 7.25 0\n")));
}

// A shop that this program may not use, or that boutique-init keeps, is refused by both
// interfaces with one line, status 1, nothing done.
TEST(SessionsServeur, BoutiqueRefusee) {
    BOUTIQUE_SUR_SERVEUR(boutique, "refus", MAGASIN);
    const std::string s = boutique.dossier + " (base " + boutique.base + ")";
    struct Cas {
        const char* nom;
        const char* changement;
        std::string ligne;
    };
    const Cas cas[] = {
        {"une version qu'aucun schéma n'a", "UPDATE boutique.etat SET version = 0",
         "Impossible de lire la boutique du serveur " + s +
             " : La table boutique.etat ne tient pas la version du schéma."},
        {"un schéma plus récent", "UPDATE boutique.etat SET version = 7",
         "La boutique du serveur " + s +
             " a un schéma plus récent (version 7) que ce programme (version " +
             std::to_string(VERSION_SCHEMA) + ") : installez le boutique qui la tient."},
        {"ramenée dans des fichiers", "UPDATE boutique.etat SET version = 1, demenagee = true",
         "La boutique du serveur " + s +
             " a été ramenée dans les fichiers d'un autre dossier (boutique-init --fichiers) : "
             "ce dossier n'a plus de boutique tant qu'il n'en rejoint pas une (boutique-init "
             "--rejoindre 'CHAÎNE')."},
        {"sans boutique", "DROP SCHEMA boutique CASCADE",
         "Le serveur " + s + " ne tient aucune boutique : lancez boutique-init pour l'y préparer."},
    };
    const e2e::Donnees conf = {{"serveur.conf", boutique.chaine + "\n"}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        base_essai::sql(boutique.connexion.get(), c.changement);
        for (const char* interface : {"1\npatron\n12\n", "2\n1\n0\n100\n100\n9\n"}) {
            const e2e::Execution run = e2e::lancer(interface, conf);
            EXPECT_EQ(run.erreur, c.ligne + "\n");
            EXPECT_EQ(run.statut, 1);
            EXPECT_EQ(run.apres, conf);
        }
    }
}

// While boutique-init holds the shop, a session waits the files' budget, then gives up with the
// files' text, followed by who holds it (here the test's own connection, which bears libpq's
// fallback name "boutique").
TEST(SessionsServeur, BoutiqueTenueParBoutiqueInit) {
    BOUTIQUE_SUR_SERVEUR(boutique, "tenue", MAGASIN);
    base_essai::sql(boutique.connexion.get(), "SELECT pg_advisory_lock(" +
                                                  std::to_string(CLE_BOUTIQUE) + ", " +
                                                  std::to_string(OBJET_BOUTIQUE) + ")");
    const std::string processus =
        base_essai::valeur(boutique.connexion.get(), "SELECT pg_backend_pid()");
    const sur_serveur::Run run = sur_serveur::lancerDans(boutique.poste(), "2\n1\n0\n1\n1\n9\n");
    EXPECT_EQ(run.sortie, e2e::CHOIX_INTERFACE + e2e::CHOISI_CLIENT);
    EXPECT_EQ(run.erreur,
              "Une autre session utilise déjà donnee/ ; réessayez plus tard. La boutique est "
              "retenue par « boutique » (rôle essai, processus " +
                  processus + ").\n");
    EXPECT_EQ(run.statut, 1);
}

// A session that waited while boutique-init moved the shop back to the files refuses the shop
// it finds moved out once it may go on, as one that comes afterwards does.
TEST(SessionsServeur, BoutiqueRameneePendantLAttente) {
    BOUTIQUE_SUR_SERVEUR(boutique, "ramenee", MAGASIN);
    PGconn* c = boutique.connexion.get();
    const std::string cle =
        std::to_string(CLE_BOUTIQUE) + ", " + std::to_string(OBJET_BOUTIQUE) + ")";
    base_essai::sql(c, "SELECT pg_advisory_lock(" + cle);
    const std::string erreur = e2e::dossierTemporaire() + "/erreur";
    essai::RunEnAttente run(boutique.poste(), erreur, {e2e::programmeBoutique()});
    run.taper("2\n");
    // Until the session has asked for the shop's lock (its last statement is the try).
    bool attend = false;
    for (int i = 0; i < 500 && !attend; ++i) {
        attend = base_essai::valeur(c,
                                    "SELECT count(*) FROM pg_stat_activity WHERE pid <> "
                                    "pg_backend_pid() AND datname = current_database() AND "
                                    "query LIKE '%pg_try_advisory_lock_shared%'") != "0";
        ::usleep(10000);
    }
    ASSERT_TRUE(attend);
    base_essai::sql(c, "UPDATE boutique.etat SET demenagee = true");
    base_essai::sql(c, "SELECT pg_advisory_unlock(" + cle);
    EXPECT_EQ(run.finir("1\n0\n100\n100\n3\n101\n2\n9\n1\n20\n"), 1);
    EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"),
              "La boutique du serveur " + boutique.dossier + " (base " + boutique.base +
                  ") a été ramenée dans les fichiers d'un autre dossier (boutique-init "
                  "--fichiers) : ce dossier n'a plus de boutique tant qu'il n'en rejoint pas une "
                  "(boutique-init --rejoindre 'CHAÎNE').\n");
    EXPECT_EQ(sur_serveur::fichiersDuServeur(c).second, MAGASIN.fichiers().clients);
}

// Sessions one after the other read, on the server, the amounts that the files' writer left
// for them: a kitty credited a fraction of a cent goes back to two decimals at each save, as
// on the files, so that the next session prints and adds what it would there.
TEST(SessionsServeur, MontantsRelusCommeLesFichiersLesEcrivent) {
    const Magasin magasin{{{301, 0.1, 0.1, 0.05}, {302, 0.1, 0.1, 3.99}}, {{1, 20, 0}}};
    const std::string achat = "2\n1\n0\n100\n100\n3\n301\n1\n3\n302\n1\n9\n0\n";
    const std::string sessions[] = {achat, achat, achat, "1\npatron\n4\n8\n6\n301\n12\n"};
    BOUTIQUE_SUR_SERVEUR(boutique, "montants", magasin);
    const std::string poste = boutique.poste();
    e2e::Donnees fichiers = magasin.fichiers().fichiers();
    for (const std::string& entree : sessions) {
        SCOPED_TRACE(entree);
        const e2e::Execution surFichiers = e2e::lancer(entree, fichiers);
        fichiers = surFichiers.apres;
        const sur_serveur::Run serveur = sur_serveur::lancerDans(poste, entree);
        EXPECT_EQ(serveur.sortie, surFichiers.sortie);
        EXPECT_EQ(serveur.statut, surFichiers.statut);
        const auto [articles, clients] = sur_serveur::fichiersDuServeur(boutique.connexion.get());
        EXPECT_EQ(clients, fichiers.at("client.txt"));
        EXPECT_EQ(articles, fichiers.at("articles.txt"));
    }
    // What the server holds is what the files' writer wrote: each line's kitty.
    std::string attendues;
    std::istringstream lignes(fichiers.at("client.txt"));
    for (std::string numero, cagnotte, etat; lignes >> numero >> cagnotte >> etat;) {
        attendues += (attendues.empty() ? "" : " ") + cagnotte;
    }
    EXPECT_EQ(base_essai::valeur(boutique.connexion.get(),
                                 "SELECT string_agg(cagnotte, ' ' ORDER BY position) FROM "
                                 "boutique.clients"),
              attendues);
}

// Tills that save the attendues of distinct clients at the same moment all save theirs, at the
// first try or after the program runs the save again: none is refused, none lost.
TEST(SessionsServeur, CaissesQuiEnregistrentEnMemeTemps) {
    constexpr int CAISSES = 30;
    Magasin magasin{{{101, 1.5, 2, 10}}, {}};
    for (int n = 1; n <= CAISSES; ++n) {
        magasin.clients.push_back({n, 50, 0});
    }
    BOUTIQUE_SUR_SERVEUR(boutique, "ensemble", magasin);
    const std::string poste = boutique.poste();
    const std::string erreurs = e2e::dossierTemporaire();
    const std::string programme = e2e::programmeBoutique();
    std::vector<std::unique_ptr<essai::RunEnAttente>> caisses;
    for (int n = 1; n <= CAISSES; ++n) {
        caisses.push_back(std::make_unique<essai::RunEnAttente>(
            poste, erreurs + "/" + std::to_string(n), std::vector<std::string>{programme}));
        caisses.back()->taper("2\n" + std::to_string(n) + "\n0\n100\n100\n3\n101\n2\n");
        ASSERT_TRUE(caisses.back()->attendreInvite(INVITE_MENU));
    }
    // Every till answers its last question at once: 50 + 2 credited - 20 paid.
    for (const auto& caisse : caisses) {
        caisse->taper("9\n1\n20\n");
    }
    std::string attendu;
    for (int n = 1; n <= CAISSES; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(caisses[static_cast<std::size_t>(n - 1)]->finir(""), 0);
        EXPECT_EQ(e2e::lireFichier(erreurs + "/" + std::to_string(n)).value_or("?"), "");
        attendu += std::to_string(n) + " 32.00 0\n";
    }
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second, attendu);
}

}  // namespace

// A card state that its owner made unreadable during the session (the column's type changed, an
// odd value): the quit keeps the state read at the start, says so, and saves the kitty.
TEST(SessionsServeur, EtatDeCarteIllisibleALaSortie) {
    BOUTIQUE_SUR_SERVEUR(boutique, "illisible", MAGASIN);
    const struct {
        const char* nom;
        const char* changement;
    } cas[] = {
        {"pas un nombre", "UPDATE boutique.clients SET etat = 'x' WHERE numero = 1"},
        {"hors des entiers", "UPDATE boutique.clients SET etat = '99999999999' WHERE numero = 1"},
        {"aucune valeur", "UPDATE boutique.clients SET etat = NULL WHERE numero = 1"},
    };
    base_essai::sql(boutique.connexion.get(),
                    "ALTER TABLE boutique.clients ALTER COLUMN etat TYPE text,"
                    " ALTER COLUMN etat DROP NOT NULL");
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        base_essai::sql(boutique.connexion.get(),
                        "UPDATE boutique.clients SET etat = '0', cagnotte = '50.00'"
                        " WHERE numero = 1");
        const std::string erreur = e2e::dossierTemporaire() + "/erreur";
        essai::RunEnAttente run(boutique.poste(), erreur, {e2e::programmeBoutique()});
        run.taper("2\n1\n0\n100\n100\n3\n101\n2\n");
        ASSERT_TRUE(run.attendreInvite(INVITE_MENU));
        base_essai::sql(boutique.connexion.get(), c.changement);
        EXPECT_EQ(run.finir("9\n0\n"), 0);
        EXPECT_TRUE(run.sortie().ends_with("Au revoir !\n")) << run.sortie();
        EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"),
                  "L'état de la carte du client 1 n'a pas pu être relu : celui du début de la "
                  "session est gardé.\n");
        EXPECT_EQ(base_essai::valeur(boutique.connexion.get(),
                                     "SELECT cagnotte FROM boutique.clients WHERE numero = 1"),
                  "52.00");
    }
}
