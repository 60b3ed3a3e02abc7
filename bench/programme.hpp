// One run of the measured program over a scripted session, checked the way a scripted use of
// the program must end.
#pragma once

#include <filesystem>
#include <string>

#include "lancement.hpp"
#include "options.hpp"

namespace banc {

/// Runs the program in `dossier` on a fresh donnee/, standard input from `entree`, its two
/// streams into `dossier`/<nom>.sortie and <nom>.erreur. The run must succeed as a scripted
/// session does: status 0, nothing on standard error, the goodbye at the end. Anything else
/// means the session and the program disagree, and the benchmark gives up.
Execution lancerProgramme(const Options& o, const std::filesystem::path& dossier,
                          const std::string& nom, const std::filesystem::path& entree);

}  // namespace banc
