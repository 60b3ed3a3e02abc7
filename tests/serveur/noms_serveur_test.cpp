// The names the server shows: each run's connections by their program, kind and machine
// (application_name), a connection string's own name kept, and the line of a session kept out by
// whoever holds the shop's lock, a till's own account included, which names that holder.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/nom_application.hpp"
#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/processus.hpp"

namespace {

using sur_serveur::BoutiqueSurServeur;
using sur_serveur::Magasin;

const Magasin MAGASIN{{{101, 1.5, 2, 10}}, {{1, 50, 0}, {2, 20, 0}}};

const std::string INVITE_NUMERO = "Veuillez saisir votre numéro de client : ";
const std::string OCCUPE = "Une autre session utilise déjà donnee/ ; réessayez plus tard.";

#define BOUTIQUE_SUR_SERVEUR(nom, prefixe, magasin)           \
    const std::string dossier_ = serveur_essai::dossier();    \
    ASSERT_FALSE(dossier_.empty());                           \
    const BoutiqueSurServeur nom(dossier_, prefixe, magasin); \
    ASSERT_TRUE(nom.prete())

// The name that this machine gives a connection of `sorte`.
std::string nomIci(const char* sorte) {
    char hote[256] = {};
    EXPECT_EQ(::gethostname(hote, sizeof hote - 1), 0);
    return nomDApplication(sorte, hote);
}

// The application_name of every other connection to the database of `connexion`.
std::string nomsDesAutres(PGconn* connexion) {
    return base_essai::valeur(connexion,
                              "SELECT coalesce(string_agg(application_name, ' | ' ORDER BY pid), "
                              "'<aucune>') FROM pg_stat_activity WHERE datname = "
                              "current_database() AND pid <> pg_backend_pid()");
}

// A login of the till's group, made for this test's shop.
std::string roleDeCaisse(const BoutiqueSurServeur& boutique, const std::string& prefixe) {
    const std::string role = prefixe + "_" + boutique.base;
    base_essai::sql(boutique.connexion.get(),
                    "CREATE ROLE " + role + " LOGIN IN ROLE " + ROLE_CAISSE);
    return role;
}

std::string chaineDe(const BoutiqueSurServeur& boutique, const std::string& role) {
    return base_essai::chaine(boutique.dossier, boutique.base, role);
}

// A session of each kind, and boutique-init, shows the server its program, its kind and this
// machine's short name, while it waits at its first prompt; a connection string that names
// itself keeps its own name.
TEST(NomsServeur, ChaqueConnexionSeNomme) {
    BOUTIQUE_SUR_SERVEUR(boutique, "noms", MAGASIN);
    // boutique-init asks a new shop's password connected to a database that holds none.
    const std::string vide = base_essai::nomUnique("vide");
    const std::string chaineVide = base_essai::creerBase(boutique.dossier, vide);
    ASSERT_FALSE(chaineVide.empty());
    const ConnexionServeur connexionVide = base_essai::connecter(chaineVide);
    ASSERT_NE(connexionVide, nullptr);
    struct Cas {
        const char* nom;
        std::string programme;
        std::string chaine;
        std::string entree;
        std::string invite;
        PGconn* base;
        std::string attendu;
    };
    const Cas cas[] = {
        {"une caisse", e2e::programmeBoutique(), boutique.chaine, "2\n", INVITE_NUMERO,
         boutique.connexion.get(), nomIci("boutique caisse")},
        {"le bureau", e2e::programmeBoutique(), boutique.chaine, "1\n",
         "Entrer le mot de passe responsable : ", boutique.connexion.get(),
         nomIci("boutique bureau")},
        {"boutique-init", init::programme(), chaineVide, "",
         "Nouveau mot de passe responsable (1 à 20 caractères, sans espace) : ",
         connexionVide.get(), nomIci("boutique-init")},
        {"une chaîne qui se nomme", e2e::programmeBoutique(),
         boutique.chaine + " application_name=x", "2\n", INVITE_NUMERO, boutique.connexion.get(),
         "x"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string poste = e2e::dossierTemporaire();
        e2e::preparerDonnees(poste, {{"serveur.conf", c.chaine + "\n"}});
        essai::RunEnAttente run(poste, e2e::dossierTemporaire() + "/erreur", {c.programme});
        run.taper(c.entree);
        ASSERT_TRUE(run.attendreInvite(c.invite)) << run.sortie();
        EXPECT_EQ(nomsDesAutres(c.base), c.attendu);
    }
}

// A till's own account that takes the shop's lock exclusively (psql, say) keeps every session
// out: once the files' budget has gone by, the session's line names it, as a till's role (which
// may not read other roles' queries) still sees it; one that only awaits the lock while a
// session holds it keeps new sessions out all the same, and is named as awaiting it.
TEST(NomsServeur, UneCaisseTenueDehorsNommeQuiTientLaBoutique) {
    BOUTIQUE_SUR_SERVEUR(boutique, "dehors", MAGASIN);
    const std::string tenant = roleDeCaisse(boutique, "tenant");
    const std::string poste = boutique.poste(chaineDe(boutique, roleDeCaisse(boutique, "poste")));
    const ConnexionServeur psql =
        base_essai::connecter(chaineDe(boutique, tenant) + " application_name=psql");
    ASSERT_NE(psql, nullptr);
    const std::string processus = base_essai::valeur(psql.get(), "SELECT pg_backend_pid()");
    const std::string cle = std::to_string(CLE_BOUTIQUE) + ", " + std::to_string(OBJET_BOUTIQUE);
    {
        SCOPED_TRACE("le verrou tenu");
        base_essai::sql(psql.get(), "SELECT pg_advisory_lock(" + cle + ")");
        const sur_serveur::Run run = sur_serveur::lancerDans(poste, "2\n1\n0\n1\n1\n9\n");
        EXPECT_EQ(run.sortie, e2e::CHOIX_INTERFACE + e2e::CHOISI_CLIENT);
        EXPECT_EQ(run.erreur, OCCUPE + " La boutique est retenue par « psql » (rôle " + tenant +
                                  ", processus " + processus + ").\n");
        EXPECT_EQ(run.statut, 1);
        base_essai::sql(psql.get(), "SELECT pg_advisory_unlock(" + cle + ")");
    }
    {
        SCOPED_TRACE("le verrou attendu");
        const std::string erreur = e2e::dossierTemporaire() + "/erreur";
        essai::RunEnAttente ouverte(poste, erreur, {e2e::programmeBoutique()});
        ouverte.taper("2\n");
        ASSERT_TRUE(ouverte.attendreInvite(INVITE_NUMERO));
        // Waits behind the open session's shared hold.
        ASSERT_EQ(PQsendQuery(psql.get(), ("SELECT pg_advisory_lock(" + cle + ")").c_str()), 1);
        bool enAttente = false;
        for (int i = 0; i < 500 && !enAttente; ++i) {
            enAttente = base_essai::valeur(boutique.connexion.get(),
                                           "SELECT count(*) FROM pg_locks WHERE NOT granted AND "
                                           "locktype = 'advisory' AND pid = " +
                                               processus) != "0";
            ::usleep(10000);
        }
        ASSERT_TRUE(enAttente);
        const sur_serveur::Run run = sur_serveur::lancerDans(poste, "2\n1\n0\n1\n1\n9\n");
        EXPECT_EQ(run.erreur, OCCUPE + " La boutique est retenue par « psql » (rôle " + tenant +
                                  ", processus " + processus + ", en attente).\n");
        EXPECT_EQ(run.statut, 1);
        // The open session goes: the lock is the waiting connection's.
        EXPECT_EQ(ouverte.finir("1\n0\n100\n100\n9\n0\n"), 0);
        EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), "");
        PGresult* pris = PQgetResult(psql.get());
        EXPECT_EQ(PQresultStatus(pris), PGRES_TUPLES_OK);
        PQclear(pris);
        while (PGresult* reste = PQgetResult(psql.get())) {
            PQclear(reste);
        }
    }
}

}  // namespace
