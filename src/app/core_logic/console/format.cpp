// Formatting of the program's texts: the common conversions without printf, the rest with it.
#include "app/core_logic/console/format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

constexpr int DECIMALES = 2;

// The first etendue tried for a text that does not fit where the caller wanted it.
constexpr std::size_t TAILLE_PREMIER_SECOURS = 4096;

// The two digits of every number below 100, "00" to "99": an integer written two digits at a
// time, and an amount's cents.
constexpr auto DEUX_CHIFFRES = [] {
    std::array<char, 200> t{};
    for (std::size_t i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// Below this, a number's digits are written with 32-bit arithmetic, two at a time.
constexpr std::uint32_t PETIT = 1'000'000;

// The digits of `u`, below PETIT, at `d`; returns their end.
[[gnu::always_inline]] inline char* ecrirePetit(char* d, std::uint32_t u) {
    const std::ptrdiff_t n = u < 10       ? 1
                             : u < 100    ? 2
                             : u < 1000   ? 3
                             : u < 10000  ? 4
                             : u < 100000 ? 5
                                          : 6;
    char* const e = d + n;
    char* p = e;
    while (u >= 100) {
        p -= 2;
        std::memcpy(p, &DEUX_CHIFFRES[2 * (u % 100)], 2);
        u /= 100;
    }
    if (u >= 10) {
        std::memcpy(p - 2, &DEUX_CHIFFRES[2 * u], 2);
    } else {
        p[-1] = static_cast<char>('0' + u);
    }
    return e;
}

// `y` rounded to an integer in the current rounding mode (to nearest, ties to even), as llrint
// does, for |y| below 2^63; in one instruction where the machine has one.
long long arrondiEntier(double y) {
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvtsd_si64(_mm_set_sd(y));
#else
    return std::llrint(y);
#endif
}

// Copies the literal run that starts the format, up to its next '%' or its end, to `d`, which
// moves past it. Returns where the run stops in the format, or nullptr when it does not fit in
// [d, fin) (bytes may have been written then).
const char* copierLitteral(char*& d, char* fin, const char* format) {
    // One pass to find its end, one copy.
    const char* bout = ::strchrnul(format, '%');
    const auto n = static_cast<std::size_t>(bout - format);
    if (static_cast<std::size_t>(fin - d) < n) {
        return nullptr;
    }
    std::memcpy(d, format, n);
    d += n;
    return bout;
}

}  // namespace

Formatage formaterCourant(char* debut, char* fin, char*& finTexte, const char* format,
                          va_list args) {
    char* d = debut;
    for (;;) {
        format = copierLitteral(d, fin, format);
        if (format == nullptr) {
            return Formatage::PasDePlace;
        }
        if (*format == '\0') {
            finTexte = d;
            return Formatage::Fait;
        }
        ++format;  // past the '%'
        switch (*format) {
            case 'd':
                d = formaterEntier(d, fin, va_arg(args, int));
                if (d == nullptr) {
                    return Formatage::PasDePlace;
                }
                format += 1;
                break;
            case 's':
                d = formaterTexte(d, fin, va_arg(args, const char*));
                if (d == nullptr) {
                    return Formatage::PasDePlace;
                }
                format += 1;
                break;
            case '.':
                if (format[1] != '2' || format[2] != 'f') {
                    return Formatage::Inconnu;
                }
                d = formaterMontant(d, fin, va_arg(args, double));
                if (d == nullptr) {
                    return Formatage::PasDePlace;
                }
                format += 3;
                break;
            case '%':
                if (d == fin) {
                    return Formatage::PasDePlace;
                }
                *d++ = '%';
                format += 1;
                break;
            default:
                return Formatage::Inconnu;
        }
    }
}

char* formaterEntier(char* d, char* fin, int n) {
    if (n >= 0 && n < static_cast<int>(PETIT) && fin - d >= 6) {
        return ecrirePetit(d, static_cast<std::uint32_t>(n));
    }
    const auto r = std::to_chars(d, fin, n);
    return r.ec == std::errc{} ? r.ptr : nullptr;
}

char* formaterTexte(char* d, char* fin, const char* texte) {
    const std::size_t l = std::strlen(texte);
    if (static_cast<std::size_t>(fin - d) < l) {
        return nullptr;
    }
    std::memcpy(d, texte, l);
    return d + l;
}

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
            flottant ? arrondiEntier(x * 100.0) : std::llrint(static_cast<long double>(x) * 100.0L);
        if (c < 0) {
            *d++ = '-';
            c = -c;
        }
        const long long euros = c / 100;
        d = euros < PETIT ? ecrirePetit(d, static_cast<std::uint32_t>(euros))
                          : std::to_chars(d, fin, euros).ptr;
        *d = '.';
        std::memcpy(d + 1, &DEUX_CHIFFRES[2 * static_cast<std::size_t>(c % 100)], 2);
        return d + 3;
    }
    // Huge, infinite or not a number: the exact general conversion.
    const auto r = std::to_chars(d, fin, x, std::chars_format::fixed, DECIMALES);
    return r.ec == std::errc{} ? r.ptr : nullptr;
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
