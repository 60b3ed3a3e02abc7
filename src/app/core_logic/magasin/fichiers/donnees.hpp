// The data files: where they are, opening one safely, loading its records into a table, and
// what this run remembers of each load for the saves that follow.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/tables.hpp"

/// The directory that holds the three data files, under the working directory.
inline constexpr const char* DOSSIER_DONNEES = "donnee";
/// The catalogue file (articles), the client file (clients) and the password file
/// (mot_de_passe), relative to the working directory.
inline constexpr const char* FICHIER_ARTICLES = "donnee/articles.txt";
inline constexpr const char* FICHIER_CLIENTS = "donnee/client.txt";
inline constexpr const char* FICHIER_MDP = "donnee/mdp.txt";

/// The file whose presence puts the shop on a server; without it the shop is on the data files.
inline constexpr const char* FICHIER_SERVEUR = "donnee/serveur.conf";

/// The marker of a move of the shop from the files to a server that has not ended yet.
inline constexpr const char* FICHIER_DEMENAGEMENT = "donnee/avant-serveur/demenagement-en-cours";

/// Whether donnee/serveur.conf exists (as an entry of donnee/, whatever it is): the shop is then
/// on a server. False also when donnee/ cannot be searched: the data files' own opening says why.
bool serveurChoisi();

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
    bool deborde = false;          // a complete record beyond the capacity was dropped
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

/// Where a load that did not read its file whole stopped: the record where reading stops (1 for
/// the first), the line of the file where that record begins (1 for the first), and whether it
/// is a complete record past the capacity (else one that does not convert).
struct ArretDeLecture {
    int enregistrement = 0;
    int ligne = 0;
    bool deborde = false;
};

/// Whether `chargement` stopped before the end of its file at a record it did not store (see
/// Chargement::reste), and where (`arret`); the line is counted in the file as it is now. False,
/// `arret` left as it was, when the table holds every record of the file or the load failed
/// (see erreurDeChargement).
bool arretDeLecture(const Chargement& chargement, ArretDeLecture& arret);

/// Loads the records of a data file into a table of `capacite` rows: `lire` converts one whole
/// record from the flux into its own variables (false when it cannot), `ranger` stores the last
/// record read at the row it is given. Reading stops at the first record that does not convert,
/// and at the first complete record beyond the capacity (`deborde`). Prints nothing: the loaders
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
            resultat.deborde = true;
            break;
        }
        ranger(resultat.lignes);
        ++resultat.lignes;
    }
    // A record that does not convert ends the load as the end of the file does; a failed read
    // does not: what came after it was never seen.
    if (!resultat.deborde) {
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

/// Records whether this run's latest load of `chemin` read it whole: `erreur` is 0 when the
/// table holds what the file holds (see erreurDeChargement), else the errno that kept it from
/// doing so. A file whose table was not read whole is not replaced (see remplacement.hpp).
void retenirErreurDeChargement(const char* chemin, int erreur);
/// The errno that retenirErreurDeChargement last recorded for `chemin`: 0 when its latest load
/// read it whole, or when this run never loaded it.
int erreurRetenue(const char* chemin);

/// Records where this run's latest load of `chargement.chemin` stopped (its rows stored, and
/// whether anything followed them), for the saves that write their own table in its place.
void noterArret(const Chargement& chargement);
/// Whether this run loaded `chargement.chemin` and its latest load stopped at another record
/// than `chargement` did (another number of rows stored, or something after them on one side
/// only): the file was edited in between.
bool arretChange(const Chargement& chargement);

/// Forgets what retenirErreurDeChargement and noterArret recorded (for runs within one process
/// that change their working directory, such as tests).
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
/// REQUIRES: the data lock held, and kept until the save that uses `relu` is done.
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

/// An account as the system's account database gives it.
struct Compte {
    std::string nom;
    std::string dossier;  // its home directory
    gid_t groupe = 0;     // its main group
};
/// The account `uid`; none when the database has no entry for it or cannot be read.
std::optional<Compte> compteDe(uid_t uid);
/// A group as the system's group database gives it.
struct Groupe {
    std::string nom;
    std::vector<std::string> membres;  // the accounts it lists besides those of its main group
};
/// The group `gid`; none when the database has no entry for it or cannot be read.
std::optional<Groupe> groupeDe(gid_t gid);
/// The name of the account `uid`, or its number when it has none (as chown takes either).
std::string nomDuCompte(uid_t uid);
/// The name of the group `gid`, or its number when it has none (as chgrp takes either).
std::string nomDuGroupe(gid_t gid);

/// Permission bits for a new file that replaces nothing: 0666 less the umask.
mode_t droitsParDefaut();

/// Gives the open file `fd` exactly the access ACL of the file at `modele`, or none when it has
/// none (one that `fd` inherited from its directory's default ACL is removed). Returns 0 when
/// done, and where the file system has no ACLs; else the errno of the call that failed. Setting
/// an ACL also sets the group bits of the mode from its mask: a fchmod must come after it.
int copierAcl(const char* modele, int fd);
