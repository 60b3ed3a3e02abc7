// Console input: the conversions, the validated reads and the end of input.
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <string_view>

#include "app/core_logic/sortie.hpp"

/// Raised by every console read when standard input has ended: no value can come any more.
/// Caught once, by the program's entry point.
struct FinDeSaisie : std::exception {
    const char* what() const noexcept override { return "fin de la saisie"; }
};

/// Size of the block in which a source is read.
inline constexpr std::size_t TAILLE_BLOC = 4096;

/// A text read in blocks: a file descriptor (standard input, a data file) or a text in memory.
struct Flux {
    int fd = -1;               // -1: the text comes from `memoire`
    std::string_view memoire;  // what is left of an in-memory text
    std::array<char, TAILLE_BLOC> tampon{};
    std::size_t debut = 0;  // first unread byte of `tampon`
    std::size_t fin = 0;    // one past the last byte read into `tampon`
    bool epuise = false;    // the source has nothing more to give
};

/// Outcome of one conversion.
enum class Conversion {
    Reussie,  // a value was formed and taken from the input
    Echouee,  // no value could be formed here (nothing was taken past the blanks)
    Fin,      // only white space remained before the end of the input
};

/// Flux over a file descriptor that the caller opened and will close.
void ouvrirFlux(Flux& flux, int fd);
/// Flux over a text in memory, which must outlive the flux.
void ouvrirFlux(Flux& flux, std::string_view texte);

/// "%d": skips white space, then takes the longest start of the input that forms an int.
/// A number too large for an int fails like a non-number; the input is then left where it was.
Conversion convertirEntier(Flux& flux, int& valeur);
/// "%f": the same for a float; nan, inf, infinity (any case, any sign) fail, and so does a
/// number too large or too small in magnitude for a float (1e39, 1e-50).
Conversion convertirReel(Flux& flux, float& valeur);
/// "%lf": the same for a double (1e-50 is a double; 1e-400 and 1e309 are not).
Conversion convertirDouble(Flux& flux, double& valeur);
/// "%s": skips white space, then takes a word (a run of bytes without white space), whole.
/// Keeps its first `taille`-1 bytes and a zero byte in `tampon`; `longueur` gets its full length.
Conversion convertirMot(Flux& flux, char* tampon, std::size_t taille, std::size_t& longueur);
/// Reads and drops bytes up to and including the next newline, or to the end of the input.
void jeterLigne(Flux& flux);

// ---------------------------------------------------------------------------------------------
// Reads from the console. Each one flushes standard output first and raises FinDeSaisie when
// standard input has ended.

/// Standard input as the console reads it (tests point it at a text with `saisirDepuis`).
Flux& entreeConsole();
/// Tests: the console reads `texte` (which must outlive the reads) instead of standard input.
void saisirDepuis(std::string_view texte);

/// What a screen gives to the shared validated read.
struct Lecture {
    const char* invite = nullptr;     // printed once on standard output before the first try
    const char* erreur = "";          // printed after each refusal
    bool erreurSurErreur = false;     // the error text goes to standard error
    bool inviteRepetee = false;       // after the error text, the prompt is printed again
    void (*avantErreur)() = nullptr;  // printed before the error text (the menu box again)
    bool ligneJeteeApres = false;     // after a good value the rest of its line is dropped too
};

/// One attempt of a validated read: the conversion and nothing else. Raises FinDeSaisie.
bool essayerLecture(int& valeur);
bool essayerLecture(float& valeur);
bool essayerLecture(double& valeur);
/// What follows a refused attempt: the line dropped and the texts the read gives.
void refuserLecture(const Lecture& lecture);
/// What precedes the first attempt: the prompt, if any.
void commencerLecture(const Lecture& lecture);
/// What follows an accepted value.
void terminerLecture(const Lecture& lecture);

/// The validated read: prompt once, then convert and test until a value passes; every refusal
/// drops the rest of its line and prints the error text. Raises FinDeSaisie.
template <typename T, typename Test>
T lireValide(const Lecture& lecture, Test&& accepte) {
    commencerLecture(lecture);
    for (;;) {
        T valeur{};
        if (essayerLecture(valeur) && accepte(valeur)) {
            terminerLecture(lecture);
            return valeur;
        }
        refuserLecture(lecture);
    }
}

/// A yes/no answer: a validated read of an int accepted only when it is 0 or 1.
int lireOuiNon(const Lecture& lecture);

/// Reads a strictly positive int; refusals print "Erreur de saisie, veuillez recommencer : "
/// on standard error. The rest of the line is dropped, after a good value as after a bad one.
void verifInt(int* valeur);
/// Reads a strictly positive float; refusals print the float error text on standard error.
/// After a good value the rest of the line stays in the input.
void verifFloat(float* valeur);

/// The lookup read: prints `invite`, reads a positive int with verifInt and asks `trouve`
/// about it; while it is not found, prints `erreur` on standard output and reads again.
template <typename Trouve>
int lireRecherche(const char* invite, const char* erreur, Trouve&& trouve);

/// Reads the rest of the current console line and its newline, keeping its first `taille`-1
/// bytes and a zero byte in `ligne`; `longueur` gets its full length. False, without raising
/// FinDeSaisie, when the input had ended before anything of the line (even its newline) came.
bool lireLigne(char* ligne, std::size_t taille, std::size_t& longueur);

/// Reads one word from the console into `tampon` (see convertirMot); `longueur` gets its full
/// length. Nothing after the word is dropped. Raises FinDeSaisie.
void lireMot(char* tampon, std::size_t taille, std::size_t& longueur);
/// The same, without echo when standard input is a terminal: the terminal's settings are put
/// back on every path (return, end of input, SIGINT, SIGQUIT, SIGTERM, SIGHUP; while stopped by
/// Ctrl-Z too) and the newline that Enter would have shown is printed.
void lireMotCache(char* tampon, std::size_t taille, std::size_t& longueur);

template <typename Trouve>
int lireRecherche(const char* invite, const char* erreur, Trouve&& trouve) {
    ecrire("%s", invite);
    for (;;) {
        int valeur = 0;
        verifInt(&valeur);
        if (trouve(valeur)) {
            return valeur;
        }
        ecrire("%s", erreur);
    }
}
