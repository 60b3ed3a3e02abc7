// The temporary files of the saves: their names and their sweep.
#include "app/core_logic/magasin/fichiers/temporaires.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/core_logic/magasin/fichiers/donnees.hpp"

namespace {

// What every temporary name carries between the data file's name and its random part: a word
// between tildes, which nobody types when naming a copy by hand, so that the sweep never takes
// a person's file (".client.txt.241224", ".articles.txt.Copie1").
constexpr std::string_view MARQUE_TEMPORAIRE = "~boutique~";

// The six random characters of a temporary name.
constexpr std::size_t LONGUEUR_ALEA = 6;

std::string nomDe(const std::string& chemin) {
    const std::size_t barre = chemin.rfind('/');
    return barre == std::string::npos ? chemin : chemin.substr(barre + 1);
}

// What every temporary name of the data file `chemin` starts with.
std::string prefixeTemporaire(const char* chemin) {
    return "." + nomDe(chemin) + "." + std::string(MARQUE_TEMPORAIRE);
}

// Six characters drawn at random from the letters and digits.
std::string tirerAlea() {
    static constexpr std::string_view LETTRES_CHIFFRES =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char octets[LONGUEUR_ALEA];
    if (::getrandom(octets, sizeof octets, 0) != static_cast<ssize_t>(sizeof octets)) {
        std::random_device source;
        for (unsigned char& o : octets) {
            o = static_cast<unsigned char>(source());
        }
    }
    std::string alea(LONGUEUR_ALEA, ' ');
    for (std::size_t i = 0; i < LONGUEUR_ALEA; ++i) {
        alea[i] = LETTRES_CHIFFRES[octets[i] % LETTRES_CHIFFRES.size()];
    }
    return alea;
}

}  // namespace

std::string nomTemporaire(const char* chemin) {
    return prefixeTemporaire(chemin) + tirerAlea();
}

bool estTemporaire(std::string_view nom) {
    for (const char* chemin :
         {FICHIER_ARTICLES, FICHIER_CLIENTS, FICHIER_MDP, FICHIER_SERVEUR, FICHIER_DEMENAGEMENT}) {
        const std::string prefixe = prefixeTemporaire(chemin);
        if (nom.size() == prefixe.size() + LONGUEUR_ALEA &&
            nom.substr(0, prefixe.size()) == prefixe &&
            std::all_of(nom.begin() + static_cast<std::ptrdiff_t>(prefixe.size()), nom.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
            return true;
        }
    }
    return false;
}

int creerTemporaire(const std::string& dossier, const char* chemin, std::string& temporaire) {
    constexpr int ESSAIS = 100;
    for (int essai = 0; essai < ESSAIS; ++essai) {
        // A leading dot keeps the temporary file apart from the data files; a run killed before
        // the rename leaves only such a file, which no loader ever opens.
        temporaire = dossier + "/" + nomTemporaire(chemin);
        const int fd =
            ::open(temporaire.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;  // errno EEXIST
}

namespace {

// Calls `faire` with the name of every regular file of the directory open at `fdDossier` whose
// name estTemporaire recognises. 0, or the errno of a directory that cannot be read.
template <typename Faire>
int parcourirTemporaires(int fdDossier, Faire&& faire) {
    const int fd = ::dup(fdDossier);
    DIR* dossier = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dossier == nullptr) {
        const int erreur = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        return erreur;
    }
    int erreur = 0;
    for (;;) {
        errno = 0;
        const dirent* entree = ::readdir(dossier);
        if (entree == nullptr) {
            erreur = errno;
            break;
        }
        struct stat etat {};
        if (estTemporaire(entree->d_name) &&
            ::fstatat(fdDossier, entree->d_name, &etat, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(etat.st_mode)) {
            faire(entree->d_name);
        }
    }
    ::closedir(dossier);
    return erreur;
}

}  // namespace

void balayerTemporaires(int fdDossier) {
    parcourirTemporaires(fdDossier, [&](const char* nom) { ::unlinkat(fdDossier, nom, 0); });
}

int listerTemporaires(int fdDossier, std::vector<std::string>& noms) {
    const int erreur =
        parcourirTemporaires(fdDossier, [&](const char* nom) { noms.emplace_back(nom); });
    std::sort(noms.begin(), noms.end());
    return erreur;
}
