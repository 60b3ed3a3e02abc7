// Time per menu operation: the program's and the floor's, run in turn over the same session.
#pragma once

#include <filesystem>
#include <string>

#include "comparaison.hpp"
#include "options.hpp"

namespace banc {

/// Medians over the repetitions, in seconds per whole run.
struct Temps {
    double programme = 0;  // wall-clock time
    double plancher = 0;
    double cpuProgramme = 0;  // user + system time
    double cpuPlancher = 0;

    /// How much longer the program takes than the floor (wall-clock).
    double rapport() const { return programme / plancher; }
};

/// `o.repetitions` runs of the program then of the floor over the session in `entree`, each
/// output checked against the reference.
Temps mesurerTemps(const Options& o, const std::filesystem::path& dossier, const std::string& nom,
                   const std::filesystem::path& entree, const Reference& reference);

}  // namespace banc
