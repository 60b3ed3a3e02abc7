// Answers at a distance: short client and manager sessions on the benchmark's server, each once
// straight to it and once through the tests' relay (tests/support/relais.hpp) set to a fixed
// delay each way, timed step by step, with the round trips of each step.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "options.hpp"
#include "serveur.hpp"

namespace banc {

/// The relay's delay each way, and so a round trip's.
inline constexpr std::chrono::milliseconds DELAI_RELAIS{20};
inline constexpr double ALLER_RETOUR_MS = 2.0 * static_cast<double>(DELAI_RELAIS.count());
/// What a step may take at a distance beyond its round trips: a quarter of one.
inline constexpr double MARGE_ALLERS_RETOURS = 0.25;
/// Runs of each session, straight and through the relay.
inline constexpr int PASSAGES_DISTANCE = 20;

/// One timed step of a session: the answer typed once the program waits for it, to the next
/// prompt read in full (the last step: to the end of the program's output).
struct PasDistance {
    std::string nom;
    int cible = 0;               // round trips it may take at most
    std::vector<double> direct;  // ms, straight to the server
    std::vector<double> relais;  // ms through the relay, the connection's own time taken out
    std::vector<int> echanges;   // round trips through the relay, one per run
};

struct Distance {
    std::vector<PasDistance> client;
    std::vector<PasDistance> responsable;
    /// ms of each connection through the relay, from its acceptance to its start-up's end as
    /// the program received it; and how many were ready before the first answer was typed.
    std::vector<double> connexions;
    int pretesAvant = 0;
    /// ms of a connection of the benchmark's own straight to the server, one per run straight:
    /// the part of a first step straight that a connection made within it takes.
    std::vector<double> connexionsDirectes;
};

/// PASSAGES_DISTANCE runs of each session, straight and through the relay in turn, in
/// `dossier`, on a shop of their own on the benchmark's server. Gives up when a run does not go
/// as scripted.
Distance mesurerDistance(const Options& o, const std::filesystem::path& dossier,
                         const ServeurBanc& serveur);

/// Prints the steps' table and the objectives: every step within its round trips, and its
/// median through the relay within cible × ALLER_RETOUR_MS + MARGE_ALLERS_RETOURS round trips
/// of its median straight.
void rapporterDistance(const Distance& d);

}  // namespace banc
