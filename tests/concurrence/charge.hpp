// Many sessions of boutique at once on one donnee/: one round of the load, and what it gives.
//
// A round builds a seeded shop (a register of clients, a catalogue, the test shop's password),
// opens a manager session and a few dozen client sessions side by side, each with its standard
// input and output on pipes, brings every one to its menu, has them shop (adds, removals,
// recaps) and the manager change the register and the catalogue, then makes them quit in a
// random order, the manager's quit among them. A few client sessions are killed by SIGKILL:
// some while they wait at their menu, some just after their final answer, possibly during their
// save. The files (or, for a shop on a server, its tables, written as the files would be) are
// then checked against what every session showed on its screen.
//
// The stress test (stress_main.cpp) and the benchmark (bench/concurrence.cpp) share this code.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace concurrence {

struct Reglages {
    std::string programme;            // the boutique program
    std::filesystem::path dossier;    // where the round's shop is made (then removed)
    int registre = 60;                // clients in the register
    int clients = 45;                 // client sessions open at once, distinct numbers
    int tuesMin = 3;                  // client sessions killed, at least
    int tuesMax = 5;                  // and at most
    std::chrono::seconds limite{60};  // a round that lasts longer is stopped and fails
    std::string strace;               // when set, a few sessions run under this strace
    int traces = 0;                   // how many, none of them killed
    bool garderEnEchec = true;        // keep the shop of a failed round, for a look
    /// When set, a key=value connection string of a role that may create databases: each
    /// round's shop is then on that server, in a database of its own (serveur_ronde.hpp).
    std::string serveur;
    /// When set, called once every session of the round has shopped and waits at its menu,
    /// before the first quit: the benchmark's shops played together wait there for each other.
    std::function<void()> avantLesSorties;
};

/// What one round gave.
struct Ronde {
    std::uint64_t graine = 0;
    int ouvertesEnsemble = 0;  // sessions open at once when the first one quit
    int tuesInactifs = 0;      // killed at their menu prompt
    int tuesApresReponse = 0;  // killed after their final answer (possibly during the save)
    int tuesTrop = 0;          // of those, sessions that had already ended when the kill came
    /// Changes that a session saw confirmed (a client's kitty, each change of the manager) and
    /// that the files lack.
    int misesAJourPerdues = 0;
    /// Milliseconds from each client's final answer to the end of its session, for the
    /// sessions not run under strace and not killed: the save under contention, seen from
    /// outside.
    std::vector<double> sorties;
    /// Milliseconds that each take of the data lock after a traced session's load waited:
    /// from its first try to the try that got it, as strace timed the calls.
    std::vector<double> attentesVerrou;
    int prisesContestees = 0;  // of those takes, the ones whose first try found the lock held
    std::vector<std::string> echecs;  // every fault found, one sentence each
    std::filesystem::path gardee;     // the shop kept after a failure, or empty
};

/// Plays one round with the randomness drawn from `graine`; the same seed gives the same shop,
/// sessions, orders and kill points (not the same scheduling).
Ronde jouerRonde(const Reglages& r, std::uint64_t graine);

/// The median and the largest of `valeurs` (0 for none).
double mediane(std::vector<double> valeurs);
double pire(const std::vector<double>& valeurs);

/// One take of the data lock, as strace timed it.
struct Prise {
    double ms = 0;   // from the start of its first try to the end of the try that got it
    int essais = 0;  // tries, the one that got it included
};

/// The takes of the data lock (byte 0, for writing) in a log of `strace -tt -T -e trace=fcntl`;
/// the first take (the load) left out unless `avecChargement`.
std::vector<Prise> lirePrises(const std::string& journal, bool avecChargement = false);

}  // namespace concurrence
