// Console output: standard output gathered until the flush before a read, standard error at once.
#include "app/core_logic/sortie.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Large enough for the longest screen (a full recap or listing) so that each prompt reaches the
// terminal in one write.
constexpr std::size_t TAILLE_TAMPON = 64 * 1024;

char tamponSortie[TAILLE_TAMPON];
std::size_t remplissage = 0;

std::string* captureSortie = nullptr;
std::string* captureErreur = nullptr;
std::string* captureMelange = nullptr;

void ecrireTout(int fd, const char* octets, std::size_t taille) {
    while (taille > 0) {
        const ssize_t ecrit = ::write(fd, octets, taille);
        if (ecrit < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // the console is gone; there is nobody left to tell
        }
        octets += ecrit;
        taille -= static_cast<std::size_t>(ecrit);
    }
}

void livrer(int fd, std::string* capture, const char* octets, std::size_t taille) {
    if (capture != nullptr) {
        capture->append(octets, taille);
        if (captureMelange != nullptr) {
            captureMelange->append(octets, taille);
        }
        return;
    }
    ecrireTout(fd, octets, taille);
}

// Formats into `place` when the text fits there, otherwise into `secours`; returns the text.
const char* formater(char* place, std::size_t taillePlace, std::vector<char>& secours,
                     std::size_t& longueur, const char* format, va_list args) {
    va_list copie;
    va_copy(copie, args);
    const int n = std::vsnprintf(place, taillePlace, format, args);
    if (n < 0) {
        va_end(copie);
        longueur = 0;
        return place;
    }
    longueur = static_cast<std::size_t>(n);
    if (longueur < taillePlace) {
        va_end(copie);
        return place;
    }
    secours.resize(longueur + 1);
    std::vsnprintf(secours.data(), secours.size(), format, copie);
    va_end(copie);
    return secours.data();
}

}  // namespace

void viderSortie() {
    if (remplissage == 0) {
        return;
    }
    livrer(STDOUT_FILENO, captureSortie, tamponSortie, remplissage);
    remplissage = 0;
}

void ecrire(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vector<char> secours;
    std::size_t longueur = 0;
    const char* texte = formater(tamponSortie + remplissage, TAILLE_TAMPON - remplissage,
                                 secours, longueur, format, args);
    va_end(args);
    if (texte == tamponSortie + remplissage) {
        remplissage += longueur;
        return;
    }
    // The text did not fit in what was left of the buffer.
    viderSortie();
    if (longueur < TAILLE_TAMPON) {
        std::memcpy(tamponSortie, texte, longueur);
        remplissage = longueur;
    } else {
        livrer(STDOUT_FILENO, captureSortie, texte, longueur);
    }
}

void ecrireErreur(const char* format, ...) {
    viderSortie();
    char place[1024];
    std::vector<char> secours;
    std::size_t longueur = 0;
    va_list args;
    va_start(args, format);
    const char* texte = formater(place, sizeof place, secours, longueur, format, args);
    va_end(args);
    livrer(STDERR_FILENO, captureErreur, texte, longueur);
}

void capturerSortie(std::string* sortie, std::string* erreur, std::string* melange) {
    viderSortie();
    captureSortie = sortie;
    captureErreur = erreur;
    captureMelange = melange;
}
