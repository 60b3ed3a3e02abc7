// The connection to a real server: the settings it adds to the string, statements that only
// take values apart from their text, notices kept off the screen, and each failure on one line.
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e/execution.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/relais.hpp"

namespace {

// Checks the connection layer against the test server that serveur_essai provides, using two
// functions that open connections and one that runs statements. Each test first asserts that the
// server's directory is not empty, then connects through connecterServeur with a string of its own
// or through serveur_essai::connecterCaisse. Settings are read back from the live connection by
// optionsDe, so the tests see what libpq holds and not what the string said. Statements go through
// executer, and messageDuServeur turns a failed result into the text compared here.
std::map<std::string, std::string> optionsDe(PGconn* connexion) {
    std::map<std::string, std::string> options;
    PQconninfoOption* toutes = PQconninfo(connexion);
    // libpq ends the array with an entry whose keyword is null. An option without a value has a
    // null val, which a std::string can't be built from, so it is left out of the map.
    for (PQconninfoOption* o = toutes; o->keyword != nullptr; ++o) {
        if (o->val != nullptr) {
            options[o->keyword] = o->val;
        }
    }
    // The map holds its own copies of the strings, so the array can go before the return.
    PQconninfoFree(toutes);
    return options;
}

TEST(Connexion, AjouteSesReglagesSansChangerLaChaine) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    struct Cas {
        const char* nom;
        std::string chaine;
        std::map<std::string, std::string> attendues;
    };
    // `attendues` lists just the options to check, not the whole set. The second case shows who
    // wins: keepalives_idle=30 in the string replaces the program's 10, while keepalives_count,
    // which the string leaves out, is still 3.
    const Cas cas[] = {
        {"les réglages du programme",
         serveur_essai::chaineCaisse(dossier),
         {{"keepalives", "1"},
          {"keepalives_idle", "10"},
          {"keepalives_interval", "5"},
          {"keepalives_count", "3"},
          {"tcp_user_timeout", "25000"},
          {"connect_timeout", "10"},
          {"dbname", "vide"},
          {"user", "caisse"}}},
        {"ceux que la chaîne donne",
         serveur_essai::chaineCaisse(dossier) + " keepalives_idle=30 connect_timeout=2",
         {{"keepalives_idle", "30"}, {"connect_timeout", "2"}, {"keepalives_count", "3"}}},
        {"une URI",
         "postgresql://caisse@/vide?host=" + dossier + "&application_name=caisse2",
         {{"application_name", "caisse2"}, {"dbname", "vide"}, {"keepalives", "1"}}},
    };
    for (const Cas& c : cas) {
        std::string message;
        const ConnexionServeur connexion = connecterServeur(c.chaine, message);
        ASSERT_NE(connexion, nullptr) << c.nom << " : " << message;
        EXPECT_EQ(message, "") << c.nom;
        const auto options = optionsDe(connexion.get());
        for (const auto& [cle, valeur] : c.attendues) {
            // A missing option compares as "<absente>", so it fails with a readable line where
            // at() would throw.
            EXPECT_EQ(options.count(cle) ? options.at(cle) : "<absente>", valeur)
                << c.nom << " : " << cle;
        }
        EXPECT_EQ(nomDuServeur(connexion.get()), dossier + " (base vide)") << c.nom;
    }
}

// What a statement is given apart from its text stays a value, quotes and all.
TEST(Connexion, LesValeursNeSontJamaisDuSql) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur connexion = serveur_essai::connecterCaisse(dossier);
    ASSERT_NE(connexion, nullptr);
    const char* piege = "x'); DROP DATABASE vide; --";
    const ResultatServeur r = executer(
        connexion.get(), "SELECT $1::text, $2::text IS NULL, $3::int + 1", {piege, nullptr, "41"});
    ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK)
        << messageDuServeur(connexion.get(), r.get());
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), piege);
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 1), "t");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 2), "42");

    const ResultatServeur faux = executer(connexion.get(), "SELECT $1::int", {"quarante"});
    EXPECT_EQ(PQresultStatus(faux.get()), PGRES_FATAL_ERROR);
    EXPECT_EQ(messageDuServeur(connexion.get(), faux.get()),
              "ERROR: invalid input syntax for type integer: \"quarante\"; CONTEXT: unnamed portal "
              "parameter $1 = '...'");
}

