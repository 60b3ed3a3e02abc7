// The run's session on the shop's server, as the server's store keeps it: its connection, the
// shop it opened, the locks it holds, and the same session made again on a new connection when
// the old one is gone (the server restarted, a cut line, a bound passed), so that a session's
// work belongs to the session, not to its connection.
#pragma once

#include <optional>
#include <string>

#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/resultat.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/reponse_serveur.hpp"

struct pg_conn;

namespace magasin_serveur {

/// What an exchange read ahead for the step that follows it at once (see avance).
struct Avance {
    /// echangesFaits() once it was read: it serves while no exchange came since.
    long echange = -1;
    /// Both tables, as one consistent read gives them, and the register's generation when
    /// `avecGeneration` (the manager's load).
    bool tables = false;
    InstantaneServeur instantane;
    bool avecGeneration = false;
    long long generation = 0;
    /// Whether the run's role may open the manager's interface (lireDroitResponsable).
    bool droit = false;
    bool responsable = false;
};

/// What the server's store knows of its session.
struct Session {
    /// The connection of this run; null once a reconnection gave up halfway.
    ConnexionServeur lien;
    std::string chaine;
    std::string nom;
    /// The shop's identity as the opening read it: another shop in the same database (prepared
    /// anew meanwhile) has another.
    std::string identite;
    /// The base of this session's saves' tokens, and how many saves took one.
    std::string jeton;
    int sauvegardes = 0;
    /// The client whose lock the session holds (-1: none), and the manager's lock.
    int client = -1;
    bool responsable = false;
    /// A reconnection happened since the client's kitty was read under its lock: the save is
    /// then applied on what the register holds now.
    bool coupureDepuisLaLecture = false;
    /// The server's process of the connection found gone, to end before the locks are taken
    /// again, and when the server had started at the session's first connection.
    ProcessusServeur ancien;
    std::string demarrage;
    /// A reconnection to say once the step that needed it has succeeded, and whether the server
    /// restarted meanwhile.
    bool repriseADire = false;
    bool redemarre = false;
    /// Who kept the shop's lock from the last opening that gave up.
    std::string retenue;
    /// Once set, the session writes nothing more: the line that says why, said once.
    std::string fin;
    bool finDite = false;
    /// What the last exchange read ahead, if anything.
    Avance avance;
};

/// The session of this run.
Session& session();

/// The server as the messages name it.
const std::string& nomServeur();

/// A failure already said (erreur 0), or with the system's errno.
Resultat echec(int erreur);

/// A Serveur result whose line the door says (see raisonRetenue).
Resultat refuser(std::string ligne, int erreur = 0);

/// A read that failed: the line that says so, for the door to say.
Resultat lectureRefusee(const ReponseServeur& r);

/// The session's connection (null when none is open).
pg_conn* connexion();

/// What an opening read of the shop besides the lock: its state (Courante until read) and, for a
/// shop of this program's schema, its identity, or why it could not be read.
struct Ouverte {
    EtatBoutique etat = EtatBoutique::Courante;
    std::string identite;
    ReponseServeur identiteLue;
};

/// The lock wait and the shop's shared lock, then the shop's state and identity read under it,
/// with what `ouverture` reads ahead (see avance), as a session opens (see
/// magasin_serveur::ouvrir): one exchange when the lock is free. Done once the shop is of this
/// program's schema (whether its identity was read is in `ouverte`); AReessayer when
/// boutique-init keeps the shop longer than the files' budget; Serveur with the line that says
/// why otherwise.
Resultat ouvrirLaBoutique(Ouverture ouverture, Ouverte& ouverte);

/// What the exchange just made read ahead, kept for the step that follows it (see avance).
void garderAvance(Avance avance);

/// What was read ahead, when the exchange that read it was the last one: the step that follows
/// it at once needs none of its own. Forgotten once asked.
std::optional<Avance> avance();

/// Rolls back a transaction that a failure left open on the session's connection, if any.
void refermer();

/// How a reconnection ended.
enum class Reprise {
    Faite,        // the session is whole again on a new connection
    Injoignable,  // the server cannot be reached: the line in `Session::fin`'s stead is said
    Occupee,      // the client's lock is held by another session after the files' budget
    Incertaine,   // the session's former process holds its lock still (stopped, or waiting)
    Finie,        // the session may write nothing more (Session::fin says why)
};

/// Whether the session's connection is gone, as libpq knows it without a round trip.
bool coupee();

/// Whether the connection's socket shows, without a round trip, that the server closed it: what
/// is waiting on it is read, and the connection counts as lost if it is.
bool fermeeParLeServeur();

/// Makes the session whole again on a new connection (bounded by connect_timeout): the former
/// server process ended, the opening repeated (the lock wait, the shop's shared lock, its state
/// and identity: a shop moved back to the files or another shop there ends the session), then
/// the client's or the manager's lock taken again within the files' budget. `message` is the
/// line that says why when Injoignable.
Reprise retablir(std::string& message);

/// Says, once the step after a reconnection succeeded, that the connection is back, and before
/// it that the server restarted when its start changed.
void direReprise();

/// Ends the session's writing for good with `ligne`, said once (see direFin).
void finir(std::string ligne);

/// Says the session's end, once; whether it has ended.
bool direFin();

/// A new token for a save of this session: the session's own and the save's number.
std::string nouveauJeton();

}  // namespace magasin_serveur
