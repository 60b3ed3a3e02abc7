// The comparison with the floor: the program's output of a session, which the floor replays
// (the same input lines read, the same bytes written, one write per prompt), and the checks
// that both keep writing exactly those bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lancement.hpp"
#include "options.hpp"

namespace banc {

/// The output of a session that the floor replays, and the floor's command line for it.
struct Reference {
    std::filesystem::path sortie;       // `dossier`/<nom>.reference
    std::uintmax_t octets = 0;          // its size: the bytes the program writes
    std::vector<std::string> plancher;  // the floor, the reference, the number of prompts
};

/// A first run of the program, which also warms the caches, gives the reference output.
Reference faireReference(const Options& o, const std::filesystem::path& dossier,
                         const std::string& nom, const std::filesystem::path& entree, long invites);

/// After a run of the program (lancerProgramme): it wrote the reference again, byte for byte.
void verifierSortieProgramme(const Reference& reference, const std::filesystem::path& dossier,
                             const std::string& nom);

/// One run of the floor over the session, its output into `dossier`/<nom>.plancher; gives up
/// when it fails.
Execution lancerPlancher(const Reference& reference, const std::filesystem::path& dossier,
                         const std::string& nom, const std::filesystem::path& entree);

/// After the floor's runs: the last one wrote the reference, byte for byte.
void verifierSortiePlancher(const Reference& reference, const std::filesystem::path& dossier,
                            const std::string& nom);

}  // namespace banc
