// A connection to the shop's server (libpq): opened with the connection string as given, its
// notices kept off the screen, TCP keepalives on, and only parameterised statements.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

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
/// connection delay and the run's name (nomDesConnexions), which the string may change. Null
/// when it could not: `message` is then the French line, without its line break, that names the
/// server (its host and database as libpq reports them, never a password) and gives libpq's
/// message on one line.
ConnexionServeur connecterServeur(const std::string& chaine, std::string& message);

/// Loads libpq (see libpqPrete), then connects to `chaine` as connecterServeur does, and names
/// its server in `nom` (nomDuServeur). Null when it could not: `message` is then the French line,
/// without its line break, that says why.
ConnexionServeur ouvrirConnexion(const std::string& chaine, std::string& nom, std::string& message);

/// The server of `connexion` as the messages name it: its host (a socket's directory, a name or
/// an address) and its database.
std::string nomDuServeur(pg_conn* connexion);

/// The value of libpq's option `cle` ("sslmode", "tcp_user_timeout"…) for `connexion`, as libpq
/// resolved it from the string, its service file, the PG* variables and its own defaults; empty
/// when it has none.
std::string optionDeConnexion(pg_conn* connexion, const char* cle);

/// libpq's last message for `connexion` (or `resultat`, when given) on one line: its lines
/// joined with "; ", but for an indented line that does not begin with a capital (the rest of
/// a wrapped sentence), and its other runs of blanks made one space, without the final ones.
std::string messageDuServeur(pg_conn* connexion, pg_result* resultat = nullptr);

/// A message of libpq (null: none) on one line, as messageDuServeur gives it.
std::string surUneLigne(const char* message);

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

/// When the server that `connexion` reached had started, as it said at connection (empty when it
/// could not say): a later connection that reads another time reached a server that restarted.
std::string demarrageDuServeur(pg_conn* connexion);

/// The server's process that served a connection, as recorded at connection: its pid and its
/// backend_start (seconds since the epoch); both empty when the server could not say.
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

/// Runs `requete`, a COPY … FROM STDIN, with `donnees` as its data (COPY's text format, which
/// ligneDeCopie makes), within the same bound as executer: a value sent as data is never part of
/// a statement, which a server may write in its log.
ResultatServeur copier(pg_conn* connexion, const char* requete, const std::string& donnees);

/// One row of COPY's text format: the fields separated by tabs, each one's backslashes, tabs,
/// line breaks and carriage returns escaped, and the line break that ends the row.
std::string ligneDeCopie(std::initializer_list<std::string_view> champs);

/// Runs a statement of no effect whose one parameter, sent and sent back, covers what
/// `connexion` last sent and received: libpq keeps the messages of a connection in buffers that
/// only the next ones overwrite, so that a secret passed or read as a value (an enciphered
/// password) would otherwise stay in memory until then.
void couvrirEchanges(pg_conn* connexion);
