// The tests' relay (support/relais.hpp) between libpq's connections and the test server: what it
// passes, freezes, cuts, delays, the COMMIT whose answer it loses, and what it counts.
#include "support/relais.hpp"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/serveur_essai.hpp"

namespace {

using essai::Relais;
using namespace std::chrono_literals;

// The connections through the relay are libpq's own, without the program's settings, so that
// what the relay sees is what each test sends.
struct Fermer {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Connexion = std::unique_ptr<PGconn, Fermer>;
struct Liberer {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Resultat = std::unique_ptr<PGresult, Liberer>;

// A connection to `base` through `relais`, as essai; a test failure when it cannot.
Connexion parLeRelais(const Relais& relais, const std::string& base = "postgres") {
    Connexion c(PQconnectdb(base_essai::chaine(relais.dossier(), base).c_str()));
    EXPECT_EQ(PQstatus(c.get()), CONNECTION_OK) << PQerrorMessage(c.get());
    return c;
}

// Runs `requete` as the program sends its statements: a Parse, and the rest of the extended
// protocol.
Resultat etendue(PGconn* c, const std::string& requete) {
    return Resultat(PQexecParams(c, requete.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
}

// The first value that `requete` gives, or its command's tag, or the error.
std::string valeur(PGconn* c, const std::string& requete) {
    const Resultat r = etendue(c, requete);
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) > 0) {
        return PQgetvalue(r.get(), 0, 0);
    }
    if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) {
        return PQcmdStatus(r.get());
    }
    return std::string("erreur : ") + PQerrorMessage(c);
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
// (a pipeline) are one, the start-up exchange and the connection's end none; each statement's
// text is seen with its round trip.
TEST(Relais, PasseEtCompteLesEchanges) {
    Relais relais(serveur_essai::dossier());
    ASSERT_FALSE(relais.dossier().empty());
    {
        const Connexion c = parLeRelais(relais);
        EXPECT_EQ(relais.connexions(), 1);
        EXPECT_EQ(relais.echanges(), 0);
        EXPECT_EQ(valeur(c.get(), "SELECT 'passé'"), "passé");
        const Resultat simple(PQexec(c.get(), "SELECT 'simple'"));
        EXPECT_STREQ(PQgetvalue(simple.get(), 0, 0), "simple");
        EXPECT_EQ(relais.echanges(), 2);
        relais.remettreEchanges();
        EXPECT_EQ(valeur(c.get(), "BEGIN"), "BEGIN");
        EXPECT_EQ(valeur(c.get(), "COMMIT"), "COMMIT");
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
            const Resultat r(PQgetResult(c.get()));
            EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), attendu);
            EXPECT_EQ(PQgetResult(c.get()), nullptr);  // the end of each statement's results
        }
        const Resultat synchro(PQgetResult(c.get()));
        EXPECT_EQ(PQresultStatus(synchro.get()), PGRES_PIPELINE_SYNC);
        EXPECT_EQ(PQexitPipelineMode(c.get()), 1);
        EXPECT_EQ(relais.echanges(), 1);
        EXPECT_EQ(relais.requetes(), (std::vector<std::pair<int, std::string>>{
                                         {1, "SELECT 1"}, {1, "SELECT 2"}, {1, "SELECT 3"}}));
    }
    const Connexion autre = parLeRelais(relais);
    EXPECT_EQ(relais.connexions(), 2);
    EXPECT_EQ(relais.echanges(), 1);
}

