// A connection to the shop's server (libpq): opened with the connection string as given, its
// notices kept off the screen, TCP keepalives on, and only parameterised statements.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core_logic/magasin/serveur/textes_serveur.hpp"

struct pg_conn;
struct pg_result;

/// How long a silent connection waits before probing the server, then between probes, and how
/// many probes go unanswered before it counts as lost: a till cut off from the network frees
/// its client within seconds (10 + 3 × 5 s), not after the system's two hours.
inline constexpr int KEEPALIVE_INACTIVITE_S = 10;
inline constexpr int KEEPALIVE_INTERVALLE_S = 5;
inline constexpr int KEEPALIVE_SONDES = 3;
/// How long what the connection sent may stay unacknowledged before it counts as lost
/// (tcp_user_timeout, in milliseconds): keepalives only probe a silent line, and a save sent
/// into a cut line would otherwise wait for the system's retransmissions, a quarter of an hour.
/// The same bound as the keepalives'.
inline constexpr int DELAI_SANS_ACCUSE_MS =
    (KEEPALIVE_INACTIVITE_S + KEEPALIVE_SONDES * KEEPALIVE_INTERVALLE_S) * 1000;
/// How long a connection attempt waits for a server that does not answer, unless the string
/// says otherwise (connect_timeout).
inline constexpr int DELAI_CONNEXION_S = 10;

struct FermerConnexionServeur {
    void operator()(pg_conn* connexion) const;
};
/// An open connection; closing it ends the session on the server.
using ConnexionServeur = std::unique_ptr<pg_conn, FermerConnexionServeur>;

struct LibererResultat {
    void operator()(pg_result* resultat) const;
};
/// What a statement gave; null only when libpq could not allocate it.
using ResultatServeur = std::unique_ptr<pg_result, LibererResultat>;

/// Connects to the server that the connection string `chaine` names (as given: libpq's own
/// defaults, service file and PG* variables apply), with this program's keepalives, a
/// connection delay and the run's name (nomDesConnexions), which the string may change. The
/// server's process that serves it and the server's start (processusDe, demarrageDuServeur) are
/// asked with its first exchange, in the same write. Null when it could not: `message` is then
/// the French line, without its line break, that names the server (its host and database as
/// libpq reports them, never a password) and gives libpq's message on one line.
ConnexionServeur connecterServeur(const std::string& chaine, std::string& message);

/// Loads libpq (see libpqPrete), then connects to `chaine` as connecterServeur does, and names
/// its server in `nom` (nomDuServeur). Null when it could not: `message` is then the French line,
/// without its line break, that says why. `nomApplication`, when given, is the connection's name
/// instead of the run's: a connection made before the run's name is known gets the name it can
/// have, and may touch nothing of the run's meanwhile (it is made in a thread of its own).
ConnexionServeur ouvrirConnexion(const std::string& chaine, std::string& nom, std::string& message,
                                 const char* nomApplication = nullptr);

/// Whether `connexion` is lost, as libpq knows it or as one read of the socket shows without a
/// round trip: what a server that closed it (a restart, an administrator's pg_terminate_backend)
/// sent is read without waiting, its end of the stream seen only when it came first.
bool connexionPerdue(pg_conn* connexion);

/// The value of libpq's option `cle` ("sslmode", "tcp_user_timeout"…) for `connexion`, as libpq
/// resolved it from the string, its service file, the PG* variables and its own defaults; empty
/// when it has none.
std::string optionDeConnexion(pg_conn* connexion, const char* cle);

/// How much longer than the sessions' bounded lock wait (ATTENTE_VERROU_MAX) an exchange waits
/// for the server's answer at least: a statement that waits for a lock as long as it may is
/// never cut.
inline constexpr int MARGE_REPONSE_MS = 5000;

/// How long an exchange on `connexion` waits for the server's answer, in milliseconds: the larger
/// of the connection's tcp_user_timeout (DELAI_SANS_ACCUSE_MS when absent or 0) and
/// ATTENTE_VERROU_MAX plus MARGE_REPONSE_MS.
int delaiDeReponseMs(pg_conn* connexion);

/// Whether the server left the last exchange on `connexion` unanswered past its bound (the
/// connection was then closed), and whether the statement had gone whole to the server by then.
struct Silence {
    bool survenu = false;
    bool apresEnvoi = false;
};
Silence silenceDe(pg_conn* connexion);

