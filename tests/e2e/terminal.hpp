// Runs a built program on a pseudo-terminal: what a person sees, what they type, the settings.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/execution.hpp"

namespace e2e {

/// How long a wait for the screen or for the program's end may last before the test fails.
inline constexpr std::chrono::milliseconds DELAI_TERMINAL{5000};

/// A program running on a pseudo-terminal in a fresh working directory. The program is killed
/// when the value goes away, so that a failed test never leaves it behind.
struct Terminal {
    int maitre = -1;          // the master side: the screen is read from it, keys typed into it
    pid_t pid = -1;           // -1 once the program has been waited for
    std::string dossier;      // the program's working directory
    std::string ecran;        // every byte the terminal has shown so far
    std::size_t attendu = 0;  // end, in `ecran`, of the last text waited for
    termios avant{};          // the terminal's settings before the program started

    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal();
};

/// What a run on a terminal left.
struct FinTerminal {
    std::string ecran;  // everything the terminal showed
    int statut = -1;    // exit status; 128 + n when killed by signal n; -1 when it never ended
    termios avant{};    // the terminal's settings before the run
    termios apres{};    // and after it
    Donnees fichiers;   // every file in donnee/ after the run
};

/// Starts `programme` on a new pseudo-terminal, in a fresh directory holding donnee/ with the
/// files of `donnees` (no donnee/ at all when `sansDossierDonnee`). The settings are read
/// before the program runs. A start that fails is a test failure, and leaves `pid` at -1.
void demarrer(Terminal& terminal, const std::string& programme, const Donnees& donnees,
              bool sansDossierDonnee = false);

/// The same with a command line: `arguments` starts with the program's path.
void demarrerAvec(Terminal& terminal, const std::vector<std::string>& arguments,
                  const Donnees& donnees, bool sansDossierDonnee = false);

/// Waits until `texte` shows on the screen after the last text waited for. False, with a test
/// failure that shows the screen, when the program ends or the timeout passes first.
bool attendre(Terminal& terminal, const std::string& texte,
              std::chrono::milliseconds delai = DELAI_TERMINAL);

/// Types `touches` on the terminal's keyboard ("\r" is the Enter key).
void taper(Terminal& terminal, const std::string& touches);

/// The terminal's settings at this moment, as the program sees them.
termios reglages(const Terminal& terminal);

/// The key that sends `indice` (VEOF, VINTR...) with the settings the terminal started with.
std::string touche(const Terminal& terminal, int indice);

/// Waits for the program to end and collects what it left. After the timeout the program is
/// killed, the test fails and the status is -1.
FinTerminal terminer(Terminal& terminal, std::chrono::milliseconds delai = DELAI_TERMINAL);

/// Whether two settings are the same: the four flag sets, the special keys and the speeds.
bool memesReglages(const termios& a, const termios& b);
/// The settings in words, for failure messages.
std::string decrire(const termios& reglages);

/// Text written by a program as the terminal shows it: every "\n" becomes "\r\n".
std::string commeAffiche(const std::string& texte);

/// Where `octets` shows in the writable memory of the running program (its stack, its data,
/// its heap: what a core file would hold), one "address region" line per place; empty when
/// nowhere. Mappings too large to be anything but a sanitizer's reserve are not read.
std::vector<std::string> trouverEnMemoire(const Terminal& terminal, const std::string& octets);

}  // namespace e2e
