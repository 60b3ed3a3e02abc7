// The tests' relay (support/relais.hpp) between libpq's connections and the test server: what it
// passes, freezes, cuts, delays, the COMMIT whose answer it loses, and what it counts.
#include "support/relais.hpp"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/core_logic/connexion_serveur.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/serveur_essai.hpp"

namespace {

using essai::Relais;
using namespace std::chrono_literals;

// A connection to `base` through `relais`, as essai.
ConnexionServeur parLeRelais(const Relais& relais, const std::string& base = "postgres") {
    return base_essai::connecter(base_essai::chaine(relais.dossier(), base));
}

ConnexionServeur directe(const std::string& base = "postgres") {
    return base_essai::connecter(base_essai::chaine(serveur_essai::dossier(), base));
}

// Whether the server answers `connexion`'s query sent already within `delai`.
bool repondDans(PGconn* connexion, std::chrono::milliseconds delai) {
    pollfd attente{PQsocket(connexion), POLLIN, 0};
    return ::poll(&attente, 1, static_cast<int>(delai.count())) > 0;
}

// Whether the server process `pid` is there, waiting at most `delai` for it to go when
// `partira`.
bool processusLa(const std::string& pid, bool partira = false,
                 std::chrono::milliseconds delai = 5s) {
    const ConnexionServeur c = directe();
    const auto fin = std::chrono::steady_clock::now() + delai;
    for (;;) {
        const bool la = base_essai::valeur(c.get(),
                                           "SELECT count(*) FROM pg_stat_activity WHERE "
                                           "pid = " +
                                               pid) == "1";
        if (!la || !partira || std::chrono::steady_clock::now() > fin) {
            return la;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// Statements pass either way; each one waited for is a round trip, statements sent together
// (a pipeline) are one, the start-up exchange and the connection's end none.
TEST(Relais, PasseEtCompteLesEchanges) {
    Relais relais(serveur_essai::dossier());
    ASSERT_FALSE(relais.dossier().empty());
    {
        const ConnexionServeur c = parLeRelais(relais);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(relais.connexions(), 1);
        EXPECT_EQ(relais.echanges(), 0);
        EXPECT_EQ(base_essai::valeur(c.get(), "SELECT 'passé'"), "passé");
        EXPECT_EQ(base_essai::valeur(c.get(), "SELECT 'encore'"), "encore");
        EXPECT_EQ(relais.echanges(), 2);
        relais.remettreEchanges();
        base_essai::sql(c.get(), "BEGIN");
        base_essai::sql(c.get(), "COMMIT");
        EXPECT_EQ(relais.echanges(), 2);
        EXPECT_EQ(relais.commits(), 1);

        relais.remettreEchanges();
        ASSERT_EQ(PQenterPipelineMode(c.get()), 1);
        for (const char* requete : {"SELECT 1", "SELECT 2", "SELECT 3"}) {
            ASSERT_EQ(PQsendQueryParams(c.get(), requete, 0, nullptr, nullptr, nullptr, nullptr, 0),
                      1);
        }
        ASSERT_EQ(PQpipelineSync(c.get()), 1);
        for (const char* attendu : {"1", "2", "3"}) {
            PGresult* r = PQgetResult(c.get());
            EXPECT_STREQ(PQgetvalue(r, 0, 0), attendu);
            PQclear(r);
            EXPECT_EQ(PQgetResult(c.get()), nullptr);  // the end of each statement's results
        }
        PGresult* synchro = PQgetResult(c.get());
        EXPECT_EQ(PQresultStatus(synchro), PGRES_PIPELINE_SYNC);
        PQclear(synchro);
        EXPECT_EQ(PQexitPipelineMode(c.get()), 1);
        EXPECT_EQ(relais.echanges(), 1);
    }
    const ConnexionServeur autre = parLeRelais(relais);
    EXPECT_EQ(relais.connexions(), 2);
    EXPECT_EQ(relais.echanges(), 1);
}

// A frozen connection gets nothing, its server process stays there, and a new connection passes
// (and may end that process); once the relay passes again, what was held passes on.
TEST(Relais, GelerRetientLesConnexionsOuvertes) {
    Relais relais(serveur_essai::dossier());
    ASSERT_FALSE(relais.dossier().empty());
    const ConnexionServeur gelee = parLeRelais(relais);
    ASSERT_NE(gelee, nullptr);
    const std::string pid = base_essai::valeur(gelee.get(), "SELECT pg_backend_pid()");
    relais.geler();
    ASSERT_EQ(PQsendQuery(gelee.get(), "SELECT 1"), 1);
    EXPECT_FALSE(repondDans(gelee.get(), 300ms));
    {
        const ConnexionServeur nouvelle = parLeRelais(relais);
        ASSERT_NE(nouvelle, nullptr);
        EXPECT_TRUE(processusLa(pid));
        EXPECT_EQ(base_essai::valeur(nouvelle.get(), "SELECT pg_terminate_backend(" + pid + ")"),
                  "t");
    }
    EXPECT_FALSE(processusLa(pid, true));
    EXPECT_FALSE(repondDans(gelee.get(), 100ms)) << "le côté du client reste ouvert et muet";

    const ConnexionServeur reprise = parLeRelais(relais);
    ASSERT_NE(reprise, nullptr);
    relais.geler();
    ASSERT_EQ(PQsendQuery(reprise.get(), "SELECT 'repris'"), 1);
    EXPECT_FALSE(repondDans(reprise.get(), 200ms));
    relais.passer();
    PGresult* r = PQgetResult(reprise.get());
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "repris");
    PQclear(r);
    EXPECT_EQ(PQgetResult(reprise.get()), nullptr);
    EXPECT_EQ(base_essai::valeur(reprise.get(), "SELECT 'encore'"), "encore");
}

// A cut closes the client's side: its next statement finds the connection lost, and its server
// process stays there (as on a pulled cable) unless both sides are cut.
TEST(Relais, CouperFermeLeCoteDuClient) {
    for (const Relais::Cote cote : {Relais::Cote::Client, Relais::Cote::LesDeux}) {
        const bool lesDeux = cote == Relais::Cote::LesDeux;
        SCOPED_TRACE(lesDeux ? "les deux côtés" : "le côté du client");
        Relais relais(serveur_essai::dossier());
        ASSERT_FALSE(relais.dossier().empty());
        const ConnexionServeur coupee = parLeRelais(relais);
        ASSERT_NE(coupee, nullptr);
        const std::string pid = base_essai::valeur(coupee.get(), "SELECT pg_backend_pid()");
        relais.couper(cote);
        const ResultatServeur r = executer(coupee.get(), "SELECT 1");
        EXPECT_NE(PQresultStatus(r.get()), PGRES_TUPLES_OK);
        EXPECT_EQ(PQstatus(coupee.get()), CONNECTION_BAD);
        EXPECT_EQ(processusLa(pid, lesDeux), !lesDeux);
        const ConnexionServeur nouvelle = parLeRelais(relais);
        ASSERT_NE(nouvelle, nullptr);
        EXPECT_EQ(base_essai::valeur(nouvelle.get(), "SELECT 'après'"), "après");
        if (!lesDeux) {
            base_essai::sql(nouvelle.get(), "SELECT pg_terminate_backend(" + pid + ", 5000)");
        }
    }
}

// The COMMIT awaited, sent as a Parse (as the program sends its statements) or as a simple
// query, is done on the server while its client finds the connection lost; the COMMITs before
// it, and the texts that only hold the word, pass.
TEST(Relais, CouperAuCommitPerdSaReponse) {
    const std::string dossier = serveur_essai::dossier();
    const std::string base = base_essai::nomUnique("relais");
    const ConnexionServeur c = base_essai::connecter(base_essai::creerBase(dossier, base));
    ASSERT_NE(c, nullptr);
    base_essai::sql(c.get(), "CREATE TABLE t (n int)");
    struct Cas {
        const char* nom;
        bool simple;  // a simple query, not a Parse
        std::string commit;
        int rang;
    };
    const Cas cas[] = {
        {"Parse", false, "COMMIT", 1},
        {"requête simple", true, " commit ;\n", 1},
        {"le deuxième", false, "Commit;", 2},
    };
    int n = 0;
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        Relais relais(dossier);
        ASSERT_FALSE(relais.dossier().empty());
        const ConnexionServeur client = parLeRelais(relais, base);
        ASSERT_NE(client, nullptr);
        relais.couperAuCommit(k.rang);
        for (int i = 1; i < k.rang; ++i) {
            base_essai::sql(client.get(), "BEGIN");
            base_essai::sql(client.get(), "INSERT INTO t VALUES (" + std::to_string(++n) + ")");
            base_essai::sql(client.get(), "SELECT 'COMMIT'");
            base_essai::sql(client.get(), "COMMIT");
        }
        EXPECT_FALSE(relais.commitCoupe());
        base_essai::sql(client.get(), "BEGIN");
        base_essai::sql(client.get(), "INSERT INTO t VALUES (" + std::to_string(++n) + ")");
        const ResultatServeur r = k.simple ? ResultatServeur(PQexec(client.get(), k.commit.c_str()))
                                           : executer(client.get(), k.commit.c_str());
        EXPECT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR);
        EXPECT_EQ(PQstatus(client.get()), CONNECTION_BAD);
        EXPECT_TRUE(relais.commitCoupe());
        EXPECT_EQ(relais.commits(), k.rang);
        EXPECT_EQ(base_essai::valeur(c.get(), "SELECT string_agg(n::text, ' ' ORDER BY n) FROM t"),
                  n == 1   ? "1"
                  : n == 2 ? "1 2"
                           : "1 2 3 4");
        // Once only: the next COMMIT passes.
        const ConnexionServeur apres = parLeRelais(relais, base);
        base_essai::sql(apres.get(), "BEGIN");
        base_essai::sql(apres.get(), "COMMIT");
    }
}

// A delay holds each chunk, the statement's and its answer's.
TEST(Relais, RetarderChaqueMorceau) {
    Relais relais(serveur_essai::dossier());
    ASSERT_FALSE(relais.dossier().empty());
    const ConnexionServeur c = parLeRelais(relais);
    ASSERT_NE(c, nullptr);
    relais.retarder(150ms);
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_EQ(base_essai::valeur(c.get(), "SELECT 'tard'"), "tard");
    EXPECT_GE(std::chrono::steady_clock::now() - debut, 300ms);
    relais.passer();
    EXPECT_EQ(base_essai::valeur(c.get(), "SELECT 'tôt'"), "tôt");
}

// A relay that ends while its connections are open, one frozen, closes them.
TEST(Relais, SArreteConnexionsOuvertes) {
    ConnexionServeur ouverte;
    ConnexionServeur gelee;
    {
        Relais relais(serveur_essai::dossier());
        ASSERT_FALSE(relais.dossier().empty());
        gelee = parLeRelais(relais);
        relais.geler();
        ouverte = parLeRelais(relais);
        ASSERT_NE(ouverte, nullptr);
    }
    const ResultatServeur r = executer(ouverte.get(), "SELECT 1");
    EXPECT_EQ(PQstatus(ouverte.get()), CONNECTION_BAD);
}

}  // namespace
