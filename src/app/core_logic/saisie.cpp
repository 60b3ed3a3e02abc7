// Console input: standard input as a flux, the shared validated read, the hidden read, end of input.
#include "app/core_logic/saisie.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// Shared by every read here, so what one read leaves unconsumed is still there for the next.
Flux console;
bool consoleOuverte = false;

void ecrireTexteErreur(const Lecture& lecture) {
    if (lecture.erreurSurErreur) {
        ecrireErreur("%s", lecture.erreur);
    } else {
        ecrire("%s", lecture.erreur);
    }
}

// The terminal's settings while a hidden read has turned echo off, and what to put back.
struct termios reglagesAvant;
struct termios reglagesSansEcho;
volatile std::sig_atomic_t echoCoupe = 0;
constexpr int SIGNAUX_FIN[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
struct sigaction actionsAvant[std::size(SIGNAUX_FIN)];
struct sigaction suspensionAvant;

void retablirEcho() {
    if (echoCoupe) {
        tcsetattr(STDIN_FILENO, TCSANOW, &reglagesAvant);
        echoCoupe = 0;
    }
}

// Puts the terminal back, then lets the signal end the process as it would have without us.
extern "C" void finParSignal(int signal) {
    if (echoCoupe) {
        tcsetattr(STDIN_FILENO, TCSANOW, &reglagesAvant);
        echoCoupe = 0;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Ctrl-Z at a hidden prompt: the shell gets its terminal back as it was, and echo goes off
// again when the program is brought back to the foreground to finish the password.
extern "C" void suspensionParSignal(int) {
    const int erreurAvant = errno;
    if (echoCoupe) {
        tcsetattr(STDIN_FILENO, TCSANOW, &reglagesAvant);
    }
    struct sigaction parDefaut {};
    parDefaut.sa_handler = SIG_DFL;
    sigemptyset(&parDefaut.sa_mask);
    struct sigaction nous {};
    sigaction(SIGTSTP, &parDefaut, &nous);
    sigset_t suspension;
    sigemptyset(&suspension);
    sigaddset(&suspension, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspension, nullptr);
    std::raise(SIGTSTP);  // the process stops here until it is continued
    sigaction(SIGTSTP, &nous, nullptr);
    if (echoCoupe) {
        tcsetattr(STDIN_FILENO, TCSANOW, &reglagesSansEcho);
    }
    errno = erreurAvant;
}

}  // namespace

Flux& entreeConsole() {
    // Opened on first use; after saisirDepuis the flag is already set, so standard input does not
    // replace the text.
    if (!consoleOuverte) {
        ouvrirFlux(console, STDIN_FILENO);
        consoleOuverte = true;
    }
    return console;
}

void saisirDepuis(std::string_view texte) {
    ouvrirFlux(console, texte);
    consoleOuverte = true;
}

namespace {

template <typename T, typename Convertir>
bool essayer(T& valeur, Convertir&& convertir) {
    viderSortie();
    const Conversion resultat = convertir(entreeConsole(), valeur);
    // Raised rather than returned as false: lireValide would take false for a refusal and loop
    // without end on a finished input.
    if (resultat == Conversion::Fin) {
        throw FinDeSaisie{};
    }
    return resultat == Conversion::Reussie;
}

}  // namespace

bool essayerLecture(int& valeur) {
    return essayer(valeur, convertirEntier);
}
bool essayerLecture(float& valeur) {
    return essayer(valeur, convertirReel);
}
bool essayerLecture(double& valeur) {
    return essayer(valeur, convertirDouble);
}

void commencerLecture(const Lecture& lecture) {
    if (lecture.invite != nullptr) {
        ecrire("%s", lecture.invite);
    }
}

void refuserLecture(const Lecture& lecture) {
    // Dropped before the next try: with "-4 7" for a positive int, -4 is refused and the 7 must
    // not be taken as the second answer.
    jeterLigne(entreeConsole());
    if (lecture.avantErreur != nullptr) {
        lecture.avantErreur();
    }
    ecrireTexteErreur(lecture);
    if (lecture.inviteRepetee && lecture.invite != nullptr) {
        ecrire("%s", lecture.invite);
    }
}

void terminerLecture(const Lecture& lecture) {
    if (lecture.ligneJeteeApres) {
        jeterLigne(entreeConsole());
    }
}

int lireOuiNon(const Lecture& lecture) {
    return lireValide<int>(lecture, [](int v) { return v == 0 || v == 1; });
}

void verifInt(int* valeur) {
    static constexpr Lecture lecture{.erreur = "Erreur de saisie, veuillez recommencer : ",
                                     .erreurSurErreur = true,
                                     .ligneJeteeApres = true};
    *valeur = lirePositif<int>(lecture);
}

void verifFloat(float* valeur) {
    static constexpr Lecture lecture{
        .erreur = "ERREUR : Veuillez entrer une valeur valide (entier positif) : ",
        .erreurSurErreur = true};
    *valeur = lirePositif<float>(lecture);
}

bool lireLigne(char* ligne, std::size_t taille, std::size_t& longueur) {
    viderSortie();
    return prendreLigne(entreeConsole(), ligne, taille, longueur);
}

void lireMot(char* tampon, std::size_t taille, std::size_t& longueur) {
    viderSortie();
    // Only the end of input is tested; a word too long for `tampon` shows in `longueur` alone, for
    // example 20 with a `taille` of 16, which the caller has to compare.
    if (convertirMot(entreeConsole(), tampon, taille, longueur) == Conversion::Fin) {
        throw FinDeSaisie{};
    }
}

void lireMotCache(char* tampon, std::size_t taille, std::size_t& longueur) {
    Flux& entree = entreeConsole();
    if (entree.fd != STDIN_FILENO || !isatty(STDIN_FILENO) ||
        tcgetattr(STDIN_FILENO, &reglagesAvant) != 0) {
        lireMot(tampon, taille, longueur);
        return;
    }
    struct sigaction action {};
    action.sa_handler = finParSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(SIGNAUX_FIN); ++i) {
        sigaction(SIGNAUX_FIN[i], &action, &actionsAvant[i]);
    }
    struct sigaction suspension {};
    suspension.sa_handler = suspensionParSignal;
    sigemptyset(&suspension.sa_mask);
    sigaction(SIGTSTP, &suspension, &suspensionAvant);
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
    retablirEcho();
    for (std::size_t i = 0; i < std::size(SIGNAUX_FIN); ++i) {
        sigaction(SIGNAUX_FIN[i], &actionsAvant[i], nullptr);
    }
    sigaction(SIGTSTP, &suspensionAvant, nullptr);
    ecrire("\n");  // the newline that Enter did not show
    if (fin) {
        throw FinDeSaisie{};
    }
}