// A frozen connection gets nothing, its server process stays there, and a new connection passes
// (and may end that process); once the relay passes again, what was held passes on.
TEST(Relais, GelerRetientLesConnexionsOuvertes) {
    Relais relais(serveur_essai::dossier());
    ASSERT_FALSE(relais.dossier().empty());
    const Connexion gelee = parLeRelais(relais);
    const std::string pid = valeur(gelee.get(), "SELECT pg_backend_pid()");
    relais.geler();
    ASSERT_EQ(PQsendQuery(gelee.get(), "SELECT 1"), 1);
    EXPECT_FALSE(repondDans(gelee.get(), 300ms));
    {
        const Connexion nouvelle = parLeRelais(relais);
        EXPECT_TRUE(processusLa(pid));
        EXPECT_EQ(valeur(nouvelle.get(), "SELECT pg_terminate_backend(" + pid + ")"), "t");
    }
    EXPECT_FALSE(processusLa(pid, true));
    EXPECT_FALSE(repondDans(gelee.get(), 100ms)) << "le côté du client reste ouvert et muet";

    const Connexion reprise = parLeRelais(relais);
    relais.geler();
    ASSERT_EQ(PQsendQuery(reprise.get(), "SELECT 'repris'"), 1);
    EXPECT_FALSE(repondDans(reprise.get(), 200ms));
    relais.passer();
    const Resultat r(PQgetResult(reprise.get()));
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "repris");
    EXPECT_EQ(PQgetResult(reprise.get()), nullptr);
    EXPECT_EQ(valeur(reprise.get(), "SELECT 'encore'"), "encore");
}

// A cut closes the client's side: its next statement finds the connection lost, and its server
// process stays there (as on a pulled cable) unless both sides are cut.
TEST(Relais, CouperFermeLeCoteDuClient) {
    for (const Relais::Cote cote : {Relais::Cote::Client, Relais::Cote::LesDeux}) {
        const bool lesDeux = cote == Relais::Cote::LesDeux;
        SCOPED_TRACE(lesDeux ? "les deux côtés" : "le côté du client");
        Relais relais(serveur_essai::dossier());
        ASSERT_FALSE(relais.dossier().empty());
        const Connexion coupee = parLeRelais(relais);
        const std::string pid = valeur(coupee.get(), "SELECT pg_backend_pid()");
        relais.couper(cote);
        EXPECT_NE(valeur(coupee.get(), "SELECT 1"), "1");
        EXPECT_EQ(PQstatus(coupee.get()), CONNECTION_BAD);
        EXPECT_EQ(processusLa(pid, lesDeux), !lesDeux);
        const Connexion nouvelle = parLeRelais(relais);
        EXPECT_EQ(valeur(nouvelle.get(), "SELECT 'après'"), "après");
        if (!lesDeux) {
            EXPECT_EQ(valeur(nouvelle.get(), "SELECT pg_terminate_backend(" + pid + ", 5000)"),
                      "t");
        }
    }
}

// The COMMIT awaited, sent as a Parse (as the program sends its statements) or as a simple
// query, is done on the server while its client finds the connection lost; the COMMITs before
// it pass, and a text that only holds the word is no COMMIT.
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
        bool copie;          // the rows go by a COPY, whose first Sync the server ignores
        const char* lignes;  // the table's rows afterwards
    };
    const Cas cas[] = {
        {"Parse", false, "COMMIT", 1, false, "1"},
        {"requête simple", true, " commit ;\n", 1, false, "1 2"},
        {"le deuxième", false, "Commit;", 2, false, "1 2 3 4"},
        {"après des copies", false, "COMMIT", 2, true, "1 2 3 4 5 6"},
    };
    int n = 0;
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        Relais relais(dossier);
        ASSERT_FALSE(relais.dossier().empty());
        const Connexion client = parLeRelais(relais, base);
        relais.couperAuCommit(k.rang);
        const auto inserer = [&] {
            EXPECT_EQ(valeur(client.get(), "BEGIN"), "BEGIN");
            const std::string ligne = std::to_string(++n);
            if (k.copie) {
                const Resultat copie = etendue(client.get(), "COPY t FROM STDIN");
                ASSERT_EQ(PQresultStatus(copie.get()), PGRES_COPY_IN);
                ASSERT_EQ(PQputCopyData(client.get(), (ligne + "\n").c_str(),
                                        static_cast<int>(ligne.size() + 1)),
                          1);
                ASSERT_EQ(PQputCopyEnd(client.get(), nullptr), 1);
                const Resultat fin(PQgetResult(client.get()));
                EXPECT_EQ(PQresultStatus(fin.get()), PGRES_COMMAND_OK);
                EXPECT_EQ(PQgetResult(client.get()), nullptr);
            } else {
                EXPECT_EQ(valeur(client.get(), "INSERT INTO t VALUES (" + ligne + ")"),
                          "INSERT 0 1");
            }
            EXPECT_EQ(valeur(client.get(), "SELECT 'COMMIT'"), "COMMIT");
        };
        for (int i = 1; i < k.rang; ++i) {
            inserer();
            EXPECT_EQ(valeur(client.get(), "COMMIT"), "COMMIT");
        }
        EXPECT_FALSE(relais.commitCoupe());
        inserer();
        const Resultat r(k.simple ? PQexec(client.get(), k.commit.c_str())
                                  : etendue(client.get(), k.commit).release());
        EXPECT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR);
        EXPECT_EQ(PQstatus(client.get()), CONNECTION_BAD);
        EXPECT_TRUE(relais.commitCoupe());
        EXPECT_EQ(relais.commits(), k.rang);
        EXPECT_EQ(base_essai::valeur(c.get(), "SELECT string_agg(n::text, ' ' ORDER BY n) FROM t"),
                  k.lignes);
        // Once only: the next COMMIT passes.
        const Connexion apres = parLeRelais(relais, base);
        EXPECT_EQ(valeur(apres.get(), "BEGIN"), "BEGIN");
        EXPECT_EQ(valeur(apres.get(), "COMMIT"), "COMMIT");
    }
}

