// Console output: everything the program writes on standard output and standard error.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

/// Appends printf-style text to standard output; it is written out at the next flush.
/// Write errors on standard output are ignored; a closed pipe ends the run by SIGPIPE, as for
/// any program, and an interrupted run saves nothing.
void ecrire(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Flushes standard output, then writes printf-style text on standard error at once, so that
/// both streams show the texts in the order the program wrote them.
void ecrireErreur(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes out whatever standard output holds, in one write when it can.
void viderSortie();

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

/// Writes all of `taille` bytes to the descriptor `fd`, going on after partial writes and
/// interruptions. False on the first error, with errno set.
bool ecrireTout(int fd, const char* octets, std::size_t taille);

/// Tests: sends standard output and standard error into strings instead of the console; a
/// non-null `melange` receives both in the order they were written. Null restores the console.
void capturerSortie(std::string* sortie, std::string* erreur, std::string* melange = nullptr);
