// Manager runs end to end: the texts every run shows, the expected screen and the checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/execution.hpp"

namespace resp {

/// The manager password of the test shop, and the file that holds it with shift 3.
inline const std::string MDP = "patron";
inline const std::string FICHIER_MDP = "sdwurq 3";

/// The interface choice answered with 1, up to and including the login prompt.
inline const std::string CHOIX_RESPONSABLE =
    "Choix de l'interface: \n"
    "1. Interface 'responsable': Pour les responsables\n"
    "2. Interface 'Client'     : Pour les clients\n"
    "Vous choisissez l'interface n°: Vous avez choisi l'interface responsable.\n"
    "Entrer le mot de passe responsable : ";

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

inline const std::string FIN_DE_SAISIE = "Fin de la saisie : rien n'a été enregistré.\n";

/// The manager menu box.
inline std::string boite() {
    return "\n"
           "+-------------+\n"
           "|| Bonjour ! ||\n"
           "+-------------+\n"
           "\n"
           "+----------------------------------------------------------------+\n"
           "|| Que voulez-vous faire ?\t\t\t\t\t||\n"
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
           "||\t12 : Quittez.\t\t\t\t\t\t||\n"
           "+----------------------------------------------------------------+\n";
}

/// The menu box and its prompt, as each new choice is asked.
inline std::string menu() {
    return boite() + "Vous choisissez: ";
}
/// The menu box again after a refused choice.
inline std::string menuRefuse() {
    return boite() + "Veuillez entrer un choix valide : ";
}

/// What the manager sees up to the first menu prompt, after the right password.
inline std::string ouverture() {
    return CHOIX_RESPONSABLE + BIENVENUE + menu();
}

/// The standard input of a manager run: the choice 1, the password, then `actions`.
inline std::string session(const std::string& actions) {
    return "1\n" + MDP + "\n" + actions;
}

/// One line of donnee/articles.txt as the program writes it.
inline std::string ligneArticle(int ref, double poids, double volume, double prix) {
    char ligne[128];
    std::snprintf(ligne, sizeof ligne, "\t %d\t  %.2f\t %.2f\t %.2f\n", ref, poids, volume, prix);
    return ligne;
}

/// One line of donnee/client.txt as the program writes it.
inline std::string ligneClient(int numero, double cagnotte, int etat) {
    char ligne[64];
    std::snprintf(ligne, sizeof ligne, "%d %.2f %d\n", numero, cagnotte, etat);
    return ligne;
}

/// The expected screen of a run, built in the order the program writes it.
struct Ecran {
    std::string sortie;
    std::string erreur;
    std::string melange;

    /// Text on standard output.
    Ecran& out(const std::string& texte) {
        sortie += texte;
        melange += texte;
        return *this;
    }
    /// Text on standard error.
    Ecran& err(const std::string& texte) {
        erreur += texte;
        melange += texte;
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
inline void verifier(const e2e::Execution& r, const Ecran& attendu, const e2e::Donnees& fichiers,
                     int statut = 0) {
    EXPECT_EQ(r.sortie, attendu.sortie);
    EXPECT_EQ(r.erreur, attendu.erreur);
    EXPECT_EQ(r.melange, attendu.melange);
    EXPECT_EQ(r.statut, statut);
    EXPECT_EQ(r.apres, fichiers);
}

/// One manager run after the right password: the files before, what is typed after the
/// password line, the screen after the first menu prompt and the files left.
struct CasSession {
    const char* nom;
    e2e::Donnees avant;
    std::string actions;
    Ecran ecran;
    e2e::Donnees apres;
};

/// Runs the case and compares everything exactly.
inline void verifierSession(const CasSession& c) {
    SCOPED_TRACE(c.nom);
    const auto r = e2e::lancer(session(c.actions), c.avant);
    verifier(r, Ecran().out(ouverture()).puis(c.ecran), c.apres);
}

}  // namespace resp
