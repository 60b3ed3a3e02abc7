// A built program run on two pipes of the caller's (see tubes.hpp).
#include "support/tubes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace essai {

namespace {

// Runs a child program over two pipes: the constructor spawns it, callers type on its input and
// collect its output in one growing buffer, and the destructor kills it if it has not been waited
// for. Prompt waits and the final drain append to that same buffer, so offsets into it stay valid
// from one wait to the next. A closed descriptor becomes -1 and a reaped child's pid too, which
// keeps either from being released twice.
void fermer(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

std::vector<char*> pointeurs(std::vector<std::string>& chaines) {
    std::vector<char*> p;
    for (std::string& c : chaines) {
        p.push_back(c.data());
    }
    // exec finds the end of the array by this null pointer, as no count goes with it.
    p.push_back(nullptr);
    return p;
}

bool ecrireTout(int fd, const std::string& texte) {
    const char* p = texte.data();
    std::size_t reste = texte.size();
    while (reste > 0) {
        const ssize_t n = ::write(fd, p, reste);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // A pipe may take only part of the text: if 4096 of 5000 bytes go, the next turn writes
        // the remaining 904.
        p += n;
        reste -= static_cast<std::size_t>(n);
    }
    return true;
}

void lireJusquAuBout(int fd, std::string& lu) {
    char tampon[4096];
    for (;;) {
        const ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        lu.append(tampon, static_cast<std::size_t>(n));
    }
}

int attendreStatut(pid_t pid) {
    int etat = 0;
    while (::waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGKILL (9) gives 137, as a shell reports it.
    return WIFSIGNALED(etat) ? 128 + WTERMSIG(etat) : WEXITSTATUS(etat);
}

void tuer(pid_t pid) {
    ::kill(pid, SIGKILL);
    attendreStatut(pid);
}

RunSurTubes::RunSurTubes(const std::string& dossier, const std::string& fichierErreur,
                         std::vector<std::string> commande,
                         std::vector<std::string> environnement) {
    int entree[2];
    int sortie[2];
    // Close-on-exec keeps the caller's ends out of the child; holding the write end of its own
    // input, it would never read end of file. The dup2 copies on 0 and 1 stay open.
    if (::pipe2(entree, O_CLOEXEC) != 0) {
        panne_ = std::string("tube impossible : ") + std::strerror(errno);
        return;
    }
    if (::pipe2(sortie, O_CLOEXEC) != 0) {
        panne_ = std::string("tube impossible : ") + std::strerror(errno);
        ::close(entree[0]);
        ::close(entree[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Actions run in order: after this one, a relative error file path is resolved inside
    // `dossier`.
    posix_spawn_file_actions_addchdir_np(&actions, dossier.c_str());
    posix_spawn_file_actions_adddup2(&actions, entree[0], 0);
    posix_spawn_file_actions_adddup2(&actions, sortie[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, fichierErreur.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::vector<char*> argv = pointeurs(commande);
    const std::vector<char*> envp = pointeurs(environnement);
    // posix_spawn returns the error number itself, hence `rc` rather than errno below.
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(entree[0]);
    ::close(sortie[1]);
    entree_ = entree[1];
    sortie_ = sortie[0];
    if (rc != 0) {
        panne_ = "le programme ne se lance pas : " + std::string(std::strerror(rc));
        pid_ = -1;
    }
}

RunSurTubes::~RunSurTubes() {
    // The guard matters: kill with pid -1 would signal every process the caller may signal.
    if (pid_ > 0) {
        tuer(pid_);
    }
    fermer(entree_);
    fermer(sortie_);
}

bool RunSurTubes::taper(const std::string& texte) {
    return ecrireTout(entree_, texte);
}

RunSurTubes::Lecture RunSurTubes::lireJusqua(const std::string& invite, std::size_t depuis,
                                             std::chrono::steady_clock::time_point limite) {
    // The size test comes first, so the subtraction cannot wrap and the prompt lies wholly past
    // `depuis`: with `depuis` 10 and a two-byte prompt, at least 12 bytes are needed.
    while (lu_.size() < depuis + invite.size() ||
           lu_.compare(lu_.size() - invite.size(), invite.size(), invite) != 0) {
        // Recomputed each turn, so interruptions and partial output do not extend the deadline.
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
            limite - std::chrono::steady_clock::now());
        if (reste.count() <= 0) {
            return Lecture::Tard;
        }
        pollfd p{sortie_, POLLIN, 0};
        const int pret = ::poll(&p, 1, static_cast<int>(reste.count()));
        if (pret < 0 && errno == EINTR) {
            continue;
        }
        if (pret <= 0) {
            return Lecture::Tard;
        }
        char tampon[65536];
        const ssize_t n = ::read(sortie_, tampon, sizeof tampon);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Lecture::Finie;
        }
        lu_.append(tampon, static_cast<std::size_t>(n));
    }
    return Lecture::Vue;
}

void RunSurTubes::fermerEntree() {
    fermer(entree_);
}

int RunSurTubes::attendreLaFin() {
    // Drained before waiting: a child blocked on a full pipe would never exit.
    lireJusquAuBout(sortie_, lu_);
    const int statut = pid_ > 0 ? attendreStatut(pid_) : -1;
    pid_ = -1;
    return statut;
}

}  // namespace essai
