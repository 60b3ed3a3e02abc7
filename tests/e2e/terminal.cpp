// Runs a built program on a pseudo-terminal: what a person sees, what they type, the settings.
#include "e2e/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/processus.hpp"

namespace e2e {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

enum class Lecture { Lu, Delai, Fin };

// Reads what the terminal shows next, waiting at most `attente`.
Lecture lireEcran(Terminal& terminal, milliseconds attente) {
    pollfd attendu{terminal.maitre, POLLIN, 0};
    const int pret = ::poll(&attendu, 1, static_cast<int>(std::max<long>(attente.count(), 0)));
    if (pret < 0 && errno == EINTR) {
        return Lecture::Lu;
    }
    if (pret == 0) {
        return Lecture::Delai;
    }
    char bloc[4096];
    const ssize_t lu = ::read(terminal.maitre, bloc, sizeof bloc);
    if (lu < 0 && errno == EINTR) {
        return Lecture::Lu;
    }
    if (lu <= 0) {
        // EIO: every descriptor of the terminal's other side is closed, the program is gone.
        return Lecture::Fin;
    }
    terminal.ecran.append(bloc, static_cast<std::size_t>(lu));
    return Lecture::Lu;
}

milliseconds resteAvant(steady_clock::time_point limite) {
    return std::chrono::duration_cast<milliseconds>(limite - steady_clock::now());
}

// The environment of the program: every run's (a French UTF-8 locale, which must change
// nothing it reads or prints, and the sanitizers' settings of the test run), a terminal type,
// and every symbol bound at the start: the dynamic linker's first call through a symbol saves
// the vector registers on the stack, which would leave there whatever bytes they held for
// trouverEnMemoire to find.
std::vector<std::string> environnement() {
    std::vector<std::string> env = essai::environnementDesRuns();
    env.insert(env.end(), {"TERM=xterm", "LD_BIND_NOW=1"});
    return env;
}

// In the child, before exec: signals as a fresh login would have them, whatever the test run
// inherited (a run started in the background ignores SIGINT, and exec keeps that); and no core
// file from a program that a test ends with Ctrl-\.
void preparerEnfant() {
    const rlimit sansCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &sansCore);
    for (const int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) {
        ::signal(s, SIG_DFL);
    }
    sigset_t aucun;
    sigemptyset(&aucun);
    ::sigprocmask(SIG_SETMASK, &aucun, nullptr);
}

}  // namespace

Terminal::~Terminal() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (maitre >= 0) {
        ::close(maitre);
    }
}

void demarrer(Terminal& terminal, const std::string& programme, const Donnees& donnees,
              bool sansDossierDonnee) {
    demarrerAvec(terminal, {programme}, donnees, sansDossierDonnee);
}

void demarrerAvec(Terminal& terminal, const std::vector<std::string>& arguments,
                  const Donnees& donnees, bool sansDossierDonnee) {
    terminal.dossier = dossierTemporaire() + "/travail";
    std::filesystem::create_directories(terminal.dossier);
    if (!sansDossierDonnee) {
        preparerDonnees(terminal.dossier, donnees);
    }
    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> env = environnement();
    std::vector<std::string> copies = arguments;
    const std::vector<char*> envp = essai::pointeurs(env);
    const std::vector<char*> argv = essai::pointeurs(copies);
    const std::string chemin = copies.empty() ? std::string() : copies.front();

    // The child waits on this pipe until the settings "before" have been read, so that a
    // program which hides its first read cannot change them first.
    int depart[2];
    if (::pipe2(depart, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 : " << std::strerror(errno);
        return;
    }
    winsize taille{};
    taille.ws_row = 24;
    taille.ws_col = 80;
    const pid_t pid = ::forkpty(&terminal.maitre, nullptr, nullptr, &taille);
    if (pid == 0) {
        ::close(depart[1]);
        char go = 0;
        while (::read(depart[0], &go, 1) < 0 && errno == EINTR) {
        }
        preparerEnfant();
        if (::chdir(terminal.dossier.c_str()) == 0) {
            ::execve(chemin.c_str(), argv.data(), envp.data());
        }
        ::_exit(127);
    }
    ::close(depart[0]);
    if (pid < 0) {
        ::close(depart[1]);
        ADD_FAILURE() << "forkpty : " << std::strerror(errno);
        return;
    }
    terminal.pid = pid;
    // Later children must not keep this terminal open.
    ::fcntl(terminal.maitre, F_SETFD, FD_CLOEXEC);
    terminal.avant = reglages(terminal);
    const char go = 1;
    while (::write(depart[1], &go, 1) < 0 && errno == EINTR) {
    }
    ::close(depart[1]);
}

bool attendre(Terminal& terminal, const std::string& texte, milliseconds delai) {
    const auto limite = steady_clock::now() + delai;
    for (;;) {
        const std::size_t trouve = terminal.ecran.find(texte, terminal.attendu);
        if (trouve != std::string::npos) {
            terminal.attendu = trouve + texte.size();
            return true;
        }
        const Lecture lecture =
            terminal.maitre < 0 ? Lecture::Fin : lireEcran(terminal, resteAvant(limite));
        if (lecture != Lecture::Lu) {
            ADD_FAILURE() << (lecture == Lecture::Fin ? "le programme s'est terminé"
                                                      : "délai dépassé")
                          << " avant d'afficher " << testing::PrintToString(texte)
                          << "\nécran après le dernier texte attendu : "
                          << testing::PrintToString(terminal.ecran.substr(terminal.attendu));
            return false;
        }
    }
}

void taper(Terminal& terminal, const std::string& touches) {
    std::size_t fait = 0;
    while (fait < touches.size()) {
        const ssize_t n = ::write(terminal.maitre, touches.data() + fait, touches.size() - fait);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ADD_FAILURE() << "écriture sur le terminal : " << std::strerror(errno);
            return;
        }
        fait += static_cast<std::size_t>(n);
    }
}

