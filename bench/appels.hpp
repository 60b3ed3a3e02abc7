// System calls: the reads and writes of one run of the program, counted under strace.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "options.hpp"

namespace banc {

/// System calls of one run, counted from strace's log.
struct Appels {
    long lecturesEntree = 0;   // read on standard input
    long autresLectures = 0;   // read on anything else (the data files, the shared libraries)
    long ecrituresSortie = 0;  // write on standard output
    long ecrituresErreur = 0;  // write on standard error
};

/// The path of strace when it is installed.
std::optional<std::string> trouverStrace();

/// One run of the program over `entree` from a fresh donnee/, under `strace`; nothing when the
/// traced run fails.
std::optional<Appels> mesurerAppels(const Options& o, const std::filesystem::path& dossier,
                                    const std::filesystem::path& entree, const std::string& strace);

}  // namespace banc
