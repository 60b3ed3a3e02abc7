// Test support: runs of the built programs side by side, the unit tests' children, and the
// session locks seen from outside.
#include "support/processus.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/core_logic/magasin/fichiers/verrous.hpp"

extern char** environ;

namespace essai {

namespace {

void fermer(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The lock file of the shop whose working directory is `dossier`.
std::string fichierVerrou(const std::string& dossier) {
    return dossier + "/" + FICHIER_VERROU;
}

// A write lock on the one byte `octet`.
struct flock verrouDe(off_t octet) {
    struct flock verrou {};
    verrou.l_type = F_WRLCK;
    verrou.l_whence = SEEK_SET;
    verrou.l_start = octet;
    verrou.l_len = 1;
    return verrou;
}

// Writes the whole of `texte` on `fd`; false when a write fails.
bool ecrireTout(int fd, const std::string& texte) {
    const char* p = texte.data();
    std::size_t reste = texte.size();
    while (reste > 0) {
        const ssize_t n = ::write(fd, p, reste);
        if (n <= 0) {
            return false;
        }
        p += n;
        reste -= static_cast<std::size_t>(n);
    }
    return true;
}

// Appends to `lu` what `fd` gives until its end.
void lireJusquAuBout(int fd, std::string& lu) {
    char tampon[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, tampon, sizeof tampon)) > 0) {
        lu.append(tampon, static_cast<std::size_t>(n));
    }
}

// Forks a child that runs `enfant` with the write end of a pipe, then ends with status 0. Returns
// its pid, `lecture` then the read end for the test program to close; -1 when the child could
// not be made (a test failure).
pid_t fourcherAvecTube(const std::function<void(int ecriture)>& enfant, int& lecture) {
    int tube[2];
    if (::pipe(tube) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(tube[0]);
        enfant(tube[1]);
        ::_exit(0);
    }
    ::close(tube[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(tube[0]);
        return -1;
    }
    lecture = tube[0];
    return pid;
}

}  // namespace

std::vector<std::string> environnementDesRuns() {
    std::vector<std::string> env = {"LANG=fr_FR.UTF-8", "LC_ALL=fr_FR.UTF-8", "PATH=/usr/bin:/bin"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("UBSAN_OPTIONS=", 0) == 0 ||
            v.rfind("TMPDIR=", 0) == 0) {
            env.push_back(v);
        }
    }
    return env;
}

std::vector<char*> pointeurs(std::vector<std::string>& chaines) {
    std::vector<char*> p;
    for (std::string& c : chaines) {
        p.push_back(c.data());
    }
    p.push_back(nullptr);
    return p;
}

int attendreStatut(pid_t pid) {
    int etat = 0;
    while (::waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(etat) ? 128 + WTERMSIG(etat) : WEXITSTATUS(etat);
}

void tuer(pid_t pid) {
    ::kill(pid, SIGKILL);
    attendreStatut(pid);
}

pid_t sessionDansUnFils(bool (*prendre)()) {
    int lecture = -1;
    const pid_t pid = fourcherAvecTube(
        [prendre](int ecriture) {
            if (::write(ecriture, prendre() ? "v" : "x", 1) != 1) {
                ::_exit(1);
            }
            ::pause();
        },
        lecture);
    if (pid < 0) {
        return -1;
    }
    char c = 0;
    const bool tenus = ::read(lecture, &c, 1) == 1 && c == 'v';
    ::close(lecture);
    if (!tenus) {
        tuer(pid);
        return -1;
    }
    return pid;
}

std::string dansUnFils(const std::function<std::string()>& piece) {
    int lecture = -1;
    const pid_t pid =
        fourcherAvecTube([&piece](int ecriture) { ecrireTout(ecriture, piece()); }, lecture);
    if (pid < 0) {
        return {};
    }
    std::string rapport;
    lireJusquAuBout(lecture, rapport);
    ::close(lecture);
    EXPECT_EQ(attendreStatut(pid), 0) << "the child process failed";
    return rapport;
}

RunEnAttente::RunEnAttente(const std::string& dossier, const std::string& fichierErreur,
                           const std::vector<std::string>& commande) {
    int entree[2];
    int sortie[2];
    if (::pipe2(entree, O_CLOEXEC) != 0 || ::pipe2(sortie, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dossier.c_str());
    posix_spawn_file_actions_adddup2(&actions, entree[0], 0);
    posix_spawn_file_actions_adddup2(&actions, sortie[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, fichierErreur.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env = environnementDesRuns();
    std::vector<std::string> arguments = commande;
    const std::vector<char*> envp = pointeurs(env);
    const std::vector<char*> argv = pointeurs(arguments);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(entree[0]);
    ::close(sortie[1]);
    entree_ = entree[1];
    sortie_ = sortie[0];
    if (rc != 0) {
        ADD_FAILURE() << "posix_spawn : " << rc;
        pid_ = -1;
    }
}

RunEnAttente::~RunEnAttente() {
    if (pid_ > 0) {
        tuer(pid_);
    }
    fermer(entree_);
    fermer(sortie_);
}

void RunEnAttente::taper(const std::string& texte) {
    ASSERT_TRUE(ecrireTout(entree_, texte));
}

bool RunEnAttente::attendreInvite(const std::string& invite) {
    const auto limite = std::chrono::steady_clock::now() + DELAI_INVITE;
    while (lu_.size() < invite.size() ||
           lu_.compare(lu_.size() - invite.size(), invite.size(), invite) != 0) {
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
            limite - std::chrono::steady_clock::now());
        if (reste.count() <= 0) {
            return false;
        }
        pollfd p{sortie_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(reste.count())) <= 0) {
            return false;
        }
        char tampon[4096];
        const ssize_t n = ::read(sortie_, tampon, sizeof tampon);
        if (n <= 0) {
            return false;
        }
        lu_.append(tampon, static_cast<std::size_t>(n));
    }
    return true;
}

int RunEnAttente::finir(const std::string& reste) {
    taper(reste);
    fermer(entree_);
    lireJusquAuBout(sortie_, lu_);
    const int statut = attendreStatut(pid_);
    pid_ = -1;
    return statut;
}

int tenirVerrou(const std::string& dossier, off_t octet) {
    const int fd = ::open(fichierVerrou(dossier).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return -1;
    }
    struct flock verrou = verrouDe(octet);
    if (::fcntl(fd, F_OFD_SETLK, &verrou) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool verrouTenu(const std::string& dossier, off_t octet) {
    const int fd = ::open(fichierVerrou(dossier).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct flock verrou = verrouDe(octet);
    const bool tenu = ::fcntl(fd, F_OFD_GETLK, &verrou) == 0 && verrou.l_type != F_UNLCK;
    ::close(fd);
    return tenu;
}

AutreSession::AutreSession(off_t octet, const std::string& dossier)
    : fd(tenirVerrou(dossier, octet)), tenu(fd >= 0) {}

AutreSession::~AutreSession() {
    if (fd >= 0) {
        ::close(fd);
    }
}

pid_t enfantDe(pid_t pid) {
    const std::string tache = std::to_string(pid);
    std::ifstream f("/proc/" + tache + "/task/" + tache + "/children");
    long enfant = -1;
    return f >> enfant ? static_cast<pid_t>(enfant) : -1;
}

}  // namespace essai