// A server's notices and warnings never reach standard error (nor standard output).
TEST(Connexion, LesAvisNeSAffichentPas) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const ConnexionServeur connexion = serveur_essai::connecterCaisse(dossier);
    ASSERT_NE(connexion, nullptr);
    const std::string capture = e2e::dossierTemporaire() + "/erreur";
    const int fichier = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fichier, 0);
    // The swap is made on descriptor 2 itself, so it also catches what libpq writes through C's
    // stderr. It is undone before the checks below, so their outcome can't leave the test
    // program's standard error redirected.
    const int ancienne = ::dup(2);
    ::dup2(fichier, 2);
    const ResultatServeur r =
        executer(connexion.get(),
                 "DO $$BEGIN RAISE NOTICE 'un avis'; RAISE WARNING 'un avertissement'; END$$");
    ::dup2(ancienne, 2);
    ::close(ancienne);
    ::close(fichier);
    // Without this, an empty capture could just mean that the block never ran.
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_COMMAND_OK);
    EXPECT_EQ(e2e::lireFichier(capture), "");
}

// Each failure is one line that names the server and gives libpq's words.
// libpq's messages as it writes them: a sentence per line, a long one wrapped on an indented
// line that goes on in lower case.
TEST(Connexion, LesPhrasesDeLibpqSeparees) {
    const struct {
        const char* message;
        const char* ligne;
    } cas[] = {
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated "
         "abnormally\n\tbefore or while processing the request.\n",
         "server closed the connection unexpectedly; This probably means the server terminated "
         "abnormally before or while processing the request."},
        {"FATAL:  password authentication failed for user \"x\"\npassword retrieved from file "
         "\"p\"\n",
         "FATAL: password authentication failed for user \"x\"; password retrieved from file "
         "\"p\""},
        {"ERROR:  permission denied for schema boutique\nLINE 1: SELECT 1\n         ^\n",
         "ERROR: permission denied for schema boutique; LINE 1: SELECT 1 ^"},
        {"\n  une phrase  seule \r\n", "une phrase seule"},
        {"", ""},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(surUneLigne(c.message), c.ligne) << c.message;
    }
    EXPECT_EQ(surUneLigne(nullptr), "");
}

// Each failure is one line that names the server and gives libpq's words.
TEST(Connexion, ChaqueEchecSurUneLigne) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    // An empty directory serves twice: as a host with no socket in it, and as the place of a
    // password file that doesn't exist.
    const std::string vide = e2e::dossierTemporaire();
    const std::string passfile = serveur_essai::fichierMotDePasseFaux();
    struct Cas {
        const char* nom;
        std::string chaine;
        std::string attendu;
    };
    const Cas cas[] = {
        {"injoignable", "host=" + vide + " dbname=vide",
         serveur_essai::connexionImpossible(vide, serveur_essai::SANS_SERVEUR)},
        {"mot de passe refusé", serveur_essai::chaineRefusee(dossier, passfile),
         serveur_essai::connexionImpossible(dossier, serveur_essai::motDePasseRefuse(passfile))},
        {"aucun mot de passe",
         "host=" + dossier + " dbname=vide user=refuse passfile=" + vide + "/absent",
         serveur_essai::connexionImpossible(dossier, "fe_sendauth: no password supplied")},
        {"base absente", "host=" + dossier + " dbname=absente user=caisse",
         "Connexion impossible au serveur " + dossier +
             " (base absente) : " + serveur_essai::echecSurLaSocket(dossier) +
             "FATAL: database \"absente\" does not exist"},
    };
    for (const Cas& c : cas) {
        std::string message;
        const ConnexionServeur connexion = connecterServeur(c.chaine, message);
        // Not fatal, so the message is still compared and the remaining cases still run.
        EXPECT_EQ(connexion, nullptr) << c.nom;
        EXPECT_EQ(message, c.attendu) << c.nom;
    }
}

// The bound of every exchange: the string's tcp_user_timeout when it is longer than the lock
// wait and its margin, the program's own when the string sets none or 0. The server's start
// comes with the first exchange.
TEST(Connexion, BorneDesEchanges) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const struct {
        const char* reglage;
        int attendue;
    } cas[] = {
        {"", DELAI_SANS_ACCUSE_MS},         {" tcp_user_timeout=0", DELAI_SANS_ACCUSE_MS},
        {" tcp_user_timeout=1", 10000},     {" tcp_user_timeout=9999", 10000},
        {" tcp_user_timeout=40000", 40000},
    };
    for (const auto& c : cas) {
        std::string message;
        const ConnexionServeur connexion =
            connecterServeur(serveur_essai::chaineCaisse(dossier) + c.reglage, message);
        ASSERT_NE(connexion, nullptr) << message;
        EXPECT_EQ(delaiDeReponseMs(connexion.get()), c.attendue) << c.reglage;
        EXPECT_TRUE(demarrageDuServeur(connexion.get()).empty());
        executer(connexion.get(), "SELECT 1");
        EXPECT_FALSE(demarrageDuServeur(connexion.get()).empty());
    }
}

