// Test support: the processes of the tests that run the built programs side by side, as other
// sessions would: their environment and status, a run kept waiting at a prompt, and the session
// locks held or asked about from outside.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace essai {

/// The environment of every run of a built program: a French locale (which must change nothing
/// in what the program reads or prints), a fixed PATH, and the test's own TMPDIR and sanitizer
/// options, as "NAME=value".
std::vector<std::string> environnementDesRuns();

/// The strings of `chaines` as the array of pointers ended by a null one that exec and
/// posix_spawn take; it points into `chaines`, which must outlive it unchanged.
std::vector<char*> pointeurs(std::vector<std::string>& chaines);

/// Waits for the child `pid` to end and returns its exit status; 128 + n when signal n killed it.
int attendreStatut(pid_t pid);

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
    ~RunEnAttente();
    RunEnAttente(const RunEnAttente&) = delete;
    RunEnAttente& operator=(const RunEnAttente&) = delete;

    /// Types `texte` on the run's standard input.
    void taper(const std::string& texte);
    /// Reads standard output until it ends with `invite`: the run is then waiting for input.
    /// False when it does not come within DELAI_INVITE or the run ends first.
    bool attendreInvite(const std::string& invite);
    /// Types the rest of the session, closes standard input and returns the exit status.
    int finir(const std::string& reste);
    /// Everything the run wrote on standard output so far.
    const std::string& sortie() const { return lu_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int entree_ = -1;
    int sortie_ = -1;
    std::string lu_;
};

/// Takes, as another session would, the lock of `octet` in the lock file of `dossier`/donnee
/// (the byte map of the lock header), creating the file if needed. Returns the descriptor that
/// holds it (closing it releases the lock), or -1.
int tenirVerrou(const std::string& dossier, off_t octet);
/// Whether another process holds the lock of `octet` in the lock file of `dossier`/donnee,
/// asked without taking it, so that the test never stands in a run's way.
bool verrouTenu(const std::string& dossier, off_t octet);

/// The first child of process `pid` (the program that strace runs), or -1.
pid_t enfantDe(pid_t pid);

}  // namespace essai
