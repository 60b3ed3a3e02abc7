// The hidden read: what it leaves in the console's buffer, and the signals it catches on a
// terminal.
#include "app/core_logic/console/lecture_cachee.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "support/console.hpp"

using essai::surConsole;
using essai::tracesDejaLues;

namespace {

TEST(LectureCachee, LeMotLuNeResteDansLeTamponDeLaConsole) {
    struct Cas {
        const char* nom;
        std::string entree;
        std::string mot;
        std::string reste;  // what the next read sees
    };
    // The word begins three bytes before the end of the first block that is read.
    const std::string blancs(TAILLE_BLOC - 3, ' ');
    const Cas cas[] = {
        {"seul sur sa ligne", "patron\n", "patron", "\n"},
        {"suivi du choix suivant", "  patron 4\n12\n", "patron", " 4\n12\n"},
        {"à cheval sur deux blocs", blancs + "patron\n12\n", "patron", "\n12\n"},
        {"plus long que le tampon du mot", std::string(40, 'x') + "\n", std::string(21, 'x'), "\n"},
        {"fin de la saisie au milieu de blancs", "  \n ", "", ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        char mot[MDP_TAMPON] = {};
        std::size_t longueur = 0;
        const auto ecran = surConsole(c.entree, [&] { lireMotCache(mot, sizeof mot, longueur); });
        EXPECT_EQ(mot, c.mot);
        EXPECT_EQ(ecran.resteEntree, c.reste);
        EXPECT_EQ(tracesDejaLues(), "");
    }
}

// ---------------------------------------------------------------------------------------------
// On a terminal: a child process reads a hidden word from the slave side of a pseudo-terminal,
// with a signal made ignored or given a handler beforehand, as a launcher or a library would.

int tuyauGestionnaire = -1;  // the child's handler writes one byte here each time it runs

extern "C" void gestionnaireDeLAppelant(int) {
    const char un = 1;
    [[maybe_unused]] const ssize_t n = ::write(tuyauGestionnaire, &un, 1);
}

bool echoCoupe(int maitre) {
    termios r{};
    return ::tcgetattr(maitre, &r) == 0 && (r.c_lflag & ECHO) == 0;
}

// Waits up to five seconds for `condition`.
template <typename Condition>
bool attendreQue(Condition&& condition) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limite) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// In the child: reads a hidden word from standard input and tells by its status whether it
// came whole with echo back on afterwards.
[[noreturn]] void lireDansLEnfant(int esclave, int signal, bool ignore) {
    ::dup2(esclave, STDIN_FILENO);
    const int nul = ::open("/dev/null", O_WRONLY);
    ::dup2(nul, STDOUT_FILENO);
    struct sigaction action {};
    action.sa_handler = ignore ? SIG_IGN : gestionnaireDeLAppelant;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ouvrirFlux(entreeConsole(), STDIN_FILENO);
    char mot[MDP_TAMPON] = {};
    std::size_t longueur = 0;
    try {
        lireMotCache(mot, sizeof mot, longueur);
    } catch (const FinDeSaisie&) {
        ::_exit(3);
    }
    termios r{};
    const bool echo = ::tcgetattr(STDIN_FILENO, &r) == 0 && (r.c_lflag & ECHO) != 0;
    ::_exit(std::string(mot) == "mot" && echo ? 0 : 4);
}

TEST(LectureCacheeSurTerminal, LeSignalGardeLActionQueLAppelantLuiAvaitDonnee) {
    struct Cas {
        const char* nom;
        int signal;
        bool ignore;  // SIG_IGN, or else a handler of the caller's
    };
    const Cas cas[] = {
        {"SIGINT ignoré", SIGINT, true},
        {"SIGQUIT ignoré", SIGQUIT, true},
        {"SIGTSTP ignoré", SIGTSTP, true},
        {"SIGHUP ignoré", SIGHUP, true},
        {"SIGTERM et son gestionnaire", SIGTERM, false},
        {"SIGINT et son gestionnaire", SIGINT, false},
        {"SIGTSTP et son gestionnaire", SIGTSTP, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        int maitre = -1;
        int esclave = -1;
        ASSERT_EQ(::openpty(&maitre, &esclave, nullptr, nullptr, nullptr), 0);
        int tuyau[2];
        ASSERT_EQ(::pipe(tuyau), 0);
        tuyauGestionnaire = tuyau[1];
        const pid_t enfant = ::fork();
        ASSERT_GE(enfant, 0);
        if (enfant == 0) {
            lireDansLEnfant(esclave, c.signal, c.ignore);
        }
        ::close(esclave);
        ::close(tuyau[1]);

        EXPECT_TRUE(attendreQue([&] { return echoCoupe(maitre); })) << "écho jamais coupé";
        ::kill(enfant, c.signal);
        if (!c.ignore) {
            pollfd pret{tuyau[0], POLLIN, 0};
            EXPECT_EQ(::poll(&pret, 1, 5000), 1) << "le gestionnaire de l'appelant n'a pas tourné";
            // The handler runs with echo back on, which goes off again for the rest of the word.
            EXPECT_TRUE(attendreQue([&] { return echoCoupe(maitre); })) << "écho resté actif";
        }
        const char touches[] = "mot\r";
        EXPECT_EQ(::write(maitre, touches, sizeof touches - 1),
                  static_cast<ssize_t>(sizeof touches - 1));

        int etat = 0;
        pid_t fini = 0;
        attendreQue([&] {
            fini = ::waitpid(enfant, &etat, WNOHANG | WUNTRACED);
            return fini != 0;
        });
        if (fini != enfant || WIFSTOPPED(etat)) {
            ADD_FAILURE() << (fini == enfant ? "enfant arrêté" : "enfant toujours en lecture");
            ::kill(enfant, SIGKILL);
            ::waitpid(enfant, &etat, 0);
        } else if (WIFSIGNALED(etat)) {
            ADD_FAILURE() << "enfant tué par le signal " << WTERMSIG(etat);
        } else {
            EXPECT_EQ(WEXITSTATUS(etat), 0);
        }
        ::close(maitre);
        ::close(tuyau[0]);
    }
}

}  // namespace
