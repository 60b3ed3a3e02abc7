// Console input: the validated reads, yes/no, words and lines, and the end of input (the hidden
// read is lecture_cachee's).
#pragma once

#include <cstddef>
#include <exception>
#include <string_view>

#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/console/sortie.hpp"

/// Raised by every console read when standard input has ended: no value can come any more.
/// Caught once, by the program's entry point.
struct FinDeSaisie : std::exception {
    const char* what() const noexcept override { return "fin de la saisie"; }
};

// Reads from the console. Each one flushes standard output first and raises FinDeSaisie when
// standard input has ended.

/// Standard input as the console reads it (tests point it at a text with `saisirDepuis`).
Flux& entreeConsole();
/// Tests: the console reads `texte` (which must outlive the reads) instead of standard input.
void saisirDepuis(std::string_view texte);

/// From now on, when standard input is not a terminal, the console takes from it one byte per
/// read, so no more than the lines it reads: a program started after this one on the same input
/// (a pipe, a file) finds the rest of it. A terminal already gives no more than a line per read.
void lireSansAvance();

/// What a screen gives to the shared validated read.
struct Lecture {
    const char* invite = nullptr;        // printed once on standard output before the first try
    const char* erreur = "";             // printed after each refusal
    bool erreurSurSortieErreur = false;  // the error text goes to standard error
    bool inviteRepetee = false;          // after the error text, the prompt is printed again
    void (*avantErreur)() = nullptr;     // printed before the error text (the menu box again)
    bool ligneJeteeApres = false;        // after a good value the rest of its line is dropped too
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

/// Whether a value read is strictly above zero: the test of every quantity, reference, client
/// number, measure and budget. Zero, -0 and every negative value fail it.
template <typename T>
bool estPositif(T valeur) {
    return valeur > T{};
}

/// The validated read of a strictly positive value (see estPositif) with `lecture`'s texts.
/// Every refusal drops the rest of its line and prints the error text; raises FinDeSaisie.
template <typename T>
T lirePositif(const Lecture& lecture) {
    return lireValide<T>(lecture, estPositif<T>);
}

/// A yes/no answer: a validated read of an int accepted only when it is 0 or 1.
int lireOuiNon(const Lecture& lecture);

/// The answer of lireOuiNon that means yes on the client's screens ("1 pour Oui, 0 pour Non").
/// The other answer, 0, means no.
inline constexpr int OUI_CLIENT = 1;
/// The answer of lireOuiNon that means yes on the manager's screens ("Oui = 0 / Non = 1").
/// It is the other way round from the client's: the other answer, 1, means no.
inline constexpr int OUI_RESPONSABLE = 0;
/// The text that refuses an answer to a client's yes/no question.
/// Printed on standard output after each refusal, the prompt not repeated.
inline constexpr const char* ERREUR_OUI_NON_CLIENT =
    "ERREUR : Veuillez entrer 1 pour Oui ou 0 pour Non : ";

/// The text with which verifInt refuses a value, on standard error. A read of a positive int
/// that tests more than verifInt (a quantity held to the cart's ceilings) refuses with it too.
inline constexpr const char* ERREUR_SAISIE_ENTIER = "Erreur de saisie, veuillez recommencer : ";

/// Reads a strictly positive int; refusals print ERREUR_SAISIE_ENTIER on standard error.
/// The rest of the line is dropped, after a good value as after a bad one.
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
