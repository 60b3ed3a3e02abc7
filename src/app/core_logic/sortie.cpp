// Console output: standard output gathered until the flush before a read, standard error at once.
#include "app/core_logic/sortie.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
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

void livrer(int fd, std::string* capture, const char* octets, std::size_t taille) {
    if (capture != nullptr) {
        capture->append(octets, taille);
        if (captureMelange != nullptr) {
            captureMelange->append(octets, taille);
        }
        return;
    }
    // A console that is gone leaves nobody to tell: the run goes on.
    static_cast<void>(ecrireTout(fd, octets, taille));
}

// Formats into `place` when the text fits there, otherwise into `secours`; returns the text.
__attribute__((format(printf, 5, 0))) const char* formater(char* place, std::size_t taillePlace,
                                                           std::vector<char>& secours,
                                                           std::size_t& longueur,
                                                           const char* format, va_list args) {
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

namespace {

constexpr int DECIMALES = 2;

// "%.2f" of `x` into [d, fin), as printf writes it in the C locale, except that an amount that
// rounds to zero is 0.00, never -0.00 (a kitty brought back to nothing by a credit taken back
// keeps a tiny negative remainder). Returns the end of the text, or nullptr when it does not fit.
char* formaterMontant(char* d, char* fin, double x) {
    // x times 100 is exact in long double's 64-bit significand (53 + 5 bits), and in a double
    // already for the floats that every amount is (24 + 5 bits); rounding it to an integer, ties
    // to even, is then exactly printf's rounding to two decimals.
    constexpr double LIMITE = 9.0e18;
    constexpr std::ptrdiff_t PLACE = 24;
    if (std::fabs(x) < LIMITE / 100) {
        if (fin - d < PLACE) {
            return nullptr;
        }
        const bool flottant = static_cast<double>(static_cast<float>(x)) == x;
        long long c =
            flottant ? std::llrint(x * 100.0) : std::llrint(static_cast<long double>(x) * 100.0L);
        if (c < 0) {
            *d++ = '-';
            c = -c;
        }
        d = std::to_chars(d, fin, c / 100).ptr;
        *d++ = '.';
        *d++ = static_cast<char>('0' + (c % 100) / 10);
        *d++ = static_cast<char>('0' + c % 10);
        return d;
    }
    // Huge, infinite or not a number: the exact general conversion.
    const auto r = std::to_chars(d, fin, x, std::chars_format::fixed, DECIMALES);
    return r.ec == std::errc{} ? r.ptr : nullptr;
}

}  // namespace

Formatage formaterCourant(char* debut, char* fin, char*& finTexte, const char* format,
                          va_list args) {
    char* d = debut;
    for (;;) {
        const char* pourcent = std::strchr(format, '%');
        const std::size_t n =
            pourcent != nullptr ? static_cast<std::size_t>(pourcent - format) : std::strlen(format);
        if (static_cast<std::size_t>(fin - d) < n) {
            return Formatage::PasDePlace;
        }
        std::memcpy(d, format, n);
        d += n;
        if (pourcent == nullptr) {
            finTexte = d;
            return Formatage::Fait;
        }
        format = pourcent + 1;
        if (*format == 'd') {
            const auto r = std::to_chars(d, fin, va_arg(args, int));
            if (r.ec != std::errc{}) {
                return Formatage::PasDePlace;
            }
            d = r.ptr;
            format += 1;
        } else if (*format == 's') {
            const char* texte = va_arg(args, const char*);
            const std::size_t l = std::strlen(texte);
            if (static_cast<std::size_t>(fin - d) < l) {
                return Formatage::PasDePlace;
            }
            std::memcpy(d, texte, l);
            d += l;
            format += 1;
        } else if (std::strncmp(format, ".2f", 3) == 0) {
            d = formaterMontant(d, fin, va_arg(args, double));
            if (d == nullptr) {
                return Formatage::PasDePlace;
            }
            format += 3;
        } else if (*format == '%') {
            if (d == fin) {
                return Formatage::PasDePlace;
            }
            *d++ = '%';
            format += 1;
        } else {
            return Formatage::Inconnu;
        }
    }
}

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

void viderSortie() {
    if (remplissage == 0) {
        return;
    }
    livrer(STDOUT_FILENO, captureSortie, tamponSortie, remplissage);
    remplissage = 0;
}

void ecrire(const char* format, ...) {
    va_list args;
    // Straight into the buffer; when what is left of it is too small, once more after emptying
    // it, so that the text still goes out with the rest of the screen.
    for (int essai = 0; essai < 2; ++essai) {
        va_start(args, format);
        char* fin = nullptr;
        const Formatage f = formaterCourant(tamponSortie + remplissage,
                                            tamponSortie + TAILLE_TAMPON, fin, format, args);
        va_end(args);
        if (f == Formatage::Fait) {
            remplissage = static_cast<std::size_t>(fin - tamponSortie);
            return;
        }
        if (f == Formatage::Inconnu || remplissage == 0) {
            break;
        }
        viderSortie();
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
