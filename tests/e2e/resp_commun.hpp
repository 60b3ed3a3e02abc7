// Manager runs end to end: the password of the test shop, the texts a manager run shows and
// its table of sessions.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e/commun.hpp"
#include "support/boutique.hpp"

namespace resp {

/// The manager password of the test shop, and the file that holds it with shift 3.
inline const std::string MDP = "patron";
inline const std::string FICHIER_MDP = essai::FICHIER_MDP_PATRON;

/// The login prompt, after the interface choice 1.
inline const std::string INVITE_MDP = "Entrer le mot de passe responsable : ";

/// The interface choice answered with 1, up to and including the login prompt.
inline const std::string CHOIX_RESPONSABLE =
    e2e::CHOIX_INTERFACE + e2e::CHOISI_RESPONSABLE + INVITE_MDP;

inline const std::string BIENVENUE =
    "+--------------------------------------------+\n"
    "|| Mot de passe correct, bienvenue patron ! ||\n"
    "+--------------------------------------------+\n";

inline const std::string REFUS_MDP =
    "+--------------------------------------------------+\n"
    "|| \tMot de passe incorrect, Au revoir ! \t||\n"
    "+--------------------------------------------------+\n";

inline const std::string ADIEU =
    "Sauvegarde des articles effectuée.\n"
    "Sauvegarde des clients effectuée.\n"
    "Au revoir !\n";

/// The manager menu box.
inline std::string boite() {
    return e2e::boiteMenu(
        "||\t1 : Afficher les articles\t\t\t\t||\n"
        "||\t2 : Afficher un article\t\t\t\t\t||\n"
        "||\t3 : Afficher un client\t\t\t\t\t||\n"
        "||\t4 : Afficher les clients\t\t\t\t||\n"
        "||\t5 : Ajouter un article\t\t\t\t\t||\n"
        "||\t6 : Supprimer un article\t\t\t\t||\n"
        "||\t7 : Modifier un article\t\t\t\t\t||\n"
        "||\t8 : Ajouter un client\t\t\t\t\t||\n"
        "||\t9 : Modifier le statut du client\t\t\t||\n"
        "||\t10 : Supprimer un client\t\t\t\t||\n"
        "||\t11 : Modifier le mot de passe\t\t\t\t||\n"
        "||\t12 : Quittez.\t\t\t\t\t\t||\n");
}

/// The menu box and its prompt, as each new choice is asked.
inline std::string menu() {
    return boite() + e2e::INVITE_MENU;
}
/// The menu box again after a refused choice.
inline std::string menuRefuse() {
    return boite() + "Veuillez entrer un choix valide : ";
}

/// What the manager sees up to the first menu prompt, after the right password.
inline std::string ouverture() {
    return CHOIX_RESPONSABLE + BIENVENUE + menu();
}

/// The menu again, then what choice 12 shows: how a session ends after its last action.
inline const std::string FIN = menu() + ADIEU;

/// The expected screen from `texte` on: that text on standard output, then the end of the session.
inline e2e::Ecran puisQuitter(const std::string& texte) {
    return e2e::Ecran().out(texte + FIN);
}

/// The three files of the test shop: the catalogue, the register and the password file.
inline e2e::Donnees boutique(const std::string& articles, const std::string& clients,
                             const std::string& mdp = FICHIER_MDP) {
    return essai::Boutique{articles, clients, mdp}.fichiers();
}

/// The standard input of a manager run: the choice 1, the password, then `actions`.
inline std::string session(const std::string& actions) {
    return "1\n" + MDP + "\n" + actions;
}

/// One manager run after the right password: the files before, what is typed after the
/// password line, the screen after the first menu prompt and the files left.
struct CasSession {
    const char* nom;
    e2e::Donnees avant;
    std::string actions;
    e2e::Ecran ecran;
    e2e::Donnees apres;
};

/// Runs the case and compares everything exactly.
inline void verifierSession(const CasSession& c) {
    SCOPED_TRACE(c.nom);
    const auto r = e2e::lancer(session(c.actions), c.avant);
    e2e::verifier(r, e2e::Ecran().out(ouverture()).puis(c.ecran), c.apres);
}

/// A CasSession for a table whose cases all start from the same files, given to the loop.
struct CasActions {
    const char* nom;
    std::string actions;
    e2e::Ecran ecran;
    e2e::Donnees apres;
};

/// Runs the case from the files `avant` and compares everything exactly.
inline void verifierSession(const e2e::Donnees& avant, const CasActions& c) {
    verifierSession(CasSession{c.nom, avant, c.actions, c.ecran, c.apres});
}

}  // namespace resp
