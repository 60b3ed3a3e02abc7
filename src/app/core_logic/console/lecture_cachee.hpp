// The hidden read: a word typed without echo, the terminal put back on every path, the bytes
// read wiped from the console's buffer.
#pragma once

#include <cstddef>

/// Reads one word from the console like lireMot, without echo when standard input is a
/// terminal. The prompt goes out before echo goes off when standard output is not a terminal (a
/// closed pipe then ends the run with the terminal untouched), once it is off when it is (no key
/// typed at once is echoed). The terminal's settings are put back on every path: a return, the
/// end of input, and every signal that ends the process or stops it (Ctrl-Z; echo goes off again
/// once it is brought back), which then takes the action it had before the read; a signal
/// ignored then stays ignored. The newline that Enter would have shown is printed. The word's
/// bytes are wiped from the console's buffer (see effacerSaisieLue): only `tampon` holds it then.
/// Raises FinDeSaisie.
void lireMotCache(char* tampon, std::size_t taille, std::size_t& longueur);
/// Wipes the bytes of the console's buffer that hold nothing left to read (all but the unread
/// part), so that a password read from it stays nowhere in memory.
void effacerSaisieLue();