// A row of COPY's text format: what would end a field or a row, or start an escape, is escaped.
TEST(Connexion, LigneDeCopie) {
    const struct {
        std::initializer_list<std::string_view> champs;
        std::string attendue;
    } cas[] = {
        {{"sdwurq", "3"}, "sdwurq\t3\n"},
        {{"", "0"}, "\t0\n"},
        {{"a\\b", "1"}, "a\\\\b\t1\n"},
        {{"a\tb\nc\rd", "2"}, "a\\tb\\nc\\rd\t2\n"},
        {{"\\."}, "\\\\.\n"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(ligneDeCopie(c.champs), c.attendue) << c.attendue;
    }
}

// A COPY's data reach the table as they were, whatever bytes they hold.
TEST(Connexion, CopieDesDonnees) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    std::string message;
    const ConnexionServeur connexion =
        connecterServeur(serveur_essai::chaineCaisse(dossier), message);
    ASSERT_NE(connexion, nullptr) << message;
    const ResultatServeur table = executer(
        connexion.get(), "CREATE TEMPORARY TABLE copie (texte text NOT NULL, nombre int NOT NULL)");
    ASSERT_EQ(PQresultStatus(table.get()), PGRES_COMMAND_OK);
    const std::string texte = "a\\b\tc\nd\re\\.f";
    const ResultatServeur copie = copier(connexion.get(), "COPY copie (texte, nombre) FROM STDIN",
                                         ligneDeCopie({texte, "7"}));
    ASSERT_EQ(PQresultStatus(copie.get()), PGRES_COMMAND_OK)
        << messageDuServeur(connexion.get(), copie.get());
    const ResultatServeur lu = executer(connexion.get(), "SELECT texte, nombre FROM copie");
    ASSERT_EQ(PQntuples(lu.get()), 1);
    EXPECT_EQ(PQgetvalue(lu.get(), 0, 0), texte);
    EXPECT_STREQ(PQgetvalue(lu.get(), 0, 1), "7");
    // Refused data: the server's error, and the connection goes on.
    const ResultatServeur refusee =
        copier(connexion.get(), "COPY copie (texte, nombre) FROM STDIN", ligneDeCopie({"x", "y"}));
    EXPECT_EQ(PQresultStatus(refusee.get()), PGRES_FATAL_ERROR);
    EXPECT_STREQ(PQresultErrorField(refusee.get(), PG_DIAG_SQLSTATE), "22P02");
    const ResultatServeur encore = executer(connexion.get(), "SELECT count(*) FROM copie");
    EXPECT_STREQ(PQgetvalue(encore.get(), 0, 0), "1");
}

// What a result says, for the tables of the tests below: its value, or its status and SQLSTATE,
// or that no answer came.
std::string issue(const ResultatServeur& r) {
    if (r == nullptr) {
        return "sans réponse";
    }
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
        return PQgetvalue(r.get(), 0, 0);
    }
    const char* code = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    return std::string(PQresStatus(PQresultStatus(r.get()))) + (code != nullptr ? " " : "") +
           (code != nullptr ? code : "");
}

std::vector<std::string> issues(const std::vector<ResultatServeur>& resultats) {
    std::vector<std::string> textes;
    for (const ResultatServeur& r : resultats) {
        textes.push_back(issue(r));
    }
    return textes;
}

