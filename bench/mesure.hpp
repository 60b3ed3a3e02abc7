// Every measurement of one session, taken in one go: time against the floor, peak memory and
// system calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "appels.hpp"
#include "memoire.hpp"
#include "options.hpp"
#include "sessions.hpp"
#include "temps.hpp"

namespace banc {

struct Resultat {
    std::string nom;
    long operations = 0;  // of the long session
    long invites = 0;
    std::uintmax_t octets = 0;  // written by the program over the long session
    long octetsEntree = 0;      // its standard input
    Temps temps;
    Memoire memoire;
    std::optional<Appels> appels;  // none without strace, or when the traced run failed
};

/// Measures the program over `longue`, and its memory over `courte` too, in `dossier`, where
/// the session's files are named after `nom`. The system calls are counted only with `strace`.
Resultat mesurer(const Options& o, const std::filesystem::path& dossier, const std::string& nom,
                 const Session& longue, const Session& courte,
                 const std::optional<std::string>& strace);

}  // namespace banc
