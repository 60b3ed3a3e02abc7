// Running a child: its three streams from and into files, its working directory, its exit
// status and the time it took.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace banc {

struct Execution {
    double secondes = 0;  // wall-clock time
    double cpu = 0;       // user + system time
    int statut = -1;      // the exit status, or 128 + the signal that ended it
};

/// The three streams of a child run and its argument vector, made before the fork.
struct Lancement {
    int fdEntree = -1;
    int fdSortie = -1;
    int fdErreur = -1;
    std::vector<char*> argv;  // points into the `arguments` it was made from
};

/// Opens the three files (standard output and error truncated); gives up when one cannot be.
Lancement preparerLancement(const std::vector<std::string>& arguments,
                            const std::filesystem::path& entree,
                            const std::filesystem::path& sortie,
                            const std::filesystem::path& erreur);

/// The same with standard input from the descriptor `fdEntree` (a pipe's end), which the
/// Lancement then owns and fermerLancement closes.
Lancement preparerLancement(const std::vector<std::string>& arguments, int fdEntree,
                            const std::filesystem::path& sortie,
                            const std::filesystem::path& erreur);

/// In the child, before exec: the working directory and the three streams.
bool redirigerEnfant(const Lancement& l, const std::filesystem::path& dossier);

/// In the parent, once the child has them.
void fermerLancement(const Lancement& l);

/// The exit status of a waited-for child, as a shell gives it.
int statutDeSortie(int statut);

/// Runs `arguments` in `dossier`, standard input from `entree`, the two streams into files.
/// The files are opened before the clock starts, so that only the run itself is timed.
Execution executer(const std::vector<std::string>& arguments, const std::filesystem::path& dossier,
                   const std::filesystem::path& entree, const std::filesystem::path& sortie,
                   const std::filesystem::path& erreur);

}  // namespace banc
