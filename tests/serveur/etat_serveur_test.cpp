// boutique-init --etat on a server folder: the report as a till's login and as the office's,
// with the sessions open on the shop, of a database that no till could use, of a connection
// that keeps the shop, and of TLS; each run checked to leave the server's shop and donnee/ as
// they were.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/schema_serveur.hpp"
#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"

namespace {

using base_essai::sql;
using base_essai::valeur;

const sur_serveur::Magasin MAGASIN{{{12, 1.5, 2, 3.99}, {30, 10, 0, 1}},
                                   {{7, 12.5, 0}, {15, 0, 1}}};

// Everything the database of `connexion` holds of a shop, rows of every table of the schema
// boutique included, in one text: two of them differ when anything was written there.
std::string contenu(PGconn* connexion) {
    std::string tout = valeur(connexion,
                              "SELECT string_agg(nspname, ',' ORDER BY nspname) FROM "
                              "pg_namespace WHERE nspname NOT LIKE 'pg_%'");
    const ResultatServeur tables = sql(connexion,
                                       "SELECT relname FROM pg_class c JOIN pg_namespace n ON "
                                       "n.oid = c.relnamespace WHERE n.nspname = 'boutique' AND "
                                       "c.relkind = 'r' ORDER BY relname");
    for (int i = 0; i < PQntuples(tables.get()); ++i) {
        const std::string table = PQgetvalue(tables.get(), i, 0);
        tout += "\n" + table + " : " +
                valeur(connexion,
                       "SELECT coalesce(string_agg(t::text, ';' ORDER BY t::text), '') "
                       "FROM boutique." +
                           table + " t");
    }
    return tout;
}

// The report of the folder `travail` (see init::etat) compared with `attendu`, its status,
// nothing on standard error, and nothing changed on the server (as `connexion` reads it) nor in
// donnee/.
void verifierEtat(const std::string& travail, PGconn* connexion, const std::string& attendu,
                  int statut) {
    const std::string avant = contenu(connexion);
    const std::string dossier = e2e::empreinte(travail);
    const e2e::Execution r = init::etat(travail);
    EXPECT_EQ(r.sortie, attendu);
    EXPECT_EQ(r.erreur, "");
    EXPECT_EQ(r.melange, attendu);
    EXPECT_EQ(r.statut, statut);
    EXPECT_EQ(contenu(connexion), avant) << "le serveur a changé";
    EXPECT_EQ(e2e::empreinte(travail), dossier) << "donnee/ a changé";
}

// The lines of a shop of this program's schema, in use, after the connection's.
std::string boutiqueCourante(const std::string& sorte) {
    return "schéma : " + std::to_string(VERSION_SCHEMA) +
           "\n"
           "schéma de ce programme : oui\n"
           "ramenée dans des fichiers : non\n"
           "sorte du rôle : " +
           sorte + "\n";
}

const std::string SANS_SESSION =
    "bureau : libre\n"
    "clients servis : aucun\n"
    "boutique retenue : non\n"
    "sauvegardes en attente : aucune\n";
const std::string OUVRABLE = "verdict : Une session de caisse peut s'ouvrir ici.\n";

// The lines of the connection to `base` through the socket of `dossier`, as `role`.
std::string connexion(const std::string& dossier, const std::string& base,
                      const std::string& role) {
    return "magasin : serveur\n"
           "serveur : " +
           dossier + " (base " + base +
           ")\n"
           "rôle : " +
           role +
           "\n"
           "TLS : non\n"
           "certificat : aucun (sans TLS)\n";
}

// A till's login and the office's see the shop as theirs; the sessions open on it are named as
// the server shows them, the shop's shared lock that every session holds keeps nobody out.
TEST(EtatServeur, UneCaisseEtUnBureauEtLeursSessions) {
    const std::string socket = serveur_essai::dossier();
    sur_serveur::BoutiqueSurServeur boutique(socket, "etat", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    PGconn* c = boutique.connexion.get();
    const std::string caisse = base_essai::nomUnique("caisse");
    const std::string bureau = base_essai::nomUnique("bureau");
    sql(c, "CREATE ROLE " + caisse + " LOGIN IN ROLE " + ROLE_CAISSE);
    sql(c, "CREATE ROLE " + bureau + " LOGIN IN ROLE " + ROLE_RESPONSABLE);
    for (const auto& [role, sorte] : {std::pair{caisse, "caisse"}, std::pair{bureau, "bureau"}}) {
        SCOPED_TRACE(role);
        const std::string poste = boutique.poste(base_essai::chaine(socket, boutique.base, role));
        verifierEtat(poste, c,
                     connexion(socket, boutique.base, role) + boutiqueCourante(sorte) +
                         SANS_SESSION + OUVRABLE,
                     0);
    }

    // Another machine's sessions: the office, two clients, the shop's shared lock.
    const ConnexionServeur autre = base_essai::connecter(boutique.chaine);
    ASSERT_NE(autre, nullptr);
    sql(autre.get(), "SET application_name = 'poste essai'");
    sql(autre.get(), "SELECT pg_advisory_lock_shared(" + std::to_string(CLE_BOUTIQUE) + ", " +
                         std::to_string(OBJET_BOUTIQUE) + "), pg_advisory_lock(" +
                         std::to_string(CLE_BOUTIQUE) + ", " + std::to_string(OBJET_RESPONSABLE) +
                         "), pg_advisory_lock(" + std::to_string(CLE_CLIENT) +
                         ", 15), pg_advisory_lock(" + std::to_string(CLE_CLIENT) + ", 7)");
    const std::string qui =
        "« poste essai » (rôle essai, processus " + std::to_string(PQbackendPID(autre.get())) + ")";
    const std::string poste = boutique.poste(base_essai::chaine(socket, boutique.base, caisse));
    verifierEtat(poste, c,
                 connexion(socket, boutique.base, caisse) + boutiqueCourante("caisse") +
                     "bureau : ouvert par " + qui +
                     "\n"
                     "clients servis : 7 15\n"
                     "client 7 : " +
                     qui +
                     "\n"
                     "client 15 : " +
                     qui +
                     "\n"
                     "boutique retenue : non\n"
                     "sauvegardes en attente : aucune\n" +
                     OUVRABLE,
                 0);
    // Their locks are still theirs.
    EXPECT_EQ(valeur(c,
                     "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted "
                     "AND pid = " +
                         std::to_string(PQbackendPID(autre.get()))),
              "4");
}

// The saves kept on the folder are listed, the oldest first, with their client and age; the
// report sends none of them.
TEST(EtatServeur, LesSauvegardesGardeesListees) {
    const std::string socket = serveur_essai::dossier();
    sur_serveur::BoutiqueSurServeur boutique(socket, "gardees", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    PGconn* c = boutique.connexion.get();
    const std::string poste = boutique.poste();
    const std::string identite = valeur(c, "SELECT identite FROM boutique.etat");
    std::filesystem::create_directories(poste + "/donnee/en-attente");
    const auto maintenant = static_cast<long long>(std::time(nullptr));
    for (const auto& [jeton, client, age] :
         {std::tuple{"g1", 2, 2LL * 3600 + 5}, std::tuple{"g2", 1, 3LL * 86400 + 9}}) {
        e2e::ecrireFichier(poste + "/donnee/en-attente/" + jeton,
                           std::string("sauvegarde gardée 1\njeton=") + jeton +
                               "\nidentite=" + identite + "\nclient=" + std::to_string(client) +
                               "\nlu=50\nfin=32\ncredits=2\ndeduction=20\nmoment=" +
                               std::to_string(maintenant - age) + "\n");
    }
    verifierEtat(poste, c,
                 connexion(socket, boutique.base, "essai") + boutiqueCourante("bureau") +
                     "bureau : libre\n"
                     "clients servis : aucun\n"
                     "boutique retenue : non\n"
                     "sauvegardes en attente : 2\n"
                     "sauvegarde en attente 1 : client 1, gardée depuis 3 j\n"
                     "sauvegarde en attente 2 : client 2, gardée depuis 2 h\n" +
                     OUVRABLE,
                 0);
}

// Each database that a till could not use ends the report with the line a session would say,
// and the status 1.
TEST(EtatServeur, UneBaseOuAucuneCaisseNePeutSOuvrir) {
    const std::string socket = serveur_essai::dossier();
    struct Cas {
        const char* nom;
        const char* sql;     // what is done to the shop first (empty: no shop at all)
        bool sansDroit;      // the post's login has no right on the shop
        std::string lignes;  // the report's lines after the connection's, verdict excepted
        std::string verdict;
    };
    const std::string plusRecent = std::to_string(VERSION_SCHEMA + 1);
    const std::string plusAncien = std::to_string(VERSION_SCHEMA - 1);
    const Cas cas[] = {
        {"aucune boutique", "", false, "schéma : aucun (aucune boutique)\n" + SANS_SESSION,
         " ne tient aucune boutique : lancez boutique-init pour l'y préparer."},
        {"ramenée dans des fichiers", "UPDATE boutique.etat SET demenagee = true", false,
         "schéma : " + std::to_string(VERSION_SCHEMA) +
             "\nschéma de ce programme : oui\nramenée dans des fichiers : oui\n"
             "sorte du rôle : bureau\n" +
             SANS_SESSION,
         " a été ramenée dans les fichiers d'un autre dossier (boutique-init --fichiers) : ce "
         "dossier n'a plus de boutique tant qu'il n'en rejoint pas une (boutique-init "
         "--rejoindre 'CHAÎNE')."},
        {"un schéma plus récent", "UPDATE boutique.etat SET version = version + 1", false,
         "schéma : " + plusRecent + "\nschéma de ce programme : non (ce programme utilise le " +
             "schéma " + std::to_string(VERSION_SCHEMA) + ")\n" + SANS_SESSION,
         " a un schéma plus récent (version " + plusRecent + ") que ce programme (version " +
             std::to_string(VERSION_SCHEMA) + ") : installez le boutique qui la tient."},
        {"un schéma plus ancien", "UPDATE boutique.etat SET version = version - 1", false,
         "schéma : " + plusAncien + "\nschéma de ce programme : non (ce programme utilise le " +
             "schéma " + std::to_string(VERSION_SCHEMA) +
             ")\nramenée dans des fichiers : non\nsorte du rôle : bureau\n" + SANS_SESSION,
         " a un schéma plus ancien (version " + plusAncien + ") que ce programme (version " +
             std::to_string(VERSION_SCHEMA) + ") : lancez boutique-init pour la mettre à jour."},
        {"un rôle sans droit sur la boutique", "SELECT 1", true,
         "schéma : illisible pour ce rôle\nsorte du rôle : aucune (ni caisse ni bureau)\n" +
             SANS_SESSION,
         ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string base =
            base_essai::nomUnique("etat" + std::to_string(&c - static_cast<const Cas*>(cas)));
        std::string chaine = base_essai::creerBase(socket, base);
        const ConnexionServeur lien = base_essai::connecter(chaine);
        ASSERT_NE(lien, nullptr);
        if (*c.sql != '\0') {
            sur_serveur::installer(lien.get(), MAGASIN);
            sql(lien.get(), c.sql);
        }
        std::string role = "essai";
        if (c.sansDroit) {
            role = base_essai::nomUnique("sans_droit");
            sql(lien.get(), "CREATE ROLE " + role + " LOGIN");
            chaine = base_essai::chaine(socket, base, role);
        }
        const std::string serveur = socket + " (base " + base + ")";
        const std::string verdict =
            c.sansDroit ? "Le rôle " + role + " ne peut lire la boutique du serveur " + serveur +
                              " ni en caisse ni en bureau : donnez-lui boutique_caisse ou "
                              "boutique_responsable (GRANT boutique_caisse TO " +
                              role + ")."
            : *c.sql == '\0' ? "Le serveur " + serveur + c.verdict
                             : "La boutique du serveur " + serveur + c.verdict;
        const std::string travail = e2e::dossierTemporaire();
        e2e::preparerDonnees(travail, {{"serveur.conf", chaine + "\n"}});
        verifierEtat(travail, lien.get(),
                     connexion(socket, base, role) + c.lignes + "verdict : " + verdict + "\n", 1);
    }
}

// A folder whose connection string is refused, or whose server cannot be reached, says so on
// the verdict's line, the report stopping there.
TEST(EtatServeur, UneChaineRefuseeOuUnServeurInjoignable) {
    const std::string sansServeur = e2e::dossierTemporaire();
    struct Cas {
        std::string chaine;
        std::string verdict;
    };
    const Cas cas[] = {
        {"host=/tmp dbname=boutique password=secret",
         "donnee/serveur.conf contient un mot de passe : retirez-le, et mettez-le dans ~/.pgpass "
         "ou dans un fichier de service."},
        {"host=boutique.example.org dbname=boutique",
         "donnee/serveur.conf désigne un serveur hors de cette machine (boutique.example.org) "
         "sans vérifier son certificat : ajoutez sslmode=verify-full (ou verify-ca) à la chaîne, "
         "?sslmode=verify-full à une URI postgresql://."},
        {serveur_essai::chaineCaisse(sansServeur),
         serveur_essai::connexionImpossible(sansServeur, serveur_essai::SANS_SERVEUR)},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.chaine);
        const std::string travail = e2e::dossierTemporaire();
        e2e::preparerDonnees(travail, {{"serveur.conf", c.chaine + "\n"}});
        const std::string avant = e2e::empreinte(travail);
        const e2e::Execution r = init::etat(travail);
        const std::string attendu = "magasin : serveur\nverdict : " + c.verdict + "\n";
        EXPECT_EQ(r.sortie, attendu);
        EXPECT_EQ(r.melange, attendu);
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(e2e::empreinte(travail), avant);
    }
}

// A connection that holds the shop's lock exclusively keeps every session out: the report
// waits for it as a session would, then names it.
TEST(EtatServeur, UneConnexionExclusiveRetientLaBoutique) {
    const std::string socket = serveur_essai::dossier();
    sur_serveur::BoutiqueSurServeur boutique(socket, "retenue", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    const ConnexionServeur autre = base_essai::connecter(boutique.chaine);
    ASSERT_NE(autre, nullptr);
    sql(autre.get(), "SET application_name = 'psql'");
    sql(autre.get(), "SELECT pg_advisory_lock(" + std::to_string(CLE_BOUTIQUE) + ", " +
                         std::to_string(OBJET_BOUTIQUE) + ")");
    const std::string qui =
        "« psql » (rôle essai, processus " + std::to_string(PQbackendPID(autre.get())) + ")";
    const std::string serveur = socket + " (base " + boutique.base + ")";
    const auto debut = std::chrono::steady_clock::now();
    verifierEtat(boutique.poste(), boutique.connexion.get(),
                 connexion(socket, boutique.base, "essai") + boutiqueCourante("bureau") +
                     "bureau : libre\n"
                     "clients servis : aucun\n"
                     "boutique retenue : par " +
                     qui + "\nsauvegardes en attente : aucune\nverdict : La boutique du serveur " +
                     serveur + " est retenue par " + qui +
                     " : une session attendrait, puis s'arrêterait ; réessayez plus tard.\n",
                 1);
    EXPECT_GE(std::chrono::steady_clock::now() - debut, std::chrono::seconds(10))
        << "deux passages qui attendent chacun la connexion exclusive";
}

// Over TCP with TLS, on a server of the test's own whose certificate an authority of its own
// signed: whether libpq checks it, with the host's name or not, as the connection's sslmode says.
TEST(EtatServeur, TlsEtLaVerificationDuCertificat) {
    const base_essai::ServeurPropre serveur(true);
    ASSERT_FALSE(serveur.port.empty());
    // The socket's directory and its port, as base_essai::chaine puts them in a string.
    const std::string socket = serveur.dossier + " port=" + serveur.port;
    sur_serveur::BoutiqueSurServeur boutique(socket, "tls", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    // libpq checks the certificate against a root certificate that is there, whatever the
    // sslmode: only one that is missing leaves it unchecked.
    const std::string absente = e2e::dossierTemporaire() + "/absente.crt";
    struct Cas {
        const char* sslmode;
        std::string racine;
        const char* certificat;
    };
    const Cas cas[] = {
        {"verify-full", serveur.autorite, "vérifié, avec le nom de l'hôte (sslmode=verify-full)"},
        {"verify-ca", serveur.autorite, "vérifié, sans le nom de l'hôte (sslmode=verify-ca)"},
        {"require", serveur.autorite, "vérifié, sans le nom de l'hôte (sslmode=require)"},
        {"require", absente, "non vérifié (sslmode=require)"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.sslmode) + " " + c.racine);
        const std::string chaine = "host=localhost hostaddr=127.0.0.1 port=" + serveur.port +
                                   " dbname=" + boutique.base + " user=essai sslmode=" + c.sslmode +
                                   " sslrootcert=" + c.racine;
        const ConnexionServeur essai = base_essai::connecter(chaine);
        ASSERT_NE(essai, nullptr);
        const char* protocole = PQsslAttribute(essai.get(), "protocol");
        ASSERT_NE(protocole, nullptr);
        verifierEtat(boutique.poste(chaine), boutique.connexion.get(),
                     "magasin : serveur\n"
                     "serveur : localhost (base " +
                         boutique.base +
                         ")\n"
                         "rôle : essai\n"
                         "TLS : oui (" +
                         protocole + ")\ncertificat : " + c.certificat + "\n" +
                         boutiqueCourante("bureau") + SANS_SESSION + OUVRABLE,
                     0);
    }
}

}  // namespace
