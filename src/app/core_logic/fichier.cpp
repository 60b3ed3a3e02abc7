// Data files: replacing one without ever losing it, and the lock that keeps runs apart.
#include "app/core_logic/fichier.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <string>
#include <string_view>

#include "app/core_logic/format.hpp"

namespace {

// Keeps errno as the first failure left it while the cleanup calls run.
struct GardeErrno {
    int valeur = errno;
    ~GardeErrno() { errno = valeur; }
};

// Permission bits for the new file: those of the file it replaces, or 0666 less the umask.
mode_t droitsPour(const char* chemin) {
    struct stat etat {};
    if (::stat(chemin, &etat) == 0) {
        return etat.st_mode & 07777;
    }
    const mode_t masque = ::umask(0);
    ::umask(masque);
    return 0666 & ~masque;
}

std::string dossierDe(const std::string& chemin) {
    const std::size_t barre = chemin.rfind('/');
    return barre == std::string::npos ? "." : chemin.substr(0, barre);
}

std::string nomDe(const std::string& chemin) {
    const std::size_t barre = chemin.rfind('/');
    return barre == std::string::npos ? chemin : chemin.substr(barre + 1);
}

// Whether the file at `chemin` may be replaced: a file that exists but that this user may not
// write (a read-only catalogue) is refused as opening it for writing would be, rather than
// silently replaced by the rename.
bool remplacable(const char* chemin) {
    if (::faccessat(AT_FDCWD, chemin, F_OK, AT_EACCESS) != 0) {
        return true;  // a new file: whether it can be created is for mkstemp to say
    }
    return ::faccessat(AT_FDCWD, chemin, W_OK, AT_EACCESS) == 0;
}

int fdVerrou = -1;

// Whether `nom` is a temporary file of remplacerFichier: a dot, a data file's name, a dot and
// the six letters or digits of mkstemp.
bool estTemporaire(const char* nom) {
    constexpr std::string_view EXTENSION = ".txt";
    constexpr std::size_t SUFFIXE = 7;  // ".XXXXXX"
    const std::string_view n = nom;
    if (n.size() < 1 + EXTENSION.size() + SUFFIXE || n[0] != '.' || n[n.size() - SUFFIXE] != '.' ||
        n.substr(n.size() - SUFFIXE - EXTENSION.size(), EXTENSION.size()) != EXTENSION) {
        return false;
    }
    for (std::size_t i = n.size() - SUFFIXE + 1; i < n.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(n[i]))) {
            return false;
        }
    }
    return true;
}

// A run killed between the creation of a temporary file and its rename leaves it behind. Every
// run that writes holds the lock, so once it is held no such file can still be in use.
void retirerTemporaires(int fdDossier) {
    const int fd = ::dup(fdDossier);
    DIR* dossier = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dossier == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    while (const dirent* entree = ::readdir(dossier)) {
        struct stat etat {};
        if (estTemporaire(entree->d_name) &&
            ::fstatat(fdDossier, entree->d_name, &etat, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(etat.st_mode)) {
            ::unlinkat(fdDossier, entree->d_name, 0);
        }
    }
    ::closedir(dossier);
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

int remplacerFichier(const char* chemin, const Contenu& contenu) {
    if (contenu.deborde) {
        errno = EFBIG;
        return -1;
    }
    const std::string cible = chemin;
    const std::string dossier = dossierDe(cible);
    // A leading dot keeps the temporary file apart from the data files; a run killed before the
    // rename leaves only such a file, which no loader ever opens.
    std::string temporaire = dossier + "/." + nomDe(cible) + ".XXXXXX";
    if (!remplacable(chemin)) {
        return -1;  // errno says why (EACCES, EROFS)
    }
    const mode_t droits = droitsPour(chemin);

    const int fd = ::mkstemp(temporaire.data());
    if (fd < 0) {
        return -1;
    }
    const bool ecrit = ecrireTout(fd, contenu.octets, contenu.taille) &&
                       ::fchmod(fd, droits) == 0 && ::fsync(fd) == 0;
    if (!ecrit) {
        GardeErrno garde;
        ::close(fd);
        ::unlink(temporaire.c_str());
        return -1;
    }
    if (::close(fd) != 0 || ::rename(temporaire.c_str(), chemin) != 0) {
        GardeErrno garde;
        ::unlink(temporaire.c_str());
        return -1;
    }
    // The rename is only lasting once the directory itself reaches the disk.
    const int fdDossier = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDossier >= 0) {
        ::fsync(fdDossier);
        ::close(fdDossier);
    }
    return 0;
}

int verrouillerDonnees() {
    if (fdVerrou >= 0) {
        return 0;
    }
    const int fd = ::open(DOSSIER_DONNEES, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    fdVerrou = fd;
    retirerTemporaires(fd);
    return 0;
}

void deverrouillerDonnees() {
    if (fdVerrou >= 0) {
        ::close(fdVerrou);
        fdVerrou = -1;
    }
}

int ouvrirDonnee(const char* chemin) {
    return ::open(chemin, O_RDONLY | O_CLOEXEC);
}

void fermerDonnee(int fd) {
    ::close(fd);
}
