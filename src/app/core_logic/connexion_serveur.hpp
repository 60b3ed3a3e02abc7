// A connection to the shop's server (libpq): opened with the connection string as given, its
// notices kept off the screen, TCP keepalives on, and only parameterised statements.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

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

/// The server of `connexion` as the messages name it: its host (a socket's directory, a name or
/// an address) and its database.
std::string nomDuServeur(pg_conn* connexion);

/// libpq's last message for `connexion` (or `resultat`, when given) on one line: its line
/// breaks and the blanks around them made one space, without the final one.
std::string messageDuServeur(pg_conn* connexion, pg_result* resultat = nullptr);

/// A message of libpq (null: none) on one line, as messageDuServeur gives it.
std::string surUneLigne(const char* message);

/// Runs one statement whose values are all passed apart from its text, as parameters $1, $2…
/// (text, or null): no text that anyone types is ever part of a statement. The statement's
/// outcome is in the result (PQresultStatus).
ResultatServeur executer(pg_conn* connexion, const char* requete,
                         std::initializer_list<const char*> parametres = {});

/// Runs a statement of no effect whose one parameter, sent and sent back, covers what
/// `connexion` last sent and received: libpq keeps the messages of a connection in buffers that
/// only the next ones overwrite, so that a secret passed or read as a value (an enciphered
/// password) would otherwise stay in memory until then.
void couvrirEchanges(pg_conn* connexion);
