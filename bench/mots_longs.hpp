// Long words arriving in small pieces: the program's standard input is a pipe that the benchmark
// fills one byte per write, with words that fill the console reader's block. Each read then
// brings one byte, and the reader must go on looking for the word's end from where it stopped,
// not from the word's start again: otherwise its time grows with the square of the word's
// length.
#pragma once

#include <filesystem>

#include "options.hpp"

namespace banc {

/// Medians over the repetitions.
struct MotsLongs {
    long mots = 0;           // words typed after the interface choice
    long octetsMot = 0;      // bytes of each word, without its newline
    long octetsEntree = 0;   // the whole standard input, one write() each
    double utilisateur = 0;  // the program's user time (wait4), in seconds
    double systeme = 0;      // its system time: mostly one read and one wake-up per byte
    double secondes = 0;     // wall-clock time of the run, the benchmark's writing included
};

/// `o.repetitions` runs of the program from a fresh donnee/, standard input from the pipe: the
/// interface choice 2, then words of non-blank bytes, one a line, each refused at the client
/// number prompt, then the end of input. Each byte is written once the program has taken the
/// one before: written freely, the bytes would pile up in the pipe while the program works on
/// the last ones, and a slow reader would get them in large pieces, which hides the very cost
/// measured. Each run must end as that input does (status 1, one refusal per word, then the
/// end-of-input message); otherwise the benchmark gives up.
MotsLongs mesurerMotsLongs(const Options& o, const std::filesystem::path& dossier);

}  // namespace banc
