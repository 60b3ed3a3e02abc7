// Formatting of the program's texts: the %d, %s and %.2f of every screen, message and data file.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

/// Outcome of formaterCourant.
enum class Formatage {
    Fait,        // the whole text is written
    Inconnu,     // the format holds a conversion other than %d, %s, %.2f and %%
    PasDePlace,  // the text does not fit
};

/// Formats a text of the common conversions (%d, %s, %.2f, %%) into [debut, fin) without the C
/// library's printf, exactly as printf would, except that an amount that rounds to zero prints
/// as 0.00 rather than -0.00; `finTexte` then gets the end of the text. Bytes past `debut` may
/// have been written even when the result is not Fait.
Formatage formaterCourant(char* debut, char* fin, char*& finTexte, const char* format,
                          va_list args);

/// Formats any printf text: the common conversions as formaterCourant does, any other one as
/// printf would. The text goes into [place, place + taille) when it fits there, otherwise into
/// `secours`, grown to hold it; returns it (empty when the format cannot be formatted).
std::string_view formater(char* place, std::size_t taille, std::vector<char>& secours,
                          const char* format, va_list args) __attribute__((format(printf, 4, 0)));

/// What one piece of a format cut at compile time is: a run of its literal bytes, or one of the
/// common conversions.
enum class Sorte : unsigned char {
    Litteral,  // bytes of the format, copied as they are
    Entier,    // %d
    Texte,     // %s
    Montant,   // %.2f
    Pourcent,  // %%
};

/// One piece of a cut format: its sorte in the top 3 bits, the length of a literal run below.
/// The pieces follow the format in order, so where each run starts is not kept.
using Morceau = unsigned short;
inline constexpr unsigned BITS_LONGUEUR = 13;
inline constexpr std::size_t LONGUEUR_MAX = (1u << BITS_LONGUEUR) - 1;

constexpr Sorte sorteDuMorceau(Morceau m) {
    return static_cast<Sorte>(m >> BITS_LONGUEUR);
}
constexpr std::size_t longueurDuMorceau(Morceau m) {
    return m & LONGUEUR_MAX;
}

/// The argument of one conversion, in the member that its piece names.
union Valeur {
    int entier;
    const char* texte;
    double montant;
};

/// The conversions one at a time: each writes into [d, fin) and returns the end of what it
/// wrote, or nullptr when it does not fit. %d of an int, %s of a text, and %.2f of an amount
/// as printf writes it in the C locale, except that an amount that rounds to zero is 0.00,
/// never -0.00 (a kitty brought back to nothing by a credit taken back keeps a tiny negative
/// remainder).
char* formaterEntier(char* d, char* fin, int n);
char* formaterTexte(char* d, char* fin, const char* texte);
char* formaterMontant(char* d, char* fin, double x);

/// Formats one piece: a literal run from `f`, or a conversion of the next of `valeurs`; moves
/// both past it. Returns the end of what it wrote into [d, fin), or nullptr when it does not fit.
[[gnu::always_inline]] inline char* formaterMorceau(char* d, char* fin, const char*& f, Morceau m,
                                                    const Valeur*& valeurs) {
    switch (sorteDuMorceau(m)) {
        case Sorte::Litteral: {
            const std::size_t n = longueurDuMorceau(m);
            if (static_cast<std::size_t>(fin - d) < n) {
                return nullptr;
            }
            std::memcpy(d, f, n);
            f += n;
            return d + n;
        }
        case Sorte::Entier:
            f += 2;
            return formaterEntier(d, fin, (valeurs++)->entier);
        case Sorte::Texte:
            f += 2;
            return formaterTexte(d, fin, (valeurs++)->texte);
        case Sorte::Montant:
            f += 4;
            return formaterMontant(d, fin, (valeurs++)->montant);
        case Sorte::Pourcent:
            if (d == fin) {
                return nullptr;
            }
            f += 2;
            *d = '%';
            return d + 1;
    }
    return nullptr;
}

/// The most pieces that a Gabarit keeps.
inline constexpr std::size_t MORCEAUX_MAX = 24;

/// Formats the `nombre` pieces of `format` with their arguments into [debut, fin), as
/// formaterCourant formats the same text, unrolled from the I-th piece on: at a call where the
/// pieces are constants (an inlined ecrire), each one folds into straight code, a literal run into
/// a copy of known length.
template <std::size_t I = 0>
[[gnu::always_inline]] inline char* formaterMorceauxDeroules(char* d, char* fin, const char* f,
                                                             const Morceau* morceaux,
                                                             std::size_t nombre,
                                                             const Valeur* valeurs) {
    if constexpr (I == MORCEAUX_MAX) {
        return d;
    } else {
        if (I == nombre) {
            return d;
        }
        d = formaterMorceau(d, fin, f, morceaux[I], valeurs);
        if (d == nullptr) {
            return nullptr;
        }
        return formaterMorceauxDeroules<I + 1>(d, fin, f, morceaux, nombre, valeurs);
    }
}