termios reglages(const Terminal& terminal) {
    // On the master side, tcgetattr gives the settings of the terminal the program sees.
    termios r{};
    if (::tcgetattr(terminal.maitre, &r) != 0) {
        ADD_FAILURE() << "tcgetattr : " << std::strerror(errno);
    }
    return r;
}

std::string touche(const Terminal& terminal, int indice) {
    return std::string(1, static_cast<char>(terminal.avant.c_cc[indice]));
}

FinTerminal terminer(Terminal& terminal, milliseconds delai) {
    FinTerminal fin;
    const auto limite = steady_clock::now() + delai;
    Lecture lecture = Lecture::Lu;
    while (lecture == Lecture::Lu && terminal.maitre >= 0) {
        lecture = lireEcran(terminal, resteAvant(limite));
    }
    int etat = 0;
    pid_t fini = 0;
    while (terminal.pid > 0 && (fini = ::waitpid(terminal.pid, &etat, WNOHANG)) == 0 &&
           steady_clock::now() < limite) {
        ::usleep(10'000);
    }
    if (terminal.pid > 0 && fini == terminal.pid) {
        fin.statut = WIFSIGNALED(etat) ? 128 + WTERMSIG(etat) : WEXITSTATUS(etat);
        terminal.pid = -1;
    } else if (terminal.pid > 0) {
        ADD_FAILURE() << "le programme ne s'est pas terminé à temps ; écran : "
                      << testing::PrintToString(terminal.ecran.substr(terminal.attendu));
        ::kill(terminal.pid, SIGKILL);
        while (::waitpid(terminal.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        terminal.pid = -1;
    }
    if (terminal.maitre >= 0) {
        fin.apres = reglages(terminal);
    }
    fin.ecran = terminal.ecran;
    fin.avant = terminal.avant;
    fin.fichiers = lireDossier(terminal.dossier + "/donnee");
    return fin;
}

bool memesReglages(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string decrire(const termios& r) {
    std::ostringstream texte;
    texte << std::oct << "iflag=0" << r.c_iflag << " oflag=0" << r.c_oflag << " cflag=0"
          << r.c_cflag << " lflag=0" << r.c_lflag << std::dec
          << " (ECHO=" << ((r.c_lflag & ECHO) != 0) << " ICANON=" << ((r.c_lflag & ICANON) != 0)
          << " ISIG=" << ((r.c_lflag & ISIG) != 0) << ") cc=";
    for (const cc_t c : r.c_cc) {
        texte << static_cast<int>(c) << ',';
    }
    return texte.str();
}

std::vector<std::string> trouverEnMemoire(const Terminal& terminal, const std::string& octets) {
    // Far more than the program's own stack, data and heap; a sanitizer's shadow is larger.
    constexpr unsigned long REGION_MAX = 256ul << 20;
    std::vector<std::string> trouve;
    const std::string proc = "/proc/" + std::to_string(terminal.pid);
    std::ifstream carte(proc + "/maps");
    const int memoire = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (!carte || memoire < 0 || octets.empty()) {
        ADD_FAILURE() << "mémoire du programme illisible : " << std::strerror(errno);
        if (memoire >= 0) {
            ::close(memoire);
        }
        return trouve;
    }
    std::string ligne;
    std::string contenu;
    while (std::getline(carte, ligne)) {
        unsigned long debut = 0;
        unsigned long fin = 0;
        char droits[5] = {};
        if (std::sscanf(ligne.c_str(), "%lx-%lx %4s", &debut, &fin, droits) != 3 ||
            droits[1] != 'w' || fin - debut > REGION_MAX) {
            continue;
        }
        contenu.resize(fin - debut);
        const ssize_t lu =
            ::pread(memoire, contenu.data(), contenu.size(), static_cast<off_t>(debut));
        if (lu <= 0) {
            continue;  // a region the kernel does not let anyone read ([vvar])
        }
        contenu.resize(static_cast<std::size_t>(lu));
        for (std::size_t i = contenu.find(octets); i != std::string::npos;
             i = contenu.find(octets, i + 1)) {
            std::ostringstream ou;
            ou << std::hex << debut + i << ' ' << ligne;
            trouve.push_back(ou.str());
        }
    }
    ::close(memoire);
    return trouve;
}

std::string commeAffiche(const std::string& texte) {
    std::string affiche;
    for (const char c : texte) {
        if (c == '\n') {
            affiche += '\r';
        }
        affiche += c;
    }
    return affiche;
}

}  // namespace e2e
