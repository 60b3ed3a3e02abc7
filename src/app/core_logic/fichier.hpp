// Data files: reading one as a text in blocks, replacing one whole, and the lock on donnee/.
#pragma once

#include <cerrno>
#include <cstddef>
#include <exception>

#include "app/core_logic/flux.hpp"
#include "app/core_logic/tables.hpp"

/// The directory that holds the three data files, under the working directory.
inline constexpr const char* DOSSIER_DONNEES = "donnee";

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

/// Replaces the file at `chemin` by `contenu`, so that it holds either its old content or the
/// new one, whatever happens: the new content goes to a temporary file in the same directory,
/// which is synced, given the old file's permissions and renamed over it; the directory is
/// synced then. Returns 0, or -1 with errno set; on failure the old file is as it was and no
/// temporary file is left.
int remplacerFichier(const char* chemin, const Contenu& contenu);

/// Takes the exclusive lock of donnee/ for the rest of the process (released by the system when
/// the process ends, however it ends). Returns 0 when it is held or when donnee/ cannot be
/// opened at all (the loaders then say why), -1 when another run already holds it. Once it
/// holds the lock, removes the temporary files that a run killed during a save left behind.
int verrouillerDonnees();

/// Releases the lock taken by verrouillerDonnees, if any (for runs within one process).
void deverrouillerDonnees();

/// Opens a data file for reading. Returns its descriptor, or -1 with errno set.
int ouvrirDonnee(const char* chemin);
/// Closes a descriptor opened by ouvrirDonnee.
void fermerDonnee(int fd);

/// What loading a data file gave.
struct Chargement {
    int lignes = 0;             // rows stored
    int erreurOuverture = 0;    // errno when the file could not be opened, 0 otherwise
    bool plein = false;         // a complete record beyond the capacity was dropped
};

/// Loads the records of a data file into a table of `capacite` rows: `lire` converts one whole
/// record from the flux into its own variables (false when it cannot), `ranger` stores the last
/// record read at the row it is given. Reading stops at the first record that does not convert,
/// and at the first complete record beyond the capacity (`plein`). Prints nothing: the loaders
/// say what they must (see chargement.hpp).
template <typename Lire, typename Ranger>
Chargement chargerEnregistrements(const char* chemin, int capacite, Lire&& lire, Ranger&& ranger) {
    Chargement resultat;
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
    fermerDonnee(fd);
    return resultat;
}

/// Raised when another run holds the lock of donnee/: this run must load and write nothing.
struct DonneesOccupees : std::exception {
    const char* what() const noexcept override { return "donnee/ est occupé"; }
};

/// Takes the lock of donnee/ (see verrouillerDonnees) or raises DonneesOccupees.
inline void exigerVerrou() {
    if (verrouillerDonnees() != 0) {
        throw DonneesOccupees{};
    }
}
