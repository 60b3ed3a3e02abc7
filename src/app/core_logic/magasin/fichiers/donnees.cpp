// The data files: opening one safely, and what this run remembers of each load.
#include "app/core_logic/magasin/fichiers/donnees.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace {

// The tables of this run that were not read whole, with the errno of the read that failed.
std::map<std::string, int>& lecturesIncompletes() {
    static std::map<std::string, int> lectures;
    return lectures;
}

// Where this run's latest load of each file stopped: the rows it stored, and whether anything
// followed them.
struct Arret {
    int lignes = 0;
    bool reste = false;
    bool operator==(const Arret&) const = default;
};
std::map<std::string, Arret>& arretsDesChargements() {
    static std::map<std::string, Arret> arrets;
    return arrets;
}

// The extended attribute that holds a file's access ACL, where the file system has ACLs.
constexpr const char* ACL_ACCES = "system.posix_acl_access";

}  // namespace

int ouvrirDonnee(const char* chemin) {
    // Opened without blocking, so that a FIFO put in a data file's place cannot hang the run,
    // then refused unless it is a regular file: a directory or a device is no table.
    // Never through a symbolic link: whoever may write in donnee/ could point one at a file of
    // another account, which this run would then show and replace.
    const int fd = ::open(chemin, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat etat {};
    int erreur = 0;
    if (::fstat(fd, &etat) != 0) {
        erreur = errno;
    } else if (S_ISDIR(etat.st_mode)) {
        erreur = EISDIR;
    } else if (!S_ISREG(etat.st_mode)) {
        erreur = EINVAL;  // a FIFO, a socket, a device
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        erreur = errno;
    }
    if (erreur != 0) {
        ::close(fd);
        errno = erreur;
        return -1;
    }
    return fd;
}

void fermerDonnee(int fd) {
    ::close(fd);
}

bool arretDeLecture(const Chargement& chargement, ArretDeLecture& arret) {
    if (erreurDeChargement(chargement) != 0 || !chargement.reste) {
        return false;
    }
    // The line breaks before the first byte left unread; a file that cannot be read again
    // counts those it gave.
    int ligne = 1;
    const int fd = ouvrirDonnee(chargement.chemin);
    if (fd >= 0) {
        off_t lus = 0;
        char bloc[4096];
        while (lus < chargement.debutReste) {
            const auto voulus = static_cast<std::size_t>(
                std::min<off_t>(static_cast<off_t>(sizeof bloc), chargement.debutReste - lus));
            const ssize_t n = ::read(fd, bloc, voulus);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            ligne += static_cast<int>(std::count(bloc, bloc + n, '\n'));
            lus += n;
        }
        fermerDonnee(fd);
    }
    arret.enregistrement = chargement.lignes + 1;
    arret.ligne = ligne;
    arret.deborde = chargement.deborde;
    return true;
}

// The size of the buffer that the account and group lookups are given: enough for any entry
// of a sane system (a group with thousands of members included).
constexpr std::size_t TAMPON_DES_COMPTES = 64 * 1024;

std::optional<Compte> compteDe(uid_t uid) {
    std::vector<char> tampon(TAMPON_DES_COMPTES);
    passwd p{};
    passwd* trouve = nullptr;
    if (::getpwuid_r(uid, &p, tampon.data(), tampon.size(), &trouve) != 0 || trouve == nullptr) {
        return std::nullopt;
    }
    return Compte{trouve->pw_name, trouve->pw_dir, trouve->pw_gid};
}

std::optional<Groupe> groupeDe(gid_t gid) {
    std::vector<char> tampon(TAMPON_DES_COMPTES);
    group g{};
    group* trouve = nullptr;
    if (::getgrgid_r(gid, &g, tampon.data(), tampon.size(), &trouve) != 0 || trouve == nullptr) {
        return std::nullopt;
    }
    Groupe groupe{trouve->gr_name, {}};
    for (char** membre = trouve->gr_mem; *membre != nullptr; ++membre) {
        groupe.membres.emplace_back(*membre);
    }
    return groupe;
}

std::string nomDuCompte(uid_t uid) {
    const std::optional<Compte> compte = compteDe(uid);
    return compte ? compte->nom : std::to_string(uid);
}

std::string nomDuGroupe(gid_t gid) {
    const std::optional<Groupe> groupe = groupeDe(gid);
    return groupe ? groupe->nom : std::to_string(gid);
}

void retenirErreurDeChargement(const char* chemin, int erreur) {
    if (erreur == 0) {
        lecturesIncompletes().erase(chemin);
    } else {
        lecturesIncompletes()[chemin] = erreur;
    }
}

int erreurRetenue(const char* chemin) {
    const auto lecture = lecturesIncompletes().find(chemin);
    return lecture == lecturesIncompletes().end() ? 0 : lecture->second;
}

void noterArret(const Chargement& chargement) {
    arretsDesChargements()[chargement.chemin] = {chargement.lignes, chargement.reste};
}

bool arretChange(const Chargement& chargement) {
    const auto arret = arretsDesChargements().find(chargement.chemin);
    return arret != arretsDesChargements().end() &&
           !(arret->second == Arret{chargement.lignes, chargement.reste});
}

void oublierChargements() {
    lecturesIncompletes().clear();
    arretsDesChargements().clear();
}

mode_t droitsParDefaut() {
    const mode_t masque = ::umask(0);
    ::umask(masque);
    return 0666 & ~masque;
}

int copierAcl(const char* modele, int fd) {
    std::vector<char> acl;
    ssize_t taille = 0;
    do {
        taille = ::lgetxattr(modele, ACL_ACCES, nullptr, 0);
        if (taille > 0) {
            acl.resize(static_cast<std::size_t>(taille));
            taille = ::lgetxattr(modele, ACL_ACCES, acl.data(), acl.size());
        }
    } while (taille < 0 && errno == ERANGE);  // the ACL grew between the two calls
    if (taille >= 0) {
        if (::fsetxattr(fd, ACL_ACCES, acl.data(), static_cast<std::size_t>(taille), 0) == 0 ||
            errno == ENOTSUP) {
            return 0;
        }
        return errno;
    }
    if (errno == ENOTSUP) {
        return 0;  // no ACLs on this file system: there is nothing to keep
    }
    if (errno != ENODATA) {
        return errno;
    }
    if (::fremovexattr(fd, ACL_ACCES) == 0 || errno == ENODATA || errno == ENOTSUP) {
        return 0;
    }
    return errno;
}

bool serveurChoisi() {
    struct stat etat {};
    return ::lstat(FICHIER_SERVEUR, &etat) == 0;
}
