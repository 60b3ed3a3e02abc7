// Data files: replacing one without ever losing it, and the lock that keeps runs apart.
#include "app/core_logic/fichier.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keeps errno as the first failure left it while the cleanup calls run.
struct GardeErrno {
    int valeur = errno;
    ~GardeErrno() { errno = valeur; }
};

bool ecrireTout(int fd, const char* octets, std::size_t taille) {
    while (taille > 0) {
        const ssize_t ecrit = ::write(fd, octets, taille);
        if (ecrit < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        octets += ecrit;
        taille -= static_cast<std::size_t>(ecrit);
    }
    return true;
}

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

}  // namespace

void ajouterTexte(Contenu& contenu, const char* format, ...) {
    if (contenu.deborde) {
        return;
    }
    const std::size_t place = Contenu::CAPACITE - contenu.taille;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(contenu.octets + contenu.taille, place, format, args);
    va_end(args);
    if (n < 0 || static_cast<std::size_t>(n) >= place) {
        contenu.deborde = true;
        return;
    }
    contenu.taille += static_cast<std::size_t>(n);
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
    return 0;
}

void deverrouillerDonnees() {
    if (fdVerrou >= 0) {
        ::close(fdVerrou);
        fdVerrou = -1;
    }
}

int ouvrirDonnee(const char* chemin) {
    const int fd = ::open(chemin, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ecrireErreur("fopen: %s\n", std::strerror(errno));
    }
    return fd;
}

void fermerDonnee(int fd) {
    ::close(fd);
}
