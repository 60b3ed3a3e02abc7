// End-to-end helpers every side shares (client, manager, boutique-init): the expected screen and
// its exact check, the data-file lines, and the texts both interfaces show. They live in the
// namespace `e2e`, beside the runner of execution.hpp; what one side alone shows stays in
// client_commun.hpp, resp_commun.hpp or init_commun.hpp.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "e2e/execution.hpp"
#include "support/boutique.hpp"

namespace e2e {

/// printf-style text in a string, for the amounts of the expected screens and files.
/// A text longer than 511 bytes is cut there (no test text comes near it).
__attribute__((format(printf, 1, 2))) inline std::string texte(const char* format, ...) {
    char tampon[512];
    va_list valeurs;
    va_start(valeurs, format);
    std::vsnprintf(tampon, sizeof tampon, format, valeurs);
    va_end(valeurs);
    return tampon;
}

/// The lines of donnee/articles.txt and donnee/client.txt as the program writes them.
using essai::ligneArticle;
using essai::ligneClient;

/// What boutique prints on standard error when its input ends before the run does (status 1).
inline const std::string FIN_DE_SAISIE = "Fin de la saisie : rien n'a été enregistré.\n";

/// The prompt of the interface choice, shown again after each refused answer.
inline const std::string INVITE_INTERFACE = "Vous choisissez l'interface n°: ";
/// The interface choice as it is first asked: the two headings, then the prompt.
inline const std::string CHOIX_INTERFACE =
    "Choix de l'interface: \n"
    "1. Interface 'responsable': Pour les responsables\n"
    "2. Interface 'Client'     : Pour les clients\n" +
    INVITE_INTERFACE;
/// The answer to the choice 1, on the prompt's line.
inline const std::string CHOISI_RESPONSABLE = "Vous avez choisi l'interface responsable.\n";
/// The answer to the choice 2, on the prompt's line.
inline const std::string CHOISI_CLIENT = "Vous avez choisi l'interface client.\n";

/// The prompt under either menu box.
inline const std::string INVITE_MENU = "Vous choisissez: ";

/// A menu box: the greeting, then the question and `choix` (the choice lines of one side, each
/// ending in a newline) in the frame both menus share.
inline std::string boiteMenu(const std::string& choix) {
    return "\n"
           "+-------------+\n"
           "|| Bonjour ! ||\n"
           "+-------------+\n"
           "\n"
           "+----------------------------------------------------------------+\n"
           "|| Que voulez-vous faire ?\t\t\t\t\t||\n" +
           choix + "+----------------------------------------------------------------+\n";
}

/// The expected screen of a run, built in the order the program writes it.
struct Ecran {
    std::string sortie;
    std::string erreur;
    std::string melange;

    /// Text on standard output.
    Ecran& out(const std::string& t) {
        sortie += t;
        melange += t;
        return *this;
    }
    /// Text on standard error.
    Ecran& err(const std::string& t) {
        erreur += t;
        melange += t;
        return *this;
    }
    /// Another expected screen after this one.
    Ecran& puis(const Ecran& suite) {
        sortie += suite.sortie;
        erreur += suite.erreur;
        melange += suite.melange;
        return *this;
    }
};

/// Compares a run with the expected screen, files and status, exactly.
/// Each part that differs is its own test failure, so one run shows every difference.
inline void verifier(const Execution& r, const Ecran& attendu, const Donnees& fichiers,
                     int statut = 0) {
    EXPECT_EQ(r.sortie, attendu.sortie);
    EXPECT_EQ(r.erreur, attendu.erreur);
    EXPECT_EQ(r.melange, attendu.melange);
    EXPECT_EQ(r.statut, statut);
    EXPECT_EQ(r.apres, fichiers);
}

}  // namespace e2e
