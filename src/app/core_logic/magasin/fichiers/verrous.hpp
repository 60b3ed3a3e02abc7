// The locks that let sessions share donnee/: kernel locks on bytes of one hidden file,
// FICHIER_VERROU, that never holds data. They belong to the run's open lock file, and the system
// releases them however the run ends (SIGKILL included).
//
// The byte map of the lock file:
//   byte 0       the data lock (OCTET_DONNEES), held for the milliseconds of a load or a save;
//   byte 1       the manager's session (OCTET_RESPONSABLE);
//   byte 2 + n   the session of client n (octetDuClient(n)), for every client number n > 0.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <vector>

/// The lock file; created when missing, and given the data files' group, read and write bits and
/// access ACL by every run that owns it.
inline constexpr const char* FICHIER_VERROU = "donnee/.verrou";
/// How long a load or a save waits for the data lock before giving up.
inline constexpr std::chrono::milliseconds ATTENTE_VERROU_MAX{5000};

/// The byte of the lock file that stands for the data lock.
inline constexpr off_t OCTET_DONNEES = 0;
/// The byte of the lock file that stands for the manager's session.
inline constexpr off_t OCTET_RESPONSABLE = 1;
/// The byte of the lock file that stands for the session of client `numero` (> 0).
inline constexpr off_t octetDuClient(int numero) {
    return 2 + static_cast<off_t>(numero);
}

/// What asking for a lock gave.
enum class IssueVerrou {
    Pris,        // held (also by a run that goes without locks)
    Occupe,      // another session holds it
    Impossible,  // the system refused it (`erreur` says why)
    /// The lock file that this run locks is no longer the file named FICHIER_VERROU (it was
    /// removed or replaced after the run's first lock): another session may hold the same locks
    /// on the new one, so this run can no longer know that it was alone, and writes nothing
    /// from then on. Every later data lock of the run gives it; nothing is held.
    Perdu,
    /// The lock file exists, but this run, which may write in donnee/, may not open it for
    /// writing (`erreur` says why): it must load and write nothing.
    Inaccessible,
};

/// The outcome of a lock, with the system's errno when it is Impossible or Inaccessible.
struct ResultatVerrou {
    IssueVerrou issue = IssueVerrou::Pris;
    int erreur = 0;
    bool pris() const { return issue == IssueVerrou::Pris; }
};

/// Whether this run has lost its lock file (IssueVerrou::Perdu): it must then end with status 1.
bool verrouPerdu();
/// True the first time it is asked after the run lost its lock file, false before and after: the
/// one who gets true says it, so that it is said once.
bool perteDuVerrouASignaler();

/// Opens the lock file for the rest of the process, creating it when missing; a run that owns it
/// gives it the data files' group, read and write bits and access ACL first (see alignerVerrou).
/// Pris also when donnee/ is missing or this run may not write in it (the run then goes without
/// locks: it can overwrite nobody, and the savers say why they fail); Inaccessible when the lock
/// file exists but this run, which may write in donnee/, may not open it for writing; Impossible
/// when a run that could write cannot lock for another reason. On those two the run must load
/// and write nothing.
ResultatVerrou preparerVerrous();

/// Gives the open lock file the group, the read and write bits and the access ACL of the data
/// files (client.txt, else articles.txt), so that every account that may write them may lock
/// too; its owner keeps reading and writing it. Does nothing when this run does not own the lock
/// file, goes without locks, or finds no data file; what the system refuses is left as it is.
void alignerVerrou();

/// The group and the read and write bits that alignerVerrou gives the lock file: those of
/// client.txt, else of articles.txt. False when neither is a regular file.
bool droitsDuVerrou(gid_t& groupe, mode_t& droits);

