// Whole-file replacement: a data file replaced without ever losing it, its owner or its rights.
#include "app/core_logic/magasin/fichiers/remplacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <optional>
#include <string>

#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/console/format.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/temporaires.hpp"

namespace {

ResultatRemplacement echec(IssueRemplacement issue, int erreur) {
    return {issue, erreur, IssueVerrou::Pris};
}

std::string dossierDe(const std::string& chemin) {
    const std::size_t barre = chemin.rfind('/');
    return barre == std::string::npos ? "." : chemin.substr(0, barre);
}

// Whether the file at `chemin` may be replaced: 0 when it may, else the errno of opening it for
// writing (EACCES, EROFS). A file that exists but that this user may not write (a read-only
// catalogue) is refused as opening it for writing would be, rather than silently replaced by the
// rename.
int refusDEcriture(const char* chemin) {
    if (::faccessat(AT_FDCWD, chemin, F_OK, AT_EACCESS) != 0) {
        return 0;  // a new file: creating the temporary file will say whether it can be
    }
    return ::faccessat(AT_FDCWD, chemin, W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Whether the account `uid` belongs to the group `gid` (as its main group or as a member).
bool membreDuGroupe(uid_t uid, gid_t gid) {
    const std::optional<Compte> compte = compteDe(uid);
    if (!compte) {
        return false;
    }
    if (compte->groupe == gid) {
        return true;
    }
    const std::optional<Groupe> groupe = groupeDe(gid);
    return groupe && std::find(groupe->membres.begin(), groupe->membres.end(), compte->nom) !=
                         groupe->membres.end();
}

// The read and write bits that the permission class of a file gives someone, from its mode.
constexpr mode_t LECTURE_ECRITURE = 06;
mode_t bitsProprietaire(mode_t mode) {
    return (mode >> 6) & LECTURE_ECRITURE;
}
mode_t bitsGroupe(mode_t mode) {
    return (mode >> 3) & LECTURE_ECRITURE;
}
mode_t bitsAutres(mode_t mode) {
    return mode & LECTURE_ECRITURE;
}

// Whether a file owned by `neuf` (its uid and gid), with the old mode, would give the old
// file's owner or group less reading or writing than they had.
bool retireAcces(const struct stat& ancien, uid_t uidNeuf, gid_t gidNeuf) {
    const mode_t mode = ancien.st_mode;
    mode_t proprietaire = bitsAutres(mode);
    if (uidNeuf == ancien.st_uid) {
        proprietaire = bitsProprietaire(mode);
    } else if (membreDuGroupe(ancien.st_uid, gidNeuf)) {
        proprietaire = bitsGroupe(mode);
    }
    const mode_t groupe = gidNeuf == ancien.st_gid ? bitsGroupe(mode) : bitsAutres(mode);
    return (bitsProprietaire(mode) & ~proprietaire) != 0 || (bitsGroupe(mode) & ~groupe) != 0;
}

// Gives the new file `fd` the old file's owner and group wherever the system allows it (root:
// both; another account: the group, when it belongs to it). 0 when done; EPERM when what could
// be kept would take access away from the old file's owner or group; else the errno of fstat.
int garderProprietaire(int fd, const struct stat& ancien) {
    if (::fchown(fd, ancien.st_uid, ancien.st_gid) == 0) {
        return 0;
    }
    static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), ancien.st_gid));
    struct stat neuf {};
    if (::fstat(fd, &neuf) != 0) {
        return errno;
    }
    return retireAcces(ancien, neuf.st_uid, neuf.st_gid) ? EPERM : 0;
}

// Syncs the directory `dossier`, so that a rename or a link in it lasts: 0, or the errno of the
// failure. A directory that this run may write but not read cannot be opened to be synced at
// all: that is its owner's choice, not a failure of the save.
int synchroniserDossier(const std::string& dossier) {
    const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno == EACCES ? 0 : errno;
    }
    const int erreur = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return erreur;
}

// The outcome of a file now in place: Fait once its directory is synced, NonDurable otherwise.
ResultatRemplacement apresLeNom(const std::string& dossier) {
    const int erreur = synchroniserDossier(dossier);
    return erreur == 0 ? ResultatRemplacement{} : echec(IssueRemplacement::NonDurable, erreur);
}

