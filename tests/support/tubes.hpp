// A built program run on two pipes of the caller's, with no test framework: the tests' runs kept
// waiting at a prompt (RunEnAttente) and the benchmark's sessions at a distance both drive one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace essai {

/// The strings of `chaines` as the array of pointers ended by a null one that exec and
/// posix_spawn take; it points into `chaines`, which must outlive it unchanged.
std::vector<char*> pointeurs(std::vector<std::string>& chaines);

/// Writes the whole of `texte` on `fd`; false when a write fails.
bool ecrireTout(int fd, const std::string& texte);
/// Appends to `lu` what `fd` gives until its end.
void lireJusquAuBout(int fd, std::string& lu);

/// Waits for the child `pid` to end and returns its exit status; 128 + n when signal n killed it.
int attendreStatut(pid_t pid);
/// Kills the child `pid` (SIGKILL) and waits for it to end.
void tuer(pid_t pid);

/// A program whose standard input and output are pipes held by the caller, its standard error a
/// file. It is killed, if still there, when the object goes.
class RunSurTubes {
  public:
    /// How a wait for a prompt ended.
    enum class Lecture { Vue, Tard, Finie };

    /// Starts `commande` (a program and its arguments) in `dossier` with `environnement`
    /// ("NAME=value" each), standard error into the file `fichierErreur`. panne() says why when
    /// it could not start.
    RunSurTubes(const std::string& dossier, const std::string& fichierErreur,
                std::vector<std::string> commande, std::vector<std::string> environnement);
    ~RunSurTubes();
    RunSurTubes(const RunSurTubes&) = delete;
    RunSurTubes& operator=(const RunSurTubes&) = delete;

    /// Why the run did not start ("tube impossible : …", "le programme ne se lance pas : …");
    /// empty once it has.
    const std::string& panne() const { return panne_; }
    /// Types `texte` on the run's standard input; false when the run no longer reads it.
    bool taper(const std::string& texte);
    /// Reads standard output until what came after its first `depuis` bytes ends with
    /// `invite`: Vue then; Tard when it has not come by `limite`; Finie when the output ended
    /// first.
    Lecture lireJusqua(const std::string& invite, std::size_t depuis,
                       std::chrono::steady_clock::time_point limite);
    /// Closes standard input: the run reads its end.
    void fermerEntree();
    /// Reads standard output to its end, then waits for the run to end: its exit status.
    int attendreLaFin();
    /// Everything the run wrote on standard output so far.
    const std::string& sortie() const { return lu_; }
    /// The run's process; -1 once it has been waited for, or when it did not start.
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int entree_ = -1;
    int sortie_ = -1;
    std::string lu_;
    std::string panne_;
};

}  // namespace essai
