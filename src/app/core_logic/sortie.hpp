// Console output: everything the program writes on standard output and standard error.
#pragma once

#include <cstddef>
#include <string>

/// Appends printf-style text to standard output; it is written out at the next flush.
/// Write errors on standard output are ignored; a closed pipe ends the run by SIGPIPE, as for
/// any program, and an interrupted run saves nothing.
void ecrire(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Flushes standard output, then writes printf-style text on standard error at once, so that
/// both streams show the texts in the order the program wrote them. Both streams format as
/// format.hpp says (an amount that rounds to zero prints 0.00).
void ecrireErreur(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes out whatever standard output holds, in one write when it can.
void viderSortie();

/// Tests: sends standard output and standard error into strings instead of the console; a
/// non-null `melange` receives both in the order they were written. Null restores the console.
void capturerSortie(std::string* sortie, std::string* erreur, std::string* melange = nullptr);
