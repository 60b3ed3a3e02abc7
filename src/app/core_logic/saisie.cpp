// Console input: conversions over a text read in blocks, the shared validated read, end of input.
#include "app/core_logic/saisie.hpp"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// White space as the C library's conversions skip it (the locale is never changed).
bool estBlanc(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Makes at least one more byte available after `fin`; false once the source is exhausted.
bool remplir(Flux& flux) {
    if (flux.epuise) {
        return false;
    }
    if (flux.debut > 0) {
        std::memmove(flux.tampon.data(), flux.tampon.data() + flux.debut, flux.fin - flux.debut);
        flux.fin -= flux.debut;
        flux.debut = 0;
    }
    const std::size_t place = flux.tampon.size() - flux.fin;
    if (place == 0) {
        return true;
    }
    if (flux.fd < 0) {
        const std::size_t n = std::min(place, flux.memoire.size());
        std::memcpy(flux.tampon.data() + flux.fin, flux.memoire.data(), n);
        flux.memoire.remove_prefix(n);
        flux.fin += n;
        flux.epuise = (n == 0);
        return n > 0;
    }
    for (;;) {
        const ssize_t lu = ::read(flux.fd, flux.tampon.data() + flux.fin, place);
        if (lu < 0 && errno == EINTR) {
            continue;
        }
        if (lu <= 0) {
            // End of input, or an input that can no longer be read: either way nothing more
            // will come, and the end is final even on a terminal where more could be typed.
            flux.epuise = true;
            return false;
        }
        flux.fin += static_cast<std::size_t>(lu);
        return true;
    }
}

// Skips white space; false when the input ends first.
bool sauterBlancs(Flux& flux) {
    for (;;) {
        while (flux.debut < flux.fin) {
            if (!estBlanc(flux.tampon[flux.debut])) {
                return true;
            }
            ++flux.debut;
        }
        if (!remplir(flux)) {
            return false;
        }
    }
}

// The longest run that a number can be read from: at most this many bytes before a blank.
constexpr std::size_t LONGUEUR_FENETRE = TAILLE_BLOC - 1;

// Copies the bytes from the read position up to the next white space (or the end of the input)
// into `copie`, zero-terminated, without taking them from the input. False when the run is
// longer than the window, so that no number is ever read from a cut-off run.
bool fenetre(Flux& flux, char (&copie)[TAILLE_BLOC], std::size_t& longueur) {
    for (;;) {
        const char* debut = flux.tampon.data() + flux.debut;
        const std::size_t dispo = std::min(flux.fin - flux.debut, LONGUEUR_FENETRE);
        const char* blanc = std::find_if(debut, debut + dispo, estBlanc);
        // The run is whole when a blank ends it, or when the source is exhausted and the window
        // holds everything that is left.
        const bool complet =
            blanc != debut + dispo || (flux.epuise && dispo == flux.fin - flux.debut);
        if (complet || dispo == LONGUEUR_FENETRE) {
            longueur = static_cast<std::size_t>(blanc - debut);
            std::memcpy(copie, debut, longueur);
            copie[longueur] = '\0';
            return complet;
        }
        remplir(flux);
    }
}

// Converts with `lire` (a strtol/strtod-like function) the longest start of the input that
// forms a number; `valide` says whether the number read is one the caller's type can hold.
template <typename T, typename Lire, typename Valide>
Conversion convertirNombre(Flux& flux, T& valeur, Lire&& lire, Valide&& valide) {
    if (!sauterBlancs(flux)) {
        return Conversion::Fin;
    }
    char copie[TAILLE_BLOC];
    std::size_t longueur = 0;
    const bool complet = fenetre(flux, copie, longueur);
    char* finNombre = copie;
    errno = 0;
    const auto lu = lire(copie, &finNombre);
    const bool debordement = errno == ERANGE;
    const auto consomme = static_cast<std::size_t>(finNombre - copie);
    if (consomme == 0 || (!complet && consomme == longueur) || !valide(lu, debordement)) {
        return Conversion::Echouee;
    }
    valeur = static_cast<T>(lu);
    flux.debut += consomme;
    return Conversion::Reussie;
}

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

void ouvrirFlux(Flux& flux, int fd) {
    flux.fd = fd;
    flux.memoire = {};
    flux.debut = flux.fin = 0;
    flux.epuise = false;
}

void ouvrirFlux(Flux& flux, std::string_view texte) {
    ouvrirFlux(flux, -1);
    flux.memoire = texte;
}

Conversion convertirEntier(Flux& flux, int& valeur) {
    return convertirNombre(
        flux, valeur, [](const char* s, char** fin) { return std::strtol(s, fin, 10); },
        [](long v, bool debordement) { return !debordement && v >= INT_MIN && v <= INT_MAX; });
}

// A float or double is refused when it is not finite (a NaN makes every later comparison
// false) or when its type cannot hold it: too large, or so small that it would silently become
// 0 or lose its precision (ERANGE on underflow), like an int that does not fit.
Conversion convertirReel(Flux& flux, float& valeur) {
    return convertirNombre(
        flux, valeur, [](const char* s, char** fin) { return std::strtof(s, fin); },
        [](float v, bool horsLimites) { return !horsLimites && std::isfinite(v); });
}

Conversion convertirDouble(Flux& flux, double& valeur) {
    return convertirNombre(
        flux, valeur, [](const char* s, char** fin) { return std::strtod(s, fin); },
        [](double v, bool horsLimites) { return !horsLimites && std::isfinite(v); });
}

Conversion convertirMot(Flux& flux, char* tampon, std::size_t taille, std::size_t& longueur) {
    longueur = 0;
    if (!sauterBlancs(flux)) {
        if (taille > 0) {
            tampon[0] = '\0';
        }
        return Conversion::Fin;
    }
    for (;;) {
        while (flux.debut < flux.fin && !estBlanc(flux.tampon[flux.debut])) {
            if (longueur + 1 < taille) {
                tampon[longueur] = flux.tampon[flux.debut];
            }
            ++longueur;
            ++flux.debut;
        }
        if (flux.debut < flux.fin || !remplir(flux)) {
            break;
        }
    }
    if (taille > 0) {
        tampon[std::min(longueur, taille - 1)] = '\0';
    }
    return Conversion::Reussie;
}

void jeterLigne(Flux& flux) {
    for (;;) {
        const char* debut = flux.tampon.data() + flux.debut;
        const char* fin = flux.tampon.data() + flux.fin;
        const char* saut = std::find(debut, fin, '\n');
        if (saut != fin) {
            flux.debut += static_cast<std::size_t>(saut - debut) + 1;
            return;
        }
        flux.debut = flux.fin;
        if (!remplir(flux)) {
            return;
        }
    }
}

Flux& entreeConsole() {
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
    *valeur = lireValide<int>(lecture, [](int v) { return v > 0; });
}

void verifFloat(float* valeur) {
    static constexpr Lecture lecture{
        .erreur = "ERREUR : Veuillez entrer une valeur valide (entier positif) : ",
        .erreurSurErreur = true};
    *valeur = lireValide<float>(lecture, [](float v) { return v > 0; });
}

bool lireLigne(char* ligne, std::size_t taille, std::size_t& longueur) {
    viderSortie();
    Flux& flux = entreeConsole();
    longueur = 0;
    bool luQuelqueChose = false;
    for (;;) {
        if (flux.debut == flux.fin && !remplir(flux)) {
            break;
        }
        luQuelqueChose = true;
        const char c = flux.tampon[flux.debut++];
        if (c == '\n') {
            break;
        }
        if (longueur + 1 < taille) {
            ligne[longueur] = c;
        }
        ++longueur;
    }
    if (taille > 0) {
        ligne[std::min(longueur, taille - 1)] = '\0';
    }
    return luQuelqueChose;
}

void lireMot(char* tampon, std::size_t taille, std::size_t& longueur) {
    viderSortie();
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
