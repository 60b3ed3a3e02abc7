// One session of the stress test: its process, its pipes, what is typed to it, what it shows on
// its screen, and its end.
#include "poste.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

// Starts a session on two pipes and then follows it by what it prints. lancer fills in the pid and
// both descriptors; taper writes answers to the input, while pomper waits on the open outputs and
// hands each ready one to lire, which extends ecran and counts menu prompts. End of output leads
// lire to attendreFin, so a session's end is noticed through its pipe. A descriptor of -1 means
// closed.
extern char** environ;

namespace fs = std::filesystem;

namespace concurrence {

namespace {

// What the program shows, as the sessions are driven and their screens read.
const std::string INVITE_MENU = "Vous choisissez: ";
const std::string CAGNOTTE = "Cagnotte totale : ";

}  // namespace

void fermer(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void taper(Poste& p, const std::string& t) {
    std::size_t fait = 0;
    while (p.entree >= 0 && fait < t.size()) {
        const ssize_t n = ::write(p.entree, t.data() + fait, t.size() - fait);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        fait += static_cast<std::size_t>(n);
    }
}

bool lancer(Poste& p, const Reglages& r, const fs::path& travail) {
    int entree[2];
    int sortie[2];
    // Close-on-exec keeps these ends out of sessions started later: a copy of the write end held
    // by another process would keep this session's input open after fermer.
    if (::pipe2(entree, O_CLOEXEC) != 0) {
        return false;
    }
    if (::pipe2(sortie, O_CLOEXEC) != 0) {
        ::close(entree[0]);
        ::close(entree[1]);
        return false;
    }
    std::vector<std::string> arguments;
    if (p.trace) {
        arguments = {r.strace,      "-qqq", "-tt",         "-T", "-e",
                     "trace=fcntl", "-e",   "signal=none", "-o", p.journal.string()};
    }
    // Absolute: the child starts in the shop's directory.
    arguments.push_back(fs::absolute(r.programme).string());
    // argv points into the strings of arguments, so it is filled only after the last push_back.
    std::vector<char*> argv;
    for (auto& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, travail.c_str());
    posix_spawn_file_actions_adddup2(&actions, entree[0], 0);
    posix_spawn_file_actions_adddup2(&actions, sortie[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, p.erreur.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const int rc = ::posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(entree[0]);
    ::close(sortie[1]);
    // With the parent's copy of sortie[1] closed, the child's exit shows as end of output on
    // sortie[0].
    p.entree = entree[1];
    p.sortie = sortie[0];
    ::fcntl(p.sortie, F_SETFL, ::fcntl(p.sortie, F_GETFL) | O_NONBLOCK);
    if (rc != 0) {
        p.pid = -1;
        fermer(p.entree);
        fermer(p.sortie);
        // posix_spawn returns its error instead of setting errno; it is stored last because the
        // closes could overwrite errno.
        errno = rc;
        return false;
    }
    return true;
}

void attendreFin(Poste& p) {
    int etat = 0;
    while (::waitpid(p.pid, &etat, 0) < 0 && errno == EINTR) {
    }
    // As a shell reports it: death by SIGKILL (9) gives 137, an ordinary exit its own code.
    p.statut = WIFSIGNALED(etat) ? 128 + WTERMSIG(etat) : WEXITSTATUS(etat);
    p.fini = true;
    p.tFin = Horloge::now();
    fermer(p.entree);
}

void lire(Poste& p) {
    char tampon[16384];
    for (;;) {
        const ssize_t n = ::read(p.sortie, tampon, sizeof tampon);
        if (n > 0) {
            p.ecran.append(tampon, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The pipe is empty for now but the session still holds it open; without O_NONBLOCK, set
        // in lancer, the read would block here.
        if (n < 0 && errno == EAGAIN) {
            break;
        }
        fermer(p.sortie);  // end of output: the process has ended
        attendreFin(p);
        break;
    }
    // vu moves only past whole prompts, so one split between two reads is found when its rest
    // arrives, and none is counted twice.
    std::size_t i = p.ecran.find(INVITE_MENU, p.vu);
    while (i != std::string::npos) {
        ++p.menus;
        p.vu = i + INVITE_MENU.size();
        i = p.ecran.find(INVITE_MENU, p.vu);
    }
}

void pomper(std::vector<Poste>& postes, Horloge::time_point jusqua) {
    std::vector<pollfd> fds;
    // Closed outputs are left out of fds, so its positions differ from those in postes: with
    // session 0 ended, fds[0] may be postes[1], and qui[0] is then 1.
    std::vector<std::size_t> qui;
    for (std::size_t i = 0; i < postes.size(); ++i) {
        if (postes[i].sortie >= 0) {
            fds.push_back({postes[i].sortie, POLLIN, 0});
            qui.push_back(i);
        }
    }
    const auto reste = std::max(Horloge::duration::zero(), jusqua - Horloge::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(reste).count();
    const timespec delai{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    if (::ppoll(fds.data(), fds.size(), &delai, nullptr) <= 0) {
        return;
    }
    for (std::size_t k = 0; k < fds.size(); ++k) {
        // A hang-up counts too, not only POLLIN: lire must run to see the end of output.
        if (fds[k].revents != 0) {
            lire(postes[qui[k]]);
        }
    }
}

std::optional<std::string> derniereCagnotte(const std::string& ecran, std::size_t depuis) {
    const std::string zone = ecran.substr(depuis);
    const auto i = zone.rfind(CAGNOTTE);
    if (i == std::string::npos) {
        return std::nullopt;
    }
    const auto debut = i + CAGNOTTE.size();
    // An amount whose line is cut before its suffix gives nothing, rather than a shortened number.
    const auto fin = zone.find(" euros\n", debut);
    if (fin == std::string::npos) {
        return std::nullopt;
    }
    return zone.substr(debut, fin - debut);
}

std::string finEcran(const std::string& ecran) {
    return ecran.size() <= 160 ? ecran : "…" + ecran.substr(ecran.size() - 160);
}

}  // namespace concurrence
