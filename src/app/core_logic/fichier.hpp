// Data files: opening and loading one, replacing one whole, and the locks that let sessions
// share donnee/.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "app/core_logic/flux.hpp"
#include "app/core_logic/tables.hpp"

/// The directory that holds the three data files, under the working directory.
inline constexpr const char* DOSSIER_DONNEES = "donnee";
/// The catalogue file (articles), the client file (clients) and the password file
/// (mot_de_passe), relative to the working directory.
inline constexpr const char* FICHIER_ARTICLES = "donnee/articles.txt";
inline constexpr const char* FICHIER_CLIENTS = "donnee/client.txt";
inline constexpr const char* FICHIER_MDP = "donnee/mdp.txt";

/// The new content of a data file, built in memory before the file is replaced.
struct Contenu {
    static constexpr std::size_t CAPACITE = 32 * 1024;
    char octets[CAPACITE];
    std::size_t taille = 0;
    bool deborde = false;  // a text did not fit: the content must not be written
};

/// Appends text in the common conversions of formaterCourant to `contenu`; marks it as
/// overflowing when the text does not fit (or holds another conversion: nothing is written then).
void ajouterTexte(Contenu& contenu, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Outcomes of remplacerFichier and creerFichier; errno says more for every one but the first.
inline constexpr int REMPLACEMENT_FAIT = 0;
inline constexpr int REMPLACEMENT_ECHOUE = -1;  // nothing written: the old file is as it was
/// Refused: the new file could not keep the old one's owner and group, and would have taken
/// access away from them (errno EPERM); the old file is as it was.
inline constexpr int REMPLACEMENT_PROPRIETAIRE = -2;
/// The new content is in place, but the directory could not be synced: it may not last.
inline constexpr int REMPLACEMENT_NON_DURABLE = -3;
/// Refused: this run did not read the file whole, so its table would lose what it did not see
/// (errno: the read's error; ESTALE when the file no longer ends its records where this run's
/// load did, see refusDeRelecture); the old file is as it was.
inline constexpr int REMPLACEMENT_LECTURE_INCOMPLETE = -4;
/// Refused: another session held the data lock longer than a save waits; the old file is as it
/// was.
inline constexpr int REMPLACEMENT_VERROU = -5;
/// Refused: this run lost its lock file (VERROU_PERDU) and writes nothing any more; the old file
/// is as it was.
inline constexpr int REMPLACEMENT_VERROU_PERDU = -6;
/// Refused: the new file could not be given the old one's access ACL, or have none as the old one
/// had none (errno says why); the old file is as it was.
inline constexpr int REMPLACEMENT_ACL = -7;

/// Replaces the file at `chemin` by `contenu`, so that it holds either its old content or the
/// new one, whatever happens: the new content goes to a temporary file in the same directory,
/// which gets the old file's owner, group, read, write and execute bits (never a set-id or sticky
/// bit) and access ACL, is synced and renamed over it; the directory is synced then. Returns one
/// of the REMPLACEMENT_ outcomes; on every failure but REMPLACEMENT_NON_DURABLE the old file is
/// as it was, and no temporary file is left. A symbolic link at `chemin` is refused
/// (REMPLACEMENT_ECHOUE, errno ELOOP): neither it nor what it points to is replaced.
int remplacerFichier(const char* chemin, const Contenu& contenu);

/// The name, without its directory, of a new temporary file for a save of the data file
/// `chemin`: a dot, the file's name, a marker that nobody types by hand and six random letters
/// or digits (".client.txt.~boutique~Ab12Cd").
std::string nomTemporaire(const char* chemin);

/// Whether `nom` is a name that nomTemporaire makes for one of the three data files: the only
/// files of donnee/ that the sweep of the data lock ever removes.
bool estTemporaire(std::string_view nom);

/// remplacerFichier under the data lock (see prendreVerrouDonnees): REMPLACEMENT_VERROU when it
/// could not be had in time, REMPLACEMENT_ECHOUE with errno set when it cannot be taken at all.
int remplacerSousVerrou(const char* chemin, const Contenu& contenu);

/// The outcome of a save that could not take the data lock (`resultat` of a GardeDonnees that
/// failed): REMPLACEMENT_VERROU, REMPLACEMENT_VERROU_PERDU, or REMPLACEMENT_ECHOUE with errno as
/// the lock left it.
int echecDuVerrou(int resultat);

/// Creates the file at `chemin` with `contenu` and the permissions `droits`, only if no file of
/// that name exists: at every moment there is either no file there or the whole new one.
/// Returns one of the REMPLACEMENT_ outcomes; REMPLACEMENT_ECHOUE with errno EEXIST when the
/// name is taken.
int creerFichier(const char* chemin, const Contenu& contenu, mode_t droits);

/// Records how this run's latest load of `chemin` ended: `erreur` is 0 when the table holds what
/// the file holds (see erreurDeChargement), else the errno that kept it from doing so. A file
/// whose table was not read whole is not replaced (REMPLACEMENT_LECTURE_INCOMPLETE).
void noterLecture(const char* chemin, int erreur);

// Sessions share donnee/ through kernel locks on bytes of one hidden file, FICHIER_VERROU, that
// never holds data: the data lock, held for the milliseconds of a load or a save; the manager's
// session; one per client number. They belong to the run's open lock file and the system
// releases them however the run ends (SIGKILL included).

/// The lock file; created when missing, and given the data files' group, read and write bits and
/// access ACL by every run that owns it.
inline constexpr const char* FICHIER_VERROU = "donnee/.verrou";
/// The bytes of the lock file that stand for each lock, never written: the data lock, the
/// manager's session, and one per client number after those two.
inline constexpr off_t OCTET_DONNEES = 0;
inline constexpr off_t OCTET_RESPONSABLE = 1;
constexpr off_t octetDuClient(int numero) {
    return 2 + static_cast<off_t>(numero);
}
/// How long a load or a save waits for the data lock before giving up.
inline constexpr std::chrono::milliseconds ATTENTE_VERROU_MAX{5000};

/// The outcomes of the locks below.
inline constexpr int VERROU_PRIS = 0;         // held (also by a run that goes without locks)
inline constexpr int VERROU_OCCUPE = -1;      // another session holds it
inline constexpr int VERROU_IMPOSSIBLE = -2;  // the system refused it: errno says why
/// The lock file that this run locks is no longer the file named FICHIER_VERROU (it was removed
/// or replaced after the run's first lock): another session may hold the same locks on the new
/// one, so this run can no longer know that it was alone, and writes nothing from then on. Every
/// later data lock of the run gives it; nothing is held.
inline constexpr int VERROU_PERDU = -3;
/// The lock file exists, but this run, which may write in donnee/, may not open it for writing
/// (errno says why): it must load and write nothing.
inline constexpr int VERROU_INACCESSIBLE = -4;

/// Whether this run has lost its lock file (VERROU_PERDU): it must then end with status 1.
bool verrouPerdu();
/// True the first time it is asked after the run lost its lock file, false before and after: the
/// one who gets true says it, so that it is said once.
bool perteDuVerrouASignaler();

/// Opens the lock file for the rest of the process, creating it when missing; a run that owns it
/// gives it the data files' group, read and write bits and access ACL first (see alignerVerrou).
/// Returns VERROU_PRIS, also when donnee/ is missing or this run may not write in it (the run
/// then goes without locks: it can overwrite nobody, and the savers say why they fail);
/// VERROU_INACCESSIBLE with errno set when the lock file exists but this run, which may write in
/// donnee/, may not open it for writing; VERROU_IMPOSSIBLE with errno set when a run that could
/// write cannot lock for another reason. On those two the run must load and write nothing.
int preparerVerrous();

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
/// Once it is held, removes the temporary files that a run killed during a save left behind.
/// Returns VERROU_PRIS (also without locks), VERROU_OCCUPE when another session still holds it
/// after the wait, VERROU_IMPOSSIBLE with errno set, VERROU_PERDU.
int prendreVerrouDonnees();
/// Gives back one hold of the data lock taken by prendreVerrouDonnees.
void rendreVerrouDonnees();

/// Takes the manager's session lock for the rest of the process, without waiting, and checks
/// the lock file as prendreVerrouDonnees does. Returns 0 (also without locks), -1 when another
/// manager session holds it, -2 with errno set, VERROU_PERDU.
int verrouillerResponsable();
/// Takes the session lock of client `numero` (> 0) for the rest of the process, without
/// waiting, and checks the lock file as prendreVerrouDonnees does. Returns 0 (also without
/// locks), -1 when another session serves that client, -2 with errno set, VERROU_PERDU.
int verrouillerClient(int numero);
/// Gives back the session lock of client `numero` that verrouillerClient took, so that another
/// session may serve that client. Cannot fail: a lock this run does not hold is left as it is.
void deverrouillerClient(int numero);
/// Whether another session holds the session lock of client `numero` (> 0): a till serves that
/// client now. Only asks, never takes it; false without locks, or when the system cannot say.
bool clientServiAilleurs(int numero);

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
/// kept until rendreVerrouDonnees or deverrouillerDonnees. Returns the VERROU_ outcome of the
/// one that did not give VERROU_PRIS, else VERROU_PRIS.
int verrouillerDonnees();

/// Releases every lock of this process and closes the lock file (for runs within one process).
void deverrouillerDonnees();

/// The data lock held for the life of the object; `resultat` says whether it was taken (see
/// prendreVerrouDonnees: a VERROU_PERDU there tells every user that the run writes nothing).
struct GardeDonnees {
    int resultat = prendreVerrouDonnees();
    GardeDonnees() = default;
    GardeDonnees(const GardeDonnees&) = delete;
    GardeDonnees& operator=(const GardeDonnees&) = delete;
    ~GardeDonnees() {
        if (resultat == 0) {
            rendreVerrouDonnees();
        }
    }
};

/// Opens a data file for reading, without ever blocking. Returns its descriptor, or -1 with
/// errno set; anything but a regular file is refused (ELOOP for a symbolic link, which is never
/// followed; EISDIR for a directory, EINVAL for a FIFO, a socket or a device).
int ouvrirDonnee(const char* chemin);
/// Closes a descriptor opened by ouvrirDonnee.
void fermerDonnee(int fd);

/// What loading a data file gave.
struct Chargement {
    const char* chemin = nullptr;  // the file loaded
    int lignes = 0;                // rows stored
    int erreurOuverture = 0;       // errno when the file could not be opened, 0 otherwise
    int erreurLecture = 0;         // errno when a read failed before the end of the file
    bool plein = false;            // a complete record beyond the capacity was dropped
    // What the table does not hold: the file's bytes from `debutReste` (its first byte that is
    // not white space after the last record stored, or its first such byte when none was) to
    // its end; `reste` is false when there is none.
    off_t debutReste = 0;
    bool reste = false;
};

/// The errno that keeps the table of `chargement` from standing for its file: an open that
/// failed for any reason but a missing file (ENOENT: the table is empty and a save creates the
/// file), or a read that failed before the end. 0 when the table holds what the file holds.
inline int erreurDeChargement(const Chargement& chargement) {
    if (chargement.erreurOuverture != 0 && chargement.erreurOuverture != ENOENT) {
        return chargement.erreurOuverture;
    }
    return chargement.erreurLecture;
}

/// Loads the records of a data file into a table of `capacite` rows: `lire` converts one whole
/// record from the flux into its own variables (false when it cannot), `ranger` stores the last
/// record read at the row it is given. Reading stops at the first record that does not convert,
/// and at the first complete record beyond the capacity (`plein`). Prints nothing: the loaders
/// say what they must (see rapports.hpp).
template <typename Lire, typename Ranger>
Chargement chargerEnregistrements(const char* chemin, int capacite, Lire&& lire, Ranger&& ranger);

/// chargerEnregistrements over the data file open at `fd`, which stays open; `resultat.chemin`
/// is the caller's.
template <typename Lire, typename Ranger>
void lireEnregistrements(Chargement& resultat, int fd, int capacite, Lire&& lire, Ranger&& ranger) {
    if (capacite > TAILLE_MAX) {
        capacite = TAILLE_MAX;
    }
    Flux flux;
    ouvrirFlux(flux, fd);
    for (;;) {
        // Each record starts past the white space that its first conversion skips: where the
        // records that are not stored begin.
        resultat.reste = sauterBlancs(flux);
        resultat.debutReste = static_cast<off_t>(positionFlux(flux));
        if (!resultat.reste || !lire(flux)) {
            break;
        }
        if (resultat.lignes >= capacite) {
            resultat.plein = true;
            break;
        }
        ranger(resultat.lignes);
        ++resultat.lignes;
    }
    // A record that does not convert ends the load as the end of the file does; a failed read
    // does not: what came after it was never seen.
    if (!resultat.plein) {
        resultat.erreurLecture = flux.erreur;
    }
}

template <typename Lire, typename Ranger>
Chargement chargerEnregistrements(const char* chemin, int capacite, Lire&& lire, Ranger&& ranger) {
    Chargement resultat;
    resultat.chemin = chemin;
    const int fd = ouvrirDonnee(chemin);
    if (fd < 0) {
        resultat.erreurOuverture = errno;
        return resultat;
    }
    lireEnregistrements(resultat, fd, capacite, lire, ranger);
    fermerDonnee(fd);
    return resultat;
}

/// Records where this run's latest load of `chargement.chemin` stopped (its rows stored, and
/// whether anything followed them), for refusDeRelecture.
void noterArret(const Chargement& chargement);

/// Forgets what noterLecture and noterArret recorded (for runs within one process that change
/// their working directory, such as tests).
void oublierChargements();

/// A data file parsed again by a save, under the hold of the data lock that its replacement is
/// made under: the records as a load stores them (capacity TAILLE_MAX), and the file kept open
/// so that what follows them goes into the new file (remplacerApresRelecture).
struct Relecture {
    Chargement chargement;
    int fd = -1;  // the file parsed, open until the save is done; -1 when it could not be opened
    Relecture() = default;
    Relecture(const Relecture&) = delete;
    Relecture& operator=(const Relecture&) = delete;
    ~Relecture() {
        if (fd >= 0) {
            fermerDonnee(fd);
        }
    }
};

/// Parses `chemin` into `relu` as chargerEnregistrements does, silently, keeping it open.
template <typename Lire, typename Ranger>
void relireEnregistrements(Relecture& relu, const char* chemin, Lire&& lire, Ranger&& ranger) {
    relu.chargement.chemin = chemin;
    relu.fd = ouvrirDonnee(chemin);
    if (relu.fd < 0) {
        relu.chargement.erreurOuverture = errno;
        return;
    }
    lireEnregistrements(relu.chargement, relu.fd, TAILLE_MAX, lire, ranger);
}

/// Whether a save may replace the file that `relu` parsed: REMPLACEMENT_FAIT when it may (a
/// missing file included: the save writes its own rows alone), else the refusal, errno set: a
/// file that this run's load did not read whole, a read that failed, and, with
/// `commeLeChargement` (a save that writes its own table in place of the rows parsed), a parse
/// that stopped at another record than this run's latest load of the file (another number of
/// rows stored, or something after them on one side only: the file was edited meanwhile;
/// ESTALE), all REMPLACEMENT_LECTURE_INCOMPLETE; an open that failed for any reason but a
/// missing file, REMPLACEMENT_ECHOUE.
int refusDeRelecture(const Relecture& relu, bool commeLeChargement);

/// remplacerFichier by `contenu` followed by what `relu` did not store: the parsed file's bytes
/// from `debutReste` to its end, as they are, copied in blocks from the open file however long
/// it is. A read that fails while copying is REMPLACEMENT_LECTURE_INCOMPLETE (errno set), the
/// old file as it was.
int remplacerApresRelecture(const char* chemin, const Contenu& contenu, const Relecture& relu);

/// Raised when the data lock stays held by another session longer than a run waits for it: this
/// run must load and write nothing.
struct DonneesOccupees : std::exception {
    const char* what() const noexcept override { return "donnee/ est occupé"; }
};

/// Raised when a lock cannot be taken for a reason other than another session: this run must
/// load and write nothing. `erreur` is the system's errno.
struct VerrouImpossible : std::exception {
    int erreur = 0;
    explicit VerrouImpossible(int e) : erreur(e) {}
    const char* what() const noexcept override { return "verrou de donnee/ impossible"; }
};

/// Raised when the lock file exists but this run may not open it for writing, though it may write
/// in donnee/ (preparerVerrous gave VERROU_INACCESSIBLE): this run must load and write nothing.
/// `erreur` is the system's errno.
struct VerrouInaccessible : std::exception {
    int erreur = 0;
    explicit VerrouInaccessible(int e) : erreur(e) {}
    const char* what() const noexcept override { return "donnee/.verrou inaccessible"; }
};

/// Raised when another manager session is open on donnee/: this one loads and writes nothing.
struct ResponsableOccupe : std::exception {
    const char* what() const noexcept override { return "un autre responsable est connecté"; }
};

/// Runs `charger` holding the data lock, so that no session replaces a file while it reads:
/// the tables it loads are one consistent snapshot. Raises DonneesOccupees or VerrouImpossible,
/// before `charger` runs, when the lock cannot be had; after VERROU_PERDU, `charger` runs all
/// the same (the run writes nothing any more).
template <typename Charger>
void chargerSousVerrou(Charger&& charger);

/// preparerVerrous, or raises VerrouInaccessible (on VERROU_INACCESSIBLE) or VerrouImpossible.
inline void exigerVerrous() {
    const int pret = preparerVerrous();
    if (pret == VERROU_INACCESSIBLE) {
        throw VerrouInaccessible{errno};
    }
    if (pret != 0) {
        throw VerrouImpossible{errno};
    }
}

/// The outcome of a lock that a run cannot go on without: returns on 0, and on VERROU_PERDU
/// (the run goes on, but its saves refuse); raises Occupe (DonneesOccupees unless another is
/// given) on -1, VerrouImpossible on -2.
template <typename Occupe = DonneesOccupees>
void exigerResultat(int resultat) {
    if (resultat == -1) {
        throw Occupe{};
    }
    if (resultat != 0 && resultat != VERROU_PERDU) {
        throw VerrouImpossible{errno};
    }
}

template <typename Charger>
void chargerSousVerrou(Charger&& charger) {
    const GardeDonnees garde;
    exigerResultat(garde.resultat);
    charger();
}