/// When the server that `connexion` reached had started, as it said at its first exchange (empty
/// before it, or when it could not say): a later connection that reads another time reached a
/// server that restarted.
std::string demarrageDuServeur(pg_conn* connexion);

/// The server's process that served a connection, as recorded at its first exchange: its pid and
/// its backend_start (seconds since the epoch); both empty before it, or when the server could
/// not say.
struct ProcessusServeur {
    std::string pid;
    std::string debut;
};
ProcessusServeur processusDe(pg_conn* connexion);

/// Ends `processus` from `connexion`, another connection to its server, and waits a moment for
/// it to end (a process stopped by a signal ends only once it runs again). Silent: a process
/// gone already, or a statement refused, leaves nothing to do.
void terminerProcessus(pg_conn* connexion, const ProcessusServeur& processus);

/// Whether `processus` still runs, as `connexion`, another connection to its server, sees it
/// (matched on its pid and its start); false when the server cannot say.
bool processusEnVie(pg_conn* connexion, const ProcessusServeur& processus);

/// Whether `processus` is gone from the server of `connexion`, or waits there for a command
/// outside any transaction (idle): it runs no transaction of its own, and one that is being
/// ended runs none again. False when the server cannot say (another role's process).
bool processusHorsTransaction(pg_conn* connexion, const ProcessusServeur& processus);

/// Runs one statement whose values are all passed apart from its text, as parameters $1, $2…
/// (text, or null): no text that anyone types is ever part of a statement. It is sent without
/// blocking and its answer awaited for delaiDeReponseMs at most: past that, the connection is
/// closed (see silenceDe) and the server's process that served it is ended from a new
/// connection, so that its locks go with it, as it is when the exchange finds the connection
/// lost; it is matched by its process id and its start, so that no other session's process is
/// ever ended. The statement's outcome is in the result
/// (PQresultStatus); null when it could not be sent or had no answer.
ResultatServeur executer(pg_conn* connexion, const char* requete,
                         std::initializer_list<const char*> parametres = {});

/// One statement of an exchange that runs several (executerEnsemble): its text, and its values
/// ($1, $2…, each a text or null) apart from it, as executer takes them.
struct Requete {
    std::string texte;
    std::vector<std::optional<std::string>> valeurs;
    /// The server is asked to send the answers to the statements before this one before it runs
    /// it (a Flush): a COMMIT that then gets no answer is known to have been reached, as one sent
    /// alone is.
    bool reponsesAvant = false;
};

/// Runs `requetes` in one exchange: written together in libpq's pipeline mode and closed by one
/// Sync, so that they cost one round trip, their answers awaited within the bound of one
/// exchange, as executer does (a silent server's connection closed and its process ended, a
/// connection found lost the same). The server runs them in one transaction but for those that
/// open and close their own (BEGIN … COMMIT); once one fails, it skips the rest up to the Sync
/// (their results are PGRES_PIPELINE_ABORTED), and a transaction that the failure left open
/// stays open, aborted. Their results in their order, each null when its answer did not come:
/// the connection lost, the server silent past the bound (see silenceDe), or the statement not
/// sent (libpq's message says why). REQUIRES: no COPY among them (see copier).
std::vector<ResultatServeur> executerEnsemble(pg_conn* connexion,
                                              const std::vector<Requete>& requetes);

/// How many exchanges the connections of this run have made: each write of statements to a
/// server followed by the wait for its answer, a connection's start-up not counted.
long echangesFaits();

/// Runs `requete`, a COPY … FROM STDIN, with `donnees` as its data (COPY's text format, which
/// ligneDeCopie makes), within the same bound as executer: a value sent as data is never part of
/// a statement, which a server may write in its log.
ResultatServeur copier(pg_conn* connexion, const char* requete, const std::string& donnees);

/// Runs a statement of no effect whose one parameter, sent and sent back, covers what
/// `connexion` last sent and received: libpq keeps the messages of a connection in buffers that
/// only the next ones overwrite, so that a secret passed or read as a value (an enciphered
/// password) would otherwise stay in memory until then.
void couvrirEchanges(pg_conn* connexion);

/// Has the next exchange on `connexion` run couvrirEchanges's statement first, in the same write
/// (executerEnsemble), or its close run it, when none comes before: the buffers are covered
/// without a round trip of their own when a step follows at once.
void couvrirAuProchainEchange(pg_conn* connexion);
