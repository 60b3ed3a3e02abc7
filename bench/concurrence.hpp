// Sessions at once: the rounds of the stress test (tests/concurrence/charge.hpp) played for
// their figures, on the files and on a server: the lost updates, a client's quit under
// contention and, on the files, how long the saves waited for the data lock.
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

/// `o.repetitions` rounds in `dossier`, with fixed seeds. On the files when `serveur` is empty,
/// with a few sessions of each round under `strace` (when given), their data lock waits read
/// from its timings; otherwise each round's shop is on the server that `serveur` names (a role
/// that may create databases), in a database of its own.
Concurrence mesurerConcurrence(const Options& o, const std::filesystem::path& dossier,
                               const std::optional<std::string>& strace,
                               const std::string& serveur = {});

/// The server of the rounds on a server, as the report describes it.
struct ServeurDesRondes {
    std::string dossier;
    std::string systemeDeFichiers;
};

/// Prints the figures of both stores side by side (the server's when it was measured) and the
/// objectives after the report: no lost update on either, and on the server a client's quit
/// within QUITTER_MEDIANE_MAX_MS in the median and QUITTER_PIRE_MAX_MS at worst.
void rapporterConcurrence(const Concurrence& fichiers, const std::optional<Concurrence>& serveur,
                          const std::optional<ServeurDesRondes>& lequel);

inline constexpr double QUITTER_MEDIANE_MAX_MS = 5;
inline constexpr double QUITTER_PIRE_MAX_MS = 50;

}  // namespace banc
