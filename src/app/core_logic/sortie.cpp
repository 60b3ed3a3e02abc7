// Console output: standard output gathered until the flush before a read, standard error at once.
#include "app/core_logic/sortie.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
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

constexpr int DECIMALES = 2;

bool formatCourant(const char* format) {
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p, '%')) {
        ++p;
        if (*p == 'd' || *p == 's' || *p == '%') {
            ++p;
        } else if (std::strncmp(p, ".2f", 3) == 0) {
            p += 3;
        } else {
            return false;
        }
    }
    return true;
}

char* formaterCourant(char* debut, char* fin, const char* format, va_list args) {
    char* d = debut;
    for (;;) {
        const char* pourcent = std::strchr(format, '%');
        const std::size_t n =
            pourcent != nullptr ? static_cast<std::size_t>(pourcent - format) : std::strlen(format);
        if (static_cast<std::size_t>(fin - d) < n) {
            return nullptr;
        }
        std::memcpy(d, format, n);
        d += n;
        if (pourcent == nullptr) {
            return d;
        }
        format = pourcent + 1;
        if (*format == 'd') {
            const auto r = std::to_chars(d, fin, va_arg(args, int));
            if (r.ec != std::errc{}) {
                return nullptr;
            }
            d = r.ptr;
            format += 1;
        } else if (*format == 's') {
            const char* texte = va_arg(args, const char*);
            const std::size_t l = std::strlen(texte);
            if (static_cast<std::size_t>(fin - d) < l) {
                return nullptr;
            }
            std::memcpy(d, texte, l);
            d += l;
            format += 1;
        } else if (std::strncmp(format, ".2f", 3) == 0) {
            // Formatted as printf would in the C locale, whatever the process's locale.
            const auto r =
                std::to_chars(d, fin, va_arg(args, double), std::chars_format::fixed, DECIMALES);
            if (r.ec != std::errc{}) {
                return nullptr;
            }
            // An amount that rounds to zero is shown as 0.00, never -0.00: a kitty brought back
            // to nothing by a credit taken back keeps a tiny negative remainder.
            constexpr std::string_view MOINS_ZERO = "-0.00";
            if (std::string_view(d, static_cast<std::size_t>(r.ptr - d)) == MOINS_ZERO) {
                std::memmove(d, d + 1, MOINS_ZERO.size() - 1);
                d = r.ptr - 1;
            } else {
                d = r.ptr;
            }
            format += 3;
        } else if (*format == '%') {
            if (d == fin) {
                return nullptr;
            }
            *d++ = '%';
            format += 1;
        } else {
            return nullptr;
        }
    }
}

void viderSortie() {
    if (remplissage == 0) {
        return;
    }
    livrer(STDOUT_FILENO, captureSortie, tamponSortie, remplissage);
    remplissage = 0;
}

void ecrire(const char* format, ...) {
    va_list args;
    if (formatCourant(format)) {
        // Straight into the buffer; when what is left of it is too small, once more after
        // emptying it, so that the text still goes out with the rest of the screen.
        for (int essai = 0; essai < 2; ++essai) {
            va_start(args, format);
            char* fin = formaterCourant(tamponSortie + remplissage, tamponSortie + TAILLE_TAMPON,
                                        format, args);
            va_end(args);
            if (fin != nullptr) {
                remplissage = static_cast<std::size_t>(fin - tamponSortie);
                return;
            }
            viderSortie();
        }
    }
    va_start(args, format);
    std::vector<char> secours;
    std::size_t longueur = 0;
    const char* texte = formater(tamponSortie + remplissage, TAILLE_TAMPON - remplissage, secours,
                                 longueur, format, args);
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
