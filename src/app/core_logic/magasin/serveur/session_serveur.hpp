// The run's session on the shop's server, as the server's store keeps it: its connection, the
// shop it opened, the locks it holds, and the same session made again on a new connection when
// the old one is gone (the server restarted, a cut line, a bound passed), so that a session's
// work belongs to the session, not to its connection.
#pragma once

#include <string>

#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/resultat.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/reponse_serveur.hpp"

struct pg_conn;

namespace magasin_serveur {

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

/// The lock wait and the shop's shared lock, then the shop's state read under it, as a session
/// opens (see magasin_serveur::ouvrir). Done; AReessayer when boutique-init keeps the shop
/// longer than the files' budget; Serveur with the line that says why otherwise.
/// `etat`, when given, is the state read (Courante until then).
Resultat ouvrirLaBoutique(EtatBoutique* etat = nullptr);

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
