// Running a child: its three streams from and into files, its working directory, its exit
// status and the time it took.
#include "lancement.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "commun.hpp"

namespace fs = std::filesystem;

namespace banc {

namespace {

int ouvrir(const fs::path& chemin, int drapeaux) {
    // O_CLOEXEC closes these descriptors at exec; the copies that dup2 puts on 0, 1 and 2 do not
    // inherit the flag and stay open. The mode only matters with O_CREAT.
    const int fd = ::open(chemin.c_str(), drapeaux | O_CLOEXEC, 0644);
    if (fd < 0) {
        echouer("ouverture impossible : " + chemin.string() + " : " + std::strerror(errno));
    }
    return fd;
}

double secondesCpu(const struct rusage& usage) {
    // Seconds and microseconds are summed apart: 1 s + 0 s and 700000 + 600000 µs give 2.3.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

Lancement preparerLancement(const std::vector<std::string>& arguments, const fs::path& entree,
                            const fs::path& sortie, const fs::path& erreur) {
    return preparerLancement(arguments, ouvrir(entree, O_RDONLY), sortie, erreur);
}

Lancement preparerLancement(const std::vector<std::string>& arguments, int fdEntree,
                            const fs::path& sortie, const fs::path& erreur) {
    Lancement l;
    l.fdEntree = fdEntree;
    l.fdSortie = ouvrir(sortie, O_WRONLY | O_CREAT | O_TRUNC);
    l.fdErreur = ouvrir(erreur, O_WRONLY | O_CREAT | O_TRUNC);
    for (const auto& a : arguments) {
        // No string is copied, so `arguments` must stay alive and unchanged until the exec.
        l.argv.push_back(const_cast<char*>(a.c_str()));
    }
    // execv finds the end of the vector by this null pointer.
    l.argv.push_back(nullptr);
    return l;
}

bool redirigerEnfant(const Lancement& l, const fs::path& dossier) {
    // The files are already open, so the chdir does not affect their relative paths, but a
    // relative program path is resolved after it. The first failing step stops the chain.
    return ::chdir(dossier.c_str()) == 0 && ::dup2(l.fdEntree, 0) >= 0 &&
           ::dup2(l.fdSortie, 1) >= 0 && ::dup2(l.fdErreur, 2) >= 0;
}

void fermerLancement(const Lancement& l) {
    ::close(l.fdEntree);
    ::close(l.fdSortie);
    ::close(l.fdErreur);
}

int statutDeSortie(int statut) {
    // An exit with 3 gives 3; a death by SIGKILL (9) gives 137.
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut);
}

Execution executer(const std::vector<std::string>& arguments, const fs::path& dossier,
                   const fs::path& entree, const fs::path& sortie, const fs::path& erreur) {
    Lancement l = preparerLancement(arguments, entree, sortie, erreur);

    // Read before the fork, so process creation and exec are part of the measured time.
    const auto debut = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        echouer("fork impossible");
    }
    if (pid == 0) {
        // The child leaves by _exit, which does not flush the stdio buffers copied from the
        // parent: 126 when the setup fails, 127 when execv returns.
        if (!redirigerEnfant(l, dossier)) {
            ::_exit(126);
        }
        ::execv(l.argv[0], l.argv.data());
        ::_exit(127);
    }
    int statut = 0;
    // wait4 fills this with the usage of the one child waited for, not a total over earlier runs.
    struct rusage usage {};
    ::wait4(pid, &statut, 0, &usage);
    const auto fin = std::chrono::steady_clock::now();
    fermerLancement(l);

    Execution e;
    e.secondes = std::chrono::duration<double>(fin - debut).count();
    e.cpu = secondesCpu(usage);
    e.statut = statutDeSortie(statut);
    return e;
}

}  // namespace banc