// A delay holds each chunk, the statement's and its answer's.
TEST(Relais, RetarderChaqueMorceau) {
    Relais relais(serveur_essai::dossier());
    ASSERT_FALSE(relais.dossier().empty());
    const Connexion c = parLeRelais(relais);
    relais.retarder(150ms);
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_EQ(valeur(c.get(), "SELECT 'tard'"), "tard");
    EXPECT_GE(std::chrono::steady_clock::now() - debut, 300ms);
    relais.passer();
    EXPECT_EQ(valeur(c.get(), "SELECT 'tôt'"), "tôt");
}

// Each connection's start-up is timed: none before it is opened, then its acceptance and the
// end of its start-up as the client got it, the delay each way between the two; a second
// connection comes after the first.
TEST(Relais, ChronometreChaqueDemarrage) {
    Relais relais(serveur_essai::dossier());
    ASSERT_FALSE(relais.dossier().empty());
    EXPECT_TRUE(relais.demarrages().empty());
    EXPECT_FALSE(relais.attendreDemarrage(0, 10ms).has_value());
    relais.retarder(50ms);
    const Connexion c = parLeRelais(relais);
    const std::optional<essai::Demarrage> d = relais.attendreDemarrage(0, 5s);
    ASSERT_TRUE(d.has_value());
    ASSERT_TRUE(d->prete.has_value());
    EXPECT_GE(*d->prete - d->acceptee, 100ms);
    relais.passer();
    const Connexion seconde = parLeRelais(relais);
    // Its end is timed once the relay's send has returned, which the client may beat.
    const std::optional<essai::Demarrage> apres = relais.attendreDemarrage(1, 5s);
    ASSERT_TRUE(apres.has_value());
    EXPECT_EQ(relais.demarrages().size(), 2u);
    EXPECT_GE(apres->acceptee, *d->prete);
}

// A relay that ends while its connections are open, one frozen, closes them.
TEST(Relais, SArreteConnexionsOuvertes) {
    Connexion ouverte;
    Connexion gelee;
    {
        Relais relais(serveur_essai::dossier());
        ASSERT_FALSE(relais.dossier().empty());
        gelee = parLeRelais(relais);
        relais.geler();
        ouverte = parLeRelais(relais);
    }
    EXPECT_NE(valeur(ouverte.get(), "SELECT 1"), "1");
    EXPECT_EQ(PQstatus(ouverte.get()), CONNECTION_BAD);
}

}  // namespace
