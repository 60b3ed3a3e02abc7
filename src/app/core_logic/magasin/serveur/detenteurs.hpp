// Who holds or awaits an advisory lock of the shop, as the server shows it to every role
// (pg_locks with pg_stat_activity, whose application_name and login any role may read), and
// the sentence that names them to whoever the lock keeps out.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"

struct pg_conn;

/// A connection that holds a lock, or awaits it, as the server shows it.
struct Detenteur {
    std::string processus;    // its server process (pid); empty for a prepared transaction
    bool vu = false;          // pg_stat_activity has a row for that process
    std::string application;  // its application_name: empty when it set none
    bool roleConnu = false;   // its login is known (a dropped role is not)
    std::string role;         // its login
    bool enAttente = false;   // it awaits the lock, and keeps the requests behind it waiting
};

/// How many holders a sentence names; the others are counted.
inline constexpr int DETENTEURS_NOMMES = 3;

/// The holders of a lock that stand in a request's way: the first DETENTEURS_NOMMES of them
/// (those that hold it before those that await it, then by process), and how many there are.
struct Detenteurs {
    std::array<Detenteur, DETENTEURS_NOMMES> premiers{};
    int nombre = 0;
};

/// Reads who, other than `connexion` itself, stands in the way of a request for the advisory
/// lock (`cle`, `objet`) of the database of `connexion`: for a shared request (`exclusif`
/// false), whoever holds it or awaits it exclusively; for an exclusive one, whoever holds it or
/// awaits it. `detenteurs` is left as it was when the server refuses the statement.
ReponseServeur lireDetenteurs(pg_conn* connexion, int cle, int objet, bool exclusif,
                              Detenteurs& detenteurs);

/// Reads the clients whose lock a connection other than `connexion` holds now in its database,
/// in order of their numbers, each with its holder. `clients` is left as it was when the server
/// refuses the statement.
ReponseServeur lireClientsServis(pg_conn* connexion,
                                 std::vector<std::pair<int, Detenteur>>& clients);

/// One holder as the sentences name it: « boutique caisse poste2 » (rôle caisse2, processus
/// 5120), with what the server does not show of it said so.
std::string texteDuDetenteur(const Detenteur& detenteur);

/// The holders of `detenteurs` named one after the other (« psql » (rôle caisse1, processus
/// 4242) et « … » (…)), those beyond DETENTEURS_NOMMES counted. Empty when there are none.
std::string listeDesDetenteurs(const Detenteurs& detenteurs);

/// The sentence, without a line break, that names `detenteurs` (« La boutique est retenue par
/// « boutique-init poste1 » (rôle patron, processus 4242). »), each by its application_name,
/// its login and its process, and counts those beyond DETENTEURS_NOMMES. Empty when there are
/// none.
std::string texteDesDetenteurs(const Detenteurs& detenteurs);

/// A session of the shop, as the server shows it: the connection that holds the shop's lock, or
/// awaits it, and what else of the shop it holds.
struct SessionOuverte {
    Detenteur connexion;
    int client = -1;      // the client whose lock it holds (-1: none)
    bool bureau = false;  // it holds the manager's lock
};

/// Reads every connection but `connexion` itself that holds the shop's lock (CLE_BOUTIQUE,
/// OBJET_BOUTIQUE) in the database of `connexion`, or awaits it, with the client's or the
/// manager's lock it holds: those that hold it first, then by process. `sessions` is left as it
/// was when the server refuses the statement.
ReponseServeur lireSessionsOuvertes(pg_conn* connexion, std::vector<SessionOuverte>& sessions);

/// The line, without its line break, that says that a session holds the shop of the server that
/// `connexion` reaches (`nomServeur`, as the messages name it), followed by every session open
/// there, as the server shows them (« Sessions ouvertes : « boutique caisse poste1 » (rôle
/// caisse1, processus 4242), client 3 ; … »): the client it serves, the office, or neither (a
/// till at the client number's prompt holds the shop too): what keeps boutique-init's exclusive
/// work out.
std::string boutiqueOccupee(pg_conn* connexion, const std::string& nomServeur);