/// Takes the data lock, waiting at most ATTENTE_VERROU_MAX (or what is left of an
/// AttenteCommune); holds may nest. Checks then that the lock file is still the one named
/// FICHIER_VERROU: at the run's first lock, one replaced meanwhile is opened and locked again.
/// Once it is held, sweeps the temporary files that a run killed during a save left behind
/// (balayerTemporaires). Pris (also without locks), Occupe when another session still holds it
/// after the wait, Impossible, Perdu.
ResultatVerrou prendreVerrouDonnees();
/// Gives back one hold of the data lock taken by prendreVerrouDonnees.
/// REQUIRES: a hold that prendreVerrouDonnees gave (Pris) and that was not given back yet.
void rendreVerrouDonnees();

/// Takes the manager's session lock for the rest of the process, without waiting, and checks
/// the lock file as prendreVerrouDonnees does: Pris (also without locks), Occupe when another
/// manager session holds it, Impossible, Perdu.
ResultatVerrou verrouillerResponsable();
/// Takes the session lock of client `numero` (> 0) for the rest of the process, without
/// waiting, and checks the lock file as prendreVerrouDonnees does: Pris (also without locks),
/// Occupe when another session serves that client, Impossible, Perdu.
ResultatVerrou verrouillerClient(int numero);
/// Gives back the session lock of client `numero` that verrouillerClient took, so that another
/// session may serve that client. Cannot fail: a lock this run does not hold is left as it is.
void deverrouillerClient(int numero);
/// Whether another session holds the session lock of client `numero` (> 0): a till serves that
/// client now. Only asks, never takes it; false without locks, or when the system cannot say.
bool clientServiAilleurs(int numero);

/// What the bytes of the lock file show of the sessions of donnee/ now.
struct VerrousTenus {
    bool donnees = false;         // the data lock (OCTET_DONNEES)
    bool responsable = false;     // the manager's session (OCTET_RESPONSABLE)
    std::vector<int> clients;     // the clients whose session byte is held, in order
    bool tousLesClients = false;  // one lock holds the bytes of every client, however far
};

/// Reads, through an open of the lock file of its own (read-only, never creating it, never
/// following a link), the locks that every session holds on it, with F_OFD_GETLK: nothing is
/// taken, and this run's own locks, if any, are not seen. When the data lock is held, asks
/// again until it is free or ATTENTE_VERROU_MAX has passed, as a session would wait for it:
/// `donnees` is then whether it was still held. 0; ENOENT when there is no lock file (nothing is
/// held); else the errno of the open, EINVAL for a file that is not a regular one, or of the
/// question.
int lireVerrousTenus(VerrousTenus& tenus);

/// While it lives, the waits of this run for the data lock draw on one budget of
/// ATTENTE_VERROU_MAX in all, rather than on that much each: for a step made of several holds
/// (a client's quit). One at a time.
class AttenteCommune {
  public:
    AttenteCommune();
    ~AttenteCommune();
    AttenteCommune(const AttenteCommune&) = delete;
    AttenteCommune& operator=(const AttenteCommune&) = delete;
};

/// preparerVerrous, then one hold of the data lock (and its sweep of stale temporary files),
/// kept until rendreVerrouDonnees or deverrouillerDonnees. The outcome of the first of the two
/// that was not Pris, else Pris.
ResultatVerrou verrouillerDonnees();

/// verrouillerDonnees, then, without waiting, every byte of the lock file (from byte 0 on, however
/// far), held until deverrouillerDonnees: no session is open while it is held, and none opens.
/// Occupe when a session holds any byte (its client, the manager's, the data lock past the
/// wait); otherwise as verrouillerDonnees.
ResultatVerrou verrouillerTout();

/// Releases every lock of this process and closes the lock file (for runs within one process).
void deverrouillerDonnees();

/// The data lock held for the life of the object; `resultat` says whether it was taken (see
/// prendreVerrouDonnees: a Perdu there tells every user that the run writes nothing).
struct GardeDonnees {
    ResultatVerrou resultat = prendreVerrouDonnees();
    GardeDonnees() = default;
    GardeDonnees(const GardeDonnees&) = delete;
    GardeDonnees& operator=(const GardeDonnees&) = delete;
    ~GardeDonnees() {
        if (resultat.pris()) {
            rendreVerrouDonnees();
        }
    }
};
