// Data files: reading one as a text in blocks, replacing one whole, and the lock on donnee/.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <exception>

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
/// (errno: the read's error); the old file is as it was.
inline constexpr int REMPLACEMENT_LECTURE_INCOMPLETE = -4;

/// Replaces the file at `chemin` by `contenu`, so that it holds either its old content or the
/// new one, whatever happens: the new content goes to a temporary file in the same directory,
/// which gets the old file's owner, group and permissions, is synced and renamed over it; the
/// directory is synced then. Returns one of the REMPLACEMENT_ outcomes; on every failure but
/// REMPLACEMENT_NON_DURABLE the old file is as it was, and no temporary file is left.
int remplacerFichier(const char* chemin, const Contenu& contenu);

/// Creates the file at `chemin` with `contenu` and the permissions `droits`, only if no file of
/// that name exists: at every moment there is either no file there or the whole new one.
/// Returns one of the REMPLACEMENT_ outcomes; REMPLACEMENT_ECHOUE with errno EEXIST when the
/// name is taken.
int creerFichier(const char* chemin, const Contenu& contenu, mode_t droits);

/// Records how this run's load of `chemin` ended: `erreur` is 0 when the file was read to its
/// end (or to its first malformed record), else the errno of the read that failed. A file whose
/// table was not read whole is not replaced (REMPLACEMENT_LECTURE_INCOMPLETE).
void noterLecture(const char* chemin, int erreur);

/// Takes the exclusive lock of donnee/ for the rest of the process (released by the system when
/// the process ends, however it ends). Returns 0 when it is held or when donnee/ cannot be
/// opened at all (the loaders then say why), -1 when another run already holds it, -2 with
/// errno set when the lock cannot be taken for another reason. Once it holds the lock, removes
/// the temporary files that a run killed during a save left behind.
int verrouillerDonnees();

/// Releases the lock taken by verrouillerDonnees, if any (for runs within one process).
void deverrouillerDonnees();

/// Opens a data file for reading, without ever blocking. Returns its descriptor, or -1 with
/// errno set; anything but a regular file is refused (EISDIR for a directory, EINVAL for a
/// FIFO, a socket or a device).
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
};

/// Loads the records of a data file into a table of `capacite` rows: `lire` converts one whole
/// record from the flux into its own variables (false when it cannot), `ranger` stores the last
/// record read at the row it is given. Reading stops at the first record that does not convert,
/// and at the first complete record beyond the capacity (`plein`). Prints nothing: the loaders
/// say what they must (see rapports.hpp).
template <typename Lire, typename Ranger>
Chargement chargerEnregistrements(const char* chemin, int capacite, Lire&& lire, Ranger&& ranger) {
    Chargement resultat;
    resultat.chemin = chemin;
    const int fd = ouvrirDonnee(chemin);
    if (fd < 0) {
        resultat.erreurOuverture = errno;
        return resultat;
    }
    if (capacite > TAILLE_MAX) {
        capacite = TAILLE_MAX;
    }
    Flux flux;
    ouvrirFlux(flux, fd);
    while (lire(flux)) {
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
    fermerDonnee(fd);
    return resultat;
}

/// Raised when another run holds the lock of donnee/: this run must load and write nothing.
struct DonneesOccupees : std::exception {
    const char* what() const noexcept override { return "donnee/ est occupé"; }
};

/// Raised when the lock of donnee/ cannot be taken for a reason other than another run: this
/// run must load and write nothing. `erreur` is the system's errno.
struct VerrouImpossible : std::exception {
    int erreur = 0;
    explicit VerrouImpossible(int e) : erreur(e) {}
    const char* what() const noexcept override { return "verrou de donnee/ impossible"; }
};

/// Takes the lock of donnee/ (see verrouillerDonnees) or raises DonneesOccupees or
/// VerrouImpossible.
inline void exigerVerrou() {
    switch (verrouillerDonnees()) {
        case 0:
            return;
        case -1:
            throw DonneesOccupees{};
        default:
            throw VerrouImpossible{errno};
    }
}
