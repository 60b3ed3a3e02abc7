// Formatting of the program's texts: the common conversions without printf, the rest with it.
#include "app/core_logic/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int DECIMALES = 2;

// The first etendue tried for a text that does not fit where the caller wanted it.
constexpr std::size_t TAILLE_PREMIER_SECOURS = 4096;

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

std::string_view formater(char* place, std::size_t taille, std::vector<char>& secours,
                          const char* format, va_list args) {
    // The common conversions, into `place` and then into ever larger etendue until the text fits.
    char* debut = place;
    std::size_t etendue = taille;
    for (;;) {
        va_list copie;
        va_copy(copie, args);
        char* finTexte = nullptr;
        const Formatage f = formaterCourant(debut, debut + etendue, finTexte, format, copie);
        va_end(copie);
        if (f == Formatage::Fait) {
            return {debut, static_cast<std::size_t>(finTexte - debut)};
        }
        if (f == Formatage::Inconnu) {
            break;
        }
        etendue = etendue < TAILLE_PREMIER_SECOURS ? TAILLE_PREMIER_SECOURS : 2 * etendue;
        secours.resize(etendue);
        debut = secours.data();
    }
    // Any other conversion: the C library, which says how long the text is.
    va_list copie;
    va_copy(copie, args);
    const int n = std::vsnprintf(place, taille, format, copie);
    va_end(copie);
    if (n < 0) {
        return {};
    }
    const auto longueur = static_cast<std::size_t>(n);
    if (longueur < taille) {
        return {place, longueur};
    }
    secours.resize(longueur + 1);
    std::vsnprintf(secours.data(), secours.size(), format, args);
    return {secours.data(), longueur};
}
