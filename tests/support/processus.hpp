// Test support: the processes of the tests, and the session locks seen from outside. The runs of
// the built programs side by side, as other sessions would: their environment and status, a run
// kept waiting at a prompt. The children that the unit tests fork: another session holding its
// locks until it is killed, a piece of a test run apart. The locks of the lock file held or asked
// about through an open of the test's own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/tubes.hpp"

namespace essai {

/// The environment of every run of a built program: a French locale (which must change nothing
/// in what the program reads or prints), a fixed PATH, and the test's own TMPDIR and sanitizer
/// options, as "NAME=value".
std::vector<std::string> environnementDesRuns();

/// Another session, in a child process of the test program: `prendre` takes its locks (true when
/// all were taken); the child then holds them until it is killed (tuer). Returns its pid once
/// they are held, or -1.
pid_t sessionDansUnFils(bool (*prendre)());
/// Runs `piece` in a child process and returns what it returned; the child may change its own
/// limits and signals without touching the test program. A child that fails is a test failure.
std::string dansUnFils(const std::function<std::string()>& piece);

/// How long a run kept waiting is given for each prompt.
inline constexpr auto DELAI_INVITE = std::chrono::seconds(20);

/// A run whose standard input is a pipe that the test keeps open, so that it waits at a prompt
/// for as long as the test wants. It is killed, if still there, when the object goes.
class RunEnAttente {
  public:
    /// Starts `commande` (a program and its arguments) in `dossier`, standard error into the
    /// file `fichierErreur`. A run that cannot start is a test failure.
    RunEnAttente(const std::string& dossier, const std::string& fichierErreur,
                 const std::vector<std::string>& commande);

    /// Types `texte` on the run's standard input.
    void taper(const std::string& texte);
    /// Reads standard output until it ends with `invite`: the run is then waiting for input.
    /// False when it does not come within DELAI_INVITE or the run ends first.
    bool attendreInvite(const std::string& invite);
    /// Types the rest of the session, closes standard input and returns the exit status.
    int finir(const std::string& reste);
    /// Everything the run wrote on standard output so far.
    const std::string& sortie() const { return run_.sortie(); }
    pid_t pid() const { return run_.pid(); }

  private:
    RunSurTubes run_;
};

/// Takes, as another session would, the lock of `octet` in the lock file of `dossier`/donnee
/// (the byte map of the lock header), creating the file if needed. Returns the descriptor that
/// holds it (closing it releases the lock), or -1.
int tenirVerrou(const std::string& dossier, off_t octet);
/// Whether a lock stands on `octet` in the lock file of `dossier`/donnee that another open of it
/// would meet (another process's, or one the test program took through another open), asked
/// through an open of its own without taking it, so that the test never stands in a run's way.
bool verrouTenu(const std::string& dossier, off_t octet);

/// Another session's hold of the lock of `octet` in the lock file of `dossier`/donnee, taken by
/// tenirVerrou for the life of the object: it meets the test program's own locks as another
/// run's would.
struct AutreSession {
    const int fd;
    const bool tenu;  // the lock was free and is held
    explicit AutreSession(off_t octet, const std::string& dossier = ".");
    ~AutreSession();
    AutreSession(const AutreSession&) = delete;
    AutreSession& operator=(const AutreSession&) = delete;
};

/// The first child of process `pid` (the program that strace runs), or -1.
pid_t enfantDe(pid_t pid);

}  // namespace essai
