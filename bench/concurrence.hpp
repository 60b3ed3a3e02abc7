// Sessions at once: the rounds of the stress test (tests/concurrence/charge.hpp) played for
// their figures, the lost updates and how long the saves waited for the data lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "options.hpp"

namespace banc {

struct Concurrence {
    int rondes = 0;
    int ouvertesEnsemble = 0;  // sessions open at once, the most of any round
    int tues = 0;
    int perdues = 0;                  // lost updates, over every round
    std::vector<std::string> echecs;  // every fault a round found
    std::vector<double> sorties;      // ms from a client's final answer to its end
    std::vector<double> attentes;     // ms each take of the data lock after a load waited
    int contestees = 0;               // of those takes, the ones that found the lock held
    bool avecStrace = false;
};

/// `o.repetitions` rounds in `dossier`, with fixed seeds; with `strace`, a few sessions of each
/// round run under it and their data lock waits are read from its timings.
Concurrence mesurerConcurrence(const Options& o, const std::filesystem::path& dossier,
                               const std::optional<std::string>& strace);

/// Prints the figures and the objective (no lost update) after the report.
void rapporterConcurrence(const Concurrence& c);

}  // namespace banc
