// The hidden read: echo off while a word is typed, the terminal and the signals' actions put
// back on every path, the console's buffer wiped behind it.
#include "app/core_logic/console/lecture_cachee.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"

namespace {

// The terminal's settings while a hidden read has turned echo off, and what to put back.
struct termios reglagesAvant;
struct termios reglagesSansEcho;
volatile std::sig_atomic_t echoCoupe = 0;

// The signals that a program may catch and whose default action ends the process, the
// real-time ones aside (their numbers are known at run time only); with SIGTSTP, which stops it.
constexpr int SIGNAUX_FIN[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Each signal that the hidden read has taken, and the action it had before.
sigset_t signauxPris;
struct sigaction actionsAvant[NSIG];

// The faults that come back by themselves when the instruction that made them runs again.
bool estFaute(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

void retablirEcho() {
    if (echoCoupe) {
        echoCoupe = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &reglagesAvant);
    }
}

// A signal that would end or stop the process while echo is off: the terminal is put back,
// then the signal takes the action it had before the read, as if the read had not been there.
// When the process is still there afterwards (stopped by Ctrl-Z and brought back to the
// foreground, or the caller's own handler has returned), the signal is taken again and echo
// goes off again for the rest of the password.
extern "C" void parSignal(int signal, siginfo_t* info, void*) {
    const int erreurAvant = errno;
    if (echoCoupe) {
        tcsetattr(STDIN_FILENO, TCSANOW, &reglagesAvant);
    }
    struct sigaction nous {};
    sigaction(signal, &actionsAvant[signal], &nous);
    if (info != nullptr && info->si_code > 0 && estFaute(signal)) {
        // A real fault: returning runs the instruction again, and the fault reaches the action
        // it had before with its own details (what a sanitizer reports).
        errno = erreurAvant;
        return;
    }
    sigset_t seul;
    sigemptyset(&seul);
    sigaddset(&seul, signal);
    sigprocmask(SIG_UNBLOCK, &seul, nullptr);
    std::raise(signal);  // the process ends or stops here, unless a handler of its own returns
    sigaction(signal, &nous, nullptr);
    if (echoCoupe) {
        tcsetattr(STDIN_FILENO, TCSANOW, &reglagesSansEcho);
    }
    errno = erreurAvant;
}

// Calls `f` with each signal that a hidden read takes.
template <typename F>
void pourChaqueSignal(F&& f) {
    for (const int signal : SIGNAUX_FIN) {
        f(signal);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        f(signal);
    }
    f(SIGTSTP);
}

// Takes every signal that would end or stop the process, but those that it ignores: a signal
// ignored when the read begins (a kiosk's launcher ignores Ctrl-C, Ctrl-\ and Ctrl-Z) stays
// ignored at the prompt too.
void prendreSignaux() {
    struct sigaction action {};
    action.sa_sigaction = parSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    pourChaqueSignal([&](int signal) { sigaddset(&action.sa_mask, signal); });
    sigemptyset(&signauxPris);
    pourChaqueSignal([&](int signal) {
        struct sigaction avant {};
        if (sigaction(signal, nullptr, &avant) != 0 ||
            ((avant.sa_flags & SA_SIGINFO) == 0 && avant.sa_handler == SIG_IGN)) {
            return;
        }
        actionsAvant[signal] = avant;
        sigaddset(&signauxPris, signal);
        sigaction(signal, &action, nullptr);
    });
}

// Gives every signal taken its action back.
void rendreSignaux() {
    pourChaqueSignal([](int signal) {
        if (sigismember(&signauxPris, signal) == 1) {
            sigaction(signal, &actionsAvant[signal], nullptr);
        }
    });
}

}  // namespace

void effacerSaisieLue() {
    Flux& entree = entreeConsole();
    explicit_bzero(entree.tampon.data(), entree.debut);
    explicit_bzero(entree.tampon.data() + entree.fin, entree.tampon.size() - entree.fin);
}

void lireMotCache(char* tampon, std::size_t taille, std::size_t& longueur) {
    Flux& entree = entreeConsole();
    if (entree.fd != STDIN_FILENO || !isatty(STDIN_FILENO) ||
        tcgetattr(STDIN_FILENO, &reglagesAvant) != 0) {
        try {
            lireMot(tampon, taille, longueur);
        } catch (const FinDeSaisie&) {
            effacerSaisieLue();
            throw;
        }
        effacerSaisieLue();
        return;
    }
    // Where the prompt goes decides when it goes out. To a pipe or a file, before echo goes
    // off: a reader of standard output that is gone ends the run by SIGPIPE here, with the
    // terminal untouched. To the terminal, once echo is off (lireMot writes it out), so that no
    // key typed as soon as the prompt shows is echoed.
    if (!isatty(STDOUT_FILENO)) {
        viderSortie();
    }
    prendreSignaux();
    reglagesSansEcho = reglagesAvant;
    reglagesSansEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    echoCoupe = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &reglagesSansEcho);

    bool fin = false;
    try {
        lireMot(tampon, taille, longueur);
    } catch (const FinDeSaisie&) {
        fin = true;
    }
    // A signal that comes while the terminal and the actions are put back waits until they
    // are, then takes the action it had before the read.
    sigset_t masqueAvant;
    sigprocmask(SIG_BLOCK, &signauxPris, &masqueAvant);
    retablirEcho();
    rendreSignaux();
    sigprocmask(SIG_SETMASK, &masqueAvant, nullptr);
    effacerSaisieLue();
    ecrire("\n");  // the newline that Enter did not show
    if (fin) {
        throw FinDeSaisie{};
    }
}