namespace format_detail {

/// The sorte of conversion that takes an argument of type T; Litteral when none does.
template <typename T>
consteval Sorte sorteDeLArgument() {
    if constexpr (std::is_same_v<T, int>) {
        return Sorte::Entier;
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
        return Sorte::Montant;
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        return Sorte::Texte;
    } else {
        return Sorte::Litteral;
    }
}

}  // namespace format_detail

/// A printf format known at compile time, with the types of the arguments it is given. When it
/// holds only the common conversions (%d for an int, %s for a text, %.2f for a double or a
/// float, %%), it is cut once, at compile time, into its literal runs and its conversions, and
/// an argument whose type does not match its conversion, a missing or an extra argument, stops
/// the compilation ("not a constant expression" at the throw below). A format with any other
/// conversion is kept whole, for printf.
template <typename... A>
class Gabarit {
  public:
    // Not explicit: a string literal stands for its Gabarit at every call, as for std::format.
    template <std::size_t N>
    consteval Gabarit(const char (&format)[N])  // NOLINT(google-explicit-constructor)
        : format_(format) {
        constexpr Sorte attendues[] = {format_detail::sorteDeLArgument<A>()..., Sorte::Litteral};
        std::size_t argument = 0;
        std::size_t i = 0;
        // The format ends at its first zero byte, as for printf.
        while (format[i] != '\0') {
            std::size_t j = i;
            while (format[j] != '\0' && format[j] != '%') {
                ++j;
            }
            ajouterLitteral(j - i);
            if (format[j] == '\0') {
                break;
            }
            const char c = format[j + 1];
            Sorte sorte = Sorte::Pourcent;
            std::size_t taille = 2;
            if (c == 'd') {
                sorte = Sorte::Entier;
            } else if (c == 's') {
                sorte = Sorte::Texte;
            } else if (c == '.' && format[j + 2] == '2' && format[j + 3] == 'f') {
                sorte = Sorte::Montant;
                taille = 4;
            } else if (c != '%') {
                courant_ = false;  // another conversion: printf's
                nombre_ = 0;
                return;
            }
            if (sorte != Sorte::Pourcent) {
                if (argument == sizeof...(A) || attendues[argument] != sorte) {
                    throw "the argument does not match its conversion";
                }
                ++argument;
            }
            ajouter(static_cast<Morceau>(static_cast<unsigned>(sorte) << BITS_LONGUEUR));
            i = j + taille;
        }
        if (argument != sizeof...(A)) {
            throw "more arguments than conversions";
        }
    }

    constexpr const char* texte() const { return format_; }
    /// False for a format that printf must format.
    constexpr bool courant() const { return courant_; }
    constexpr const Morceau* morceaux() const { return morceaux_; }
    constexpr std::size_t nombre() const { return nombre_; }

  private:
    consteval void ajouter(Morceau m) {
        if (nombre_ == MORCEAUX_MAX) {
            courant_ = false;  // too many pieces to keep: cut at every call instead
            return;
        }
        morceaux_[nombre_++] = m;
    }
    // A literal run, in pieces of at most LONGUEUR_MAX bytes.
    consteval void ajouterLitteral(std::size_t longueur) {
        while (longueur > 0) {
            const std::size_t l = longueur < LONGUEUR_MAX ? longueur : LONGUEUR_MAX;
            ajouter(static_cast<Morceau>(l));
            longueur -= l;
        }
    }

    const char* format_;
    Morceau morceaux_[MORCEAUX_MAX]{};
    unsigned char nombre_ = 0;
    bool courant_ = true;
};

/// The Valeur of one argument of a cut format (any other type: a format for printf, which takes
/// the argument itself).
template <typename T>
Valeur valeurDe(T argument) {
    Valeur v{};
    if constexpr (format_detail::sorteDeLArgument<T>() == Sorte::Entier) {
        v.entier = argument;
    } else if constexpr (format_detail::sorteDeLArgument<T>() == Sorte::Montant) {
        v.montant = static_cast<double>(argument);
    } else if constexpr (format_detail::sorteDeLArgument<T>() == Sorte::Texte) {
        v.texte = argument;
    }
    static_cast<void>(argument);
    return v;
}
