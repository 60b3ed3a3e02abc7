// Whole-file replacement: the new content of a data file built in memory, and the replacement
// or creation that leaves at every moment either the old file or the whole new one.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "app/core_logic/magasin/fichiers/verrous.hpp"

struct Relecture;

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

/// What a replacement or a creation gave; every outcome but Fait leaves the old file as it was,
/// unless said otherwise.
enum class IssueRemplacement {
    Fait,
    Echoue,  // nothing written (`erreur` says why)
    /// Refused: the new file could not keep the old one's owner and group, and would have taken
    /// access away from them (`erreur` EPERM).
    Proprietaire,
    /// The new content is in place, but the directory could not be synced (`erreur` says why):
    /// it may not last.
    NonDurable,
    /// Refused: this run did not read the file whole, so its table would lose what it did not
    /// see (`erreur`: the read's error; ESTALE when the file no longer ends its records where
    /// this run's load did, see refusDeRelecture).
    LectureIncomplete,
    /// Refused: the data lock could not be had; `verrou` says how (Occupe: another session held
    /// it longer than a save waits; Perdu: this run lost its lock file and writes nothing any
    /// more; Impossible, `erreur` set).
    VerrouRefuse,
    /// Refused: the new file could not be given the old one's access ACL, or have none as the
    /// old one had none (`erreur` says why).
    Acl,
};

/// The outcome of a replacement, with the system's errno for every one but Fait (and but a
/// VerrouRefuse that is not Impossible).
struct ResultatRemplacement {
    IssueRemplacement issue = IssueRemplacement::Fait;
    int erreur = 0;
    IssueVerrou verrou = IssueVerrou::Pris;  // for VerrouRefuse: the lock's own outcome
    bool fait() const { return issue == IssueRemplacement::Fait; }
    /// Whether the data lock was refused with `attendu` (VerrouRefuse).
    bool verrouRefuse(IssueVerrou attendu) const {
        return issue == IssueRemplacement::VerrouRefuse && verrou == attendu;
    }
};

/// The outcome of a save whose data lock was not had (`verrou` not Pris): VerrouRefuse, with the
/// lock's outcome and errno.
inline ResultatRemplacement remplacementRefusePar(const ResultatVerrou& verrou) {
    return {IssueRemplacement::VerrouRefuse, verrou.erreur, verrou.issue};
}

/// Replaces the file at `chemin` by `contenu`, so that it holds either its old content or the
/// new one, whatever happens: the new content goes to a temporary file in the same directory,
/// which gets the old file's owner, group, read, write and execute bits (never a set-id or sticky
/// bit) and access ACL, is synced and renamed over it; the directory is synced then. On every
/// failure but NonDurable the old file is as it was, and no temporary file is left. A symbolic
/// link at `chemin` is refused (Echoue, ELOOP): neither it nor what it points to is replaced.
/// A file whose latest load did not read it whole (retenirErreurDeChargement) is refused
/// (LectureIncomplete).
/// REQUIRES: the data lock held.
ResultatRemplacement remplacerFichier(const char* chemin, const Contenu& contenu);

/// remplacerFichier under its own hold of the data lock (see prendreVerrouDonnees):
/// VerrouRefuse when it could not be had. Requires nothing: it takes the hold itself.
ResultatRemplacement remplacerSousVerrou(const char* chemin, const Contenu& contenu);

/// Creates the file at `chemin` with `contenu` and the permissions `droits`, only if no file of
/// that name exists: at every moment there is either no file there or the whole new one.
/// Echoue with `erreur` EEXIST when the name is taken.
/// REQUIRES: the data lock held.
ResultatRemplacement creerFichier(const char* chemin, const Contenu& contenu, mode_t droits);

/// creerFichier, with the group, the read, write and execute bits and the access ACL of the file
/// at `modele` (the new file is this run's account's): a file made beside a shared file is
/// shared as it is. The group is kept only where this account may give it.
ResultatRemplacement creerFichierComme(const char* chemin, const Contenu& contenu,
                                       const char* modele);

/// Whether a save may replace the file that `relu` parsed: Fait when it may (a missing file
/// included: the save writes its own rows alone), else the refusal: a file that this run's load
/// did not read whole, a read that failed, and, with `commeLeChargement` (a save that writes its
/// own table in place of the rows parsed), a parse that stopped at another record than this
/// run's latest load of the file (arretChange: the file was edited meanwhile; ESTALE), all
/// LectureIncomplete; an open that failed for any reason but a missing file, Echoue.
/// REQUIRES: the data lock held since `relu` was parsed.
ResultatRemplacement refusDeRelecture(const Relecture& relu, bool commeLeChargement);

/// remplacerFichier by `contenu` followed by what `relu` did not store: the parsed file's bytes
/// from `debutReste` to its end, as they are, copied in blocks from the open file however long
/// it is (the copy of the unread rest). A read that fails while copying is LectureIncomplete,
/// the old file as it was.
/// REQUIRES: the data lock held since `relu` was parsed.
ResultatRemplacement remplacerApresRelecture(const char* chemin, const Contenu& contenu,
                                             const Relecture& relu);
