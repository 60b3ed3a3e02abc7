// The benchmark's own PostgreSQL server, through serveur_banc.sh.
//
// The script starts the server, prints the directory of its socket and the type of the file
// system its data is on, then waits for the end of
// its standard input: the benchmark holds the other end of that pipe (close-on-exec, so that no
// session it starts holds it too). Whatever ends the benchmark closes it, and the script stops
// the server.
#include "serveur.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commun.hpp"

extern char** environ;

namespace banc {

namespace {

// The first line of `fd` (up to its end), without its line break.
std::string premiereLigne(int fd) {
    std::string ligne;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || c == '\n') {
            return ligne;
        }
        ligne += c;
    }
}

}  // namespace

ServeurBanc::ServeurBanc(const std::string& base, int connexions) {
    int entree[2];
    int sortie[2];
    if (::pipe2(entree, O_CLOEXEC) != 0 || ::pipe2(sortie, O_CLOEXEC) != 0) {
        echouer(std::string("tube impossible : ") + std::strerror(errno));
    }
    std::string script = SERVEUR_BANC_SH;
    std::string dossier = base;
    std::string maximum = std::to_string(connexions);
    char* argv[] = {script.data(), dossier.data(), maximum.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, entree[0], 0);
    posix_spawn_file_actions_adddup2(&actions, sortie[1], 1);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(entree[0]);
    ::close(sortie[1]);
    garde_ = entree[1];
    if (rc != 0) {
        echouer(std::string("serveur_banc.sh ne se lance pas : ") + std::strerror(rc));
    }
    const std::string ligne = premiereLigne(sortie[0]);
    systeme_ = premiereLigne(sortie[0]);
    ::close(sortie[0]);
    if (ligne.empty() || ligne.front() != '/') {
        ::close(garde_);
        ::waitpid(pid_, nullptr, 0);
        echouer(ligne.empty() ? "le serveur du banc n'a pas démarré" : ligne);
    }
    dossier_ = ligne;
}

ServeurBanc::~ServeurBanc() {
    ::close(garde_);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::string ServeurBanc::chaine() const {
    return "host=" + dossier_ + " user=banc dbname=postgres";
}

}  // namespace banc
