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

/// The rounds of a chain: MAGASINS_CHAINE shops on one server, each in its database with
/// CLIENTS_CHAINE client sessions and its manager, played together (each shop's sessions wait at
/// their menu until every shop's have shopped, then all quit); `o.repetitions` times, with fixed
/// seeds. `connexions` also counts, once all are at their menu, the connections the server holds
/// for them (through `serveur`, its own not counted), the most of any repetition.
Concurrence mesurerChaine(const Options& o, const std::filesystem::path& dossier,
                          const std::string& serveur, int& connexions);

inline constexpr int MAGASINS_CHAINE = 4;
inline constexpr int CLIENTS_CHAINE = 49;
/// The sessions open together in a chain's round: each shop's clients and its manager.
inline constexpr int SESSIONS_CHAINE = MAGASINS_CHAINE * (CLIENTS_CHAINE + 1);
/// The connections the benchmark's server takes: one per session of the chain, two per shop
/// while it is put on the server (as boutique-init would hold), the benchmark's own count, and
/// PostgreSQL's superuser_reserved_connections (3 by default), which a till's role cannot use.
inline constexpr int CONNEXIONS_SERVEUR = SESSIONS_CHAINE + 2 * MAGASINS_CHAINE + 1 + 3;

/// The server of the rounds on a server, as the report describes it.
struct ServeurDesRondes {
    std::string dossier;
    std::string systemeDeFichiers;
};

/// The chain's rounds, as the report gives them beside the others.
struct Chaine {
    Concurrence rondes;
    int connexions = 0;  // held by the server for its sessions, all at their menu
};

/// Prints the figures of both stores side by side (the server's when it was measured, and the
/// chain's beside them) and the objectives after the report: no lost update on either, nor in
/// the chain, and on the server a client's quit within QUITTER_MEDIANE_MAX_MS in the median and
/// QUITTER_PIRE_MAX_MS at worst (the chain's quit is reported, with no target).
void rapporterConcurrence(const Concurrence& fichiers, const std::optional<Concurrence>& serveur,
                          const std::optional<Chaine>& chaine,
                          const std::optional<ServeurDesRondes>& lequel);

inline constexpr double QUITTER_MEDIANE_MAX_MS = 5;
inline constexpr double QUITTER_PIRE_MAX_MS = 50;

}  // namespace banc