// Statements run together cost one round trip, the connection's own process and its server's
// start asked with the first: each gets its own result, those after one that failed are skipped,
// a transaction that a failure left open stays so, aborted, and a statement after the end of the
// connection has no answer.
TEST(Connexion, EnsembleEnUnEchange) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    essai::Relais relais(dossier);
    ASSERT_FALSE(relais.dossier().empty());
    std::string message;
    const ConnexionServeur connexion =
        connecterServeur(serveur_essai::chaineCaisse(relais.dossier()), message);
    ASSERT_NE(connexion, nullptr) << message;
    PGconn* c = connexion.get();
    struct Cas {
        const char* nom;
        std::vector<Requete> requetes;
        std::vector<std::string> attendues;
        PGTransactionStatusType apres;
    };
    const Cas cas[] = {
        {"trois requêtes",
         {{"SELECT 1", {}},
          {"SELECT $1::text || $2::text", {"a'", "b"}},
          {"SELECT $1::int IS NULL", {std::nullopt}}},
         {"1", "a'b", "t"},
         PQTRANS_IDLE},
        {"une qui échoue",
         {{"SELECT 1", {}}, {"SELECT 1 / 0", {}}, {"SELECT 3", {}}},
         {"1", "PGRES_FATAL_ERROR 22012", "PGRES_PIPELINE_ABORTED"},
         PQTRANS_IDLE},
        {"une transaction et ce qu'on demande avant le COMMIT",
         {{"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}},
          {"SELECT 2", {}},
          {"COMMIT", {}, true}},
         {"PGRES_COMMAND_OK", "2", "PGRES_COMMAND_OK"},
         PQTRANS_IDLE},
        {"une transaction restée ouverte par l'échec",
         {{"BEGIN", {}}, {"SELECT 1 / 0", {}}, {"COMMIT", {}}},
         {"PGRES_COMMAND_OK", "PGRES_FATAL_ERROR 22012", "PGRES_PIPELINE_ABORTED"},
         PQTRANS_INERROR},
        {"l'annulation qui la ferme", {{"ROLLBACK", {}}}, {"PGRES_COMMAND_OK"}, PQTRANS_IDLE},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        relais.remettreEchanges();
        const long avant = echangesFaits();
        EXPECT_EQ(issues(executerEnsemble(c, k.requetes)), k.attendues);
        EXPECT_EQ(relais.echanges(), 1);
        EXPECT_EQ(echangesFaits(), avant + 1);
        EXPECT_EQ(PQtransactionStatus(c), k.apres);
        if (&k == cas) {
            EXPECT_FALSE(demarrageDuServeur(c).empty());
            EXPECT_EQ(processusDe(c).pid, std::to_string(PQbackendPID(c)));
        }
    }
    // The server ends the connection's process in the middle: the statement after it is not
    // run (skipped, or without an answer), and the connection is lost.
    const std::vector<ResultatServeur> coupee =
        executerEnsemble(c, {{"SELECT 1", {}},
                             {"SELECT pg_terminate_backend(pg_backend_pid())", {}},
                             {"SELECT 3", {}}});
    EXPECT_EQ(issue(coupee[1]), "PGRES_FATAL_ERROR 57P01");
    EXPECT_NE(issue(coupee[2]), "3");
    EXPECT_EQ(PQstatus(c), CONNECTION_BAD);
    EXPECT_EQ(issues(executerEnsemble(c, {{"SELECT 1", {}}})),
              std::vector<std::string>{"sans réponse"});
}

// A server that does not let the connection read its own process: the statements of the first
// exchange go alone after it, and the process stays unknown.
TEST(Connexion, ProcessusTuParLeServeur) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string base = base_essai::nomUnique("sans_activite");
    const std::string chaine = base_essai::creerBase(dossier, base, base);
    ASSERT_FALSE(chaine.empty());
    {
        const ConnexionServeur essai = base_essai::connecter(base_essai::chaine(dossier, base));
        ASSERT_NE(essai, nullptr);
        base_essai::sql(essai.get(), "REVOKE SELECT ON pg_catalog.pg_stat_activity FROM PUBLIC");
    }
    const ConnexionServeur connexion = base_essai::connecter(chaine);
    ASSERT_NE(connexion, nullptr);
    EXPECT_EQ(issues(executerEnsemble(
                  connexion.get(),
                  {{"BEGIN ISOLATION LEVEL SERIALIZABLE", {}}, {"SELECT 7", {}}, {"COMMIT", {}}})),
              (std::vector<std::string>{"PGRES_COMMAND_OK", "7", "PGRES_COMMAND_OK"}));
    EXPECT_EQ(PQtransactionStatus(connexion.get()), PQTRANS_IDLE);
    EXPECT_EQ(processusDe(connexion.get()).pid, "");
    EXPECT_EQ(issue(executer(connexion.get(), "SELECT 8")), "8");
}

}  // namespace