// Appends to `fd` the bytes of `source` from `debut` to its end, in blocks, never the whole at
// once. Fait; LectureIncomplete when a read fails, Echoue when a write does.
ResultatRemplacement copierReste(int fd, int source, off_t debut) {
    char bloc[TAILLE_BLOC];
    for (;;) {
        const ssize_t n = ::pread(source, bloc, sizeof bloc, debut);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return echec(IssueRemplacement::LectureIncomplete, errno);
        }
        if (n == 0) {
            return {};
        }
        if (!ecrireTout(fd, bloc, static_cast<std::size_t>(n))) {
            return echec(IssueRemplacement::Echoue, errno);
        }
        debut += n;
    }
}

// Writes the new file open at `fd`: `contenu`, then the bytes of `source` (when it is not -1)
// from `debut`; the old file's owner, group and ACL when it replaces one (`ancien`), the mode
// `droits`, synced.
ResultatRemplacement ecrireNouveau(int fd, const char* chemin, const Contenu& contenu, int source,
                                   off_t debut, const struct stat* ancien, mode_t droits) {
    if (!ecrireTout(fd, contenu.octets, contenu.taille)) {
        return echec(IssueRemplacement::Echoue, errno);
    }
    if (source >= 0) {
        if (const ResultatRemplacement copie = copierReste(fd, source, debut); !copie.fait()) {
            return copie;
        }
    }
    if (ancien != nullptr) {
        if (const int erreur = garderProprietaire(fd, *ancien); erreur != 0) {
            return echec(IssueRemplacement::Proprietaire, erreur);
        }
        // Before the fchmod, which then sets the group bits as the old mode has them (the ACL's
        // mask).
        if (const int erreur = copierAcl(chemin, fd); erreur != 0) {
            return echec(IssueRemplacement::Acl, erreur);
        }
    }
    if (::fchmod(fd, droits) != 0 || ::fsync(fd) != 0) {
        return echec(IssueRemplacement::Echoue, errno);
    }
    return {};
}

// remplacerFichier, with after `contenu` the bytes of `source` (when it is not -1) from `debut`.
ResultatRemplacement remplacer(const char* chemin, const Contenu& contenu, int source,
                               off_t debut) {
    if (const int erreur = erreurRetenue(chemin); erreur != 0) {
        return echec(IssueRemplacement::LectureIncomplete, erreur);
    }
    if (contenu.deborde) {
        return echec(IssueRemplacement::Echoue, EFBIG);
    }
    const std::string dossier = dossierDe(chemin);
    struct stat ancien {};
    const bool remplace = ::lstat(chemin, &ancien) == 0;
    if (remplace && S_ISLNK(ancien.st_mode)) {
        // A link is no data file: replacing it would give its target's content a new home, and
        // following it would write wherever it points.
        return echec(IssueRemplacement::Echoue, ELOOP);
    }
    if (const int erreur = refusDEcriture(chemin); erreur != 0) {
        return echec(IssueRemplacement::Echoue, erreur);
    }
    // Read, write and execute bits only: a set-id or sticky bit is nobody's to give a data file.
    const mode_t droits = remplace ? (ancien.st_mode & 0777) : droitsParDefaut();

    std::string temporaire;
    const int fd = creerTemporaire(dossier, chemin, temporaire);
    if (fd < 0) {
        return echec(IssueRemplacement::Echoue, errno);
    }
    const ResultatRemplacement ecrit =
        ecrireNouveau(fd, chemin, contenu, source, debut, remplace ? &ancien : nullptr, droits);
    if (!ecrit.fait()) {
        ::close(fd);
        ::unlink(temporaire.c_str());
        return ecrit;
    }
    if (::close(fd) != 0 || ::rename(temporaire.c_str(), chemin) != 0) {
        const int erreur = errno;
        ::unlink(temporaire.c_str());
        return echec(IssueRemplacement::Echoue, erreur);
    }
    // The rename is only lasting once the directory itself reaches the disk.
    return apresLeNom(dossier);
}

}  // namespace

