// Test support: runs of the built programs side by side, the unit tests' children, and the
// session locks seen from outside.
#include "support/processus.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/core_logic/magasin/fichiers/verrous.hpp"

extern char** environ;

namespace essai {

namespace {

// The lock file of the shop whose working directory is `dossier`.
std::string fichierVerrou(const std::string& dossier) {
    return dossier + "/" + FICHIER_VERROU;
}

// A write lock on the one byte `octet`.
struct flock verrouDe(off_t octet) {
    // Zeroed first: the F_OFD_ commands require l_pid to be 0.
    struct flock verrou {};
    verrou.l_type = F_WRLCK;
    verrou.l_whence = SEEK_SET;
    verrou.l_start = octet;
    verrou.l_len = 1;
    return verrou;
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
    // The child leaves by _exit, so the exit handlers and stdio buffers copied from the test
    // program do not run or flush a second time.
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
    // The parent's write end is closed by now, so reading reaches end of file once the child is
    // gone, even if it wrote nothing.
    lecture = tube[0];
    return pid;
}

}  // namespace

std::vector<std::string> environnementDesRuns() {
    std::vector<std::string> env = {"LANG=fr_FR.UTF-8", "LC_ALL=fr_FR.UTF-8", "PATH=/usr/bin:/bin"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        // rfind at position 0 is a prefix test; no other variable of the caller passes through.
        if (v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("UBSAN_OPTIONS=", 0) == 0 ||
            v.rfind("TMPDIR=", 0) == 0) {
            env.push_back(v);
        }
    }
    return env;
}

// The child reports 'v' or 'x', then sleeps in pause() to keep what prendre took. On success it is
// still running, and the caller has to end it.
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
    // A child that died before reporting gives a read of 0 bytes, which counts as not held.
    const bool tenus = ::read(lecture, &c, 1) == 1 && c == 'v';
    ::close(lecture);
    // After an 'x' the child is still paused and would not end by itself.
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
    // Read to the end before waiting: a report larger than the pipe's capacity would block the
    // child in its write, and it would never exit.
    lireJusquAuBout(lecture, rapport);
    ::close(lecture);
    EXPECT_EQ(attendreStatut(pid), 0) << "the child process failed";
    return rapport;
}

RunEnAttente::RunEnAttente(const std::string& dossier, const std::string& fichierErreur,
                           const std::vector<std::string>& commande)
    : run_(dossier, fichierErreur, commande, environnementDesRuns()) {
    if (!run_.panne().empty()) {
        ADD_FAILURE() << run_.panne();
    }
}

void RunEnAttente::taper(const std::string& texte) {
    // A failed ASSERT returns from taper only; finir still goes on to close the input and wait.
    ASSERT_TRUE(run_.taper(texte));
}

bool RunEnAttente::attendreInvite(const std::string& invite) {
    return run_.lireJusqua(invite, 0, std::chrono::steady_clock::now() + DELAI_INVITE) ==
           RunSurTubes::Lecture::Vue;
}

// Closing the input after reste gives the program an end of input, so one that asks for more does
// not wait forever.
int RunEnAttente::finir(const std::string& reste) {
    taper(reste);
    run_.fermerEntree();
    return run_.attendreLaFin();
}

int tenirVerrou(const std::string& dossier, off_t octet) {
    const int fd = ::open(fichierVerrou(dossier).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return -1;
    }
    struct flock verrou = verrouDe(octet);
    // An open file description lock belongs to this open, not to the process, so it also conflicts
    // with locks taken through another open in the same process. F_OFD_SETLK does not wait: a byte
    // already locked gives -1. The returned descriptor carries the lock, which goes when it is
    // closed.
    if (::fcntl(fd, F_OFD_SETLK, &verrou) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool verrouTenu(const std::string& dossier, off_t octet) {
    // Without O_CREAT, a missing lock file means no lock, and looking does not create it.
    const int fd = ::open(fichierVerrou(dossier).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct flock verrou = verrouDe(octet);
    // F_OFD_GETLK takes no lock: it overwrites verrou with a conflicting one, or sets l_type to
    // F_UNLCK. Asking for a write lock reveals read locks too.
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
    // For pid 42 this is /proc/42/task/42/children, the children of the main thread; the first one
    // listed is returned, or -1 when the list is empty or cannot be read.
    std::ifstream f("/proc/" + tache + "/task/" + tache + "/children");
    long enfant = -1;
    return f >> enfant ? static_cast<pid_t>(enfant) : -1;
}

}  // namespace essai
