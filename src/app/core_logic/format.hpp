// Formatting of the program's texts: the %d, %s and %.2f of every screen, message and data file.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string_view>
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