void ajouterTexte(Contenu& contenu, const char* format, ...) {
    if (contenu.deborde) {
        return;
    }
    va_list args;
    // The same formatting as the screens, so that a file never holds -0.00 either.
    va_start(args, format);
    char* fin = nullptr;
    const Formatage f = formaterCourant(contenu.octets + contenu.taille,
                                        contenu.octets + Contenu::CAPACITE, fin, format, args);
    va_end(args);
    if (f == Formatage::Fait) {
        contenu.taille = static_cast<std::size_t>(fin - contenu.octets);
    } else {
        contenu.deborde = true;
    }
}

ResultatRemplacement remplacerFichier(const char* chemin, const Contenu& contenu) {
    return remplacer(chemin, contenu, -1, 0);
}

ResultatRemplacement remplacerApresRelecture(const char* chemin, const Contenu& contenu,
                                             const Relecture& relu) {
    return remplacer(chemin, contenu, relu.fd, relu.chargement.debutReste);
}

ResultatRemplacement remplacerSousVerrou(const char* chemin, const Contenu& contenu) {
    const GardeDonnees garde;
    if (!garde.resultat.pris()) {
        return remplacementRefusePar(garde.resultat);
    }
    return remplacerFichier(chemin, contenu);
}

ResultatRemplacement refusDeRelecture(const Relecture& relu, bool commeLeChargement) {
    const Chargement& lu = relu.chargement;
    if (const int erreur = erreurRetenue(lu.chemin); erreur != 0) {
        return echec(IssueRemplacement::LectureIncomplete, erreur);
    }
    if (lu.erreurOuverture == ENOENT) {
        return {};  // the file is gone: nothing in it can be lost
    }
    if (lu.erreurOuverture != 0) {
        return echec(IssueRemplacement::Echoue, lu.erreurOuverture);
    }
    if (lu.erreurLecture != 0) {
        return echec(IssueRemplacement::LectureIncomplete, lu.erreurLecture);
    }
    // The table written stands for the rows that this run loaded: over a file whose records
    // now stop elsewhere, it would drop rows or write some twice.
    if (commeLeChargement && arretChange(lu)) {
        return echec(IssueRemplacement::LectureIncomplete, ESTALE);
    }
    return {};
}

namespace {

// creerFichier, the new file given the group and the ACL of `modele` (a stat of it) when given.
ResultatRemplacement creer(const char* chemin, const Contenu& contenu, mode_t droits,
                           const char* modele, const struct stat* etatModele) {
    if (contenu.deborde) {
        return echec(IssueRemplacement::Echoue, EFBIG);
    }
    const std::string dossier = dossierDe(chemin);
    std::string temporaire;
    const int fd = creerTemporaire(dossier, chemin, temporaire);
    if (fd < 0) {
        return echec(IssueRemplacement::Echoue, errno);
    }
    // Written and synced whole under its temporary name, then given its real name by a link,
    // which fails when the name exists: at no moment is there a partial file at `chemin`.
    int erreur = 0;
    if (!ecrireTout(fd, contenu.octets, contenu.taille)) {
        erreur = errno;
    }
    if (erreur == 0 && etatModele != nullptr) {
        // The group where this account may give it; the ACL before the fchmod (its mask).
        static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), etatModele->st_gid));
        erreur = copierAcl(modele, fd);
    }
    if (erreur == 0 && (::fchmod(fd, droits) != 0 || ::fsync(fd) != 0)) {
        erreur = errno;
    }
    if (::close(fd) != 0 && erreur == 0) {
        erreur = errno;
    }
    if (erreur == 0 && ::link(temporaire.c_str(), chemin) != 0) {
        erreur = errno;
    }
    ::unlink(temporaire.c_str());
    if (erreur != 0) {
        return echec(IssueRemplacement::Echoue, erreur);
    }
    return apresLeNom(dossier);
}

}  // namespace

ResultatRemplacement creerFichier(const char* chemin, const Contenu& contenu, mode_t droits) {
    return creer(chemin, contenu, droits, nullptr, nullptr);
}

ResultatRemplacement creerFichierComme(const char* chemin, const Contenu& contenu,
                                       const char* modele) {
    struct stat etat {};
    if (::stat(modele, &etat) != 0) {
        return echec(IssueRemplacement::Echoue, errno);
    }
    return creer(chemin, contenu, etat.st_mode & 0777, modele, &etat);
}
