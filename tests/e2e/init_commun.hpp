// The boutique-init tool under test: where it is and the texts it shows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/execution.hpp"

namespace init {

/// The tool is built beside the boutique executable.
inline std::string programme() {
    // parent_path drops the executable's name: /b/boutique gives /b/boutique-init.
    return (std::filesystem::path(e2e::programmeBoutique()).parent_path() / "boutique-init")
        .string();
}

/// The statement that a line of guidance gives an administrator: from its first "(GRANT " to
/// the ";" that ends it ("<aucun>" when it gives none).
inline std::string statementDonne(const std::string& ligne) {
    const std::size_t debut = ligne.find("(GRANT ");
    const std::size_t fin = ligne.find(";)", debut);
    return debut == std::string::npos || fin == std::string::npos
               ? "<aucun>"
               : ligne.substr(debut + 1, fin - debut - 1);
}

/// What a run of boutique-init gave.
struct Passage {
    int statut = -1;
    std::string sortie;
    std::string erreur;
};

/// Runs boutique-init once in `poste` with `arguments` and `entree`; `avant` comes first on the
/// command line (strace and its options, the program then follows a "--").
inline Passage passer(const std::string& poste, const std::vector<std::string>& arguments,
                      const std::string& entree = "", std::vector<std::string> avant = {}) {
    const std::string dossier = e2e::dossierTemporaire();
    e2e::ecrireFichier(dossier + "/entree", entree);
    std::string programme = init::programme();
    if (!avant.empty()) {
        avant.push_back("--");
        avant.push_back(programme);
        programme = avant.front();
        avant.erase(avant.begin());
    }
    avant.insert(avant.end(), arguments.begin(), arguments.end());
    Passage run;
    run.statut = e2e::executer(poste, programme, avant, dossier + "/entree", dossier + "/sortie",
                               dossier + "/erreur");
    run.sortie = e2e::lireFichier(dossier + "/sortie").value_or("");
    run.erreur = e2e::lireFichier(dossier + "/erreur").value_or("");
    return run;
}

inline const std::string DEBUT = "Préparation de la boutique dans ce dossier.\n";
inline const std::string INVITE_MDP =
    "Nouveau mot de passe responsable (1 à 20 caractères, sans espace) : ";
inline const std::string INVITE_RETAPER = "Retapez-le : ";
/// What the shift does, said once before it is first asked.
inline const std::string EXPLICATION_DECALAGE =
    "Le décalage chiffre le mot de passe enregistré : chaque lettre avance d'autant dans "
    "l'alphabet (0 ou un multiple de 26 le laisse lisible).\n";
/// The shift's prompt, alone when it is asked again.
inline const std::string INVITE_DECALAGE =
    "Entrez un décalage (0 ou plus), ou appuyez sur Entrée pour un décalage au hasard : ";
/// The shift's first asking: what it does, then its prompt.
inline const std::string QUESTION_DECALAGE = EXPLICATION_DECALAGE + INVITE_DECALAGE;

// The refusals are expected on standard error, while the question asked again after them goes to
// standard output; a test that captures the streams apart sees them in two separate texts.
inline const std::string DIFFERENTS = "Les deux saisies ne sont pas identiques. Recommencez.\n";
inline const std::string TROP_LONG = "Le mot de passe a plus de 20 caractères. Recommencez.\n";
inline const std::string PAS_UN_MOT =
    "Le mot de passe doit être un seul mot, sans espace. Recommencez.\n";
inline const std::string DECALAGE_REFUSE =
    "Le décalage doit être un nombre entier, 0 ou plus. Recommencez.\n";

// These reports are expected on standard output, after the last question, in the order directory,
// articles, clients, password.
inline const std::string DOSSIER_CREE = "Dossier donnee/ créé.\n";
inline const std::string ARTICLES_CREE = "donnee/articles.txt créé, vide.\n";
inline const std::string CLIENTS_CREE = "donnee/client.txt créé, vide.\n";
inline const std::string ARTICLES_GARDE = "donnee/articles.txt existe déjà : gardé tel quel.\n";
inline const std::string CLIENTS_GARDE = "donnee/client.txt existe déjà : gardé tel quel.\n";
inline const std::string ENREGISTRE = "Mot de passe enregistré dans donnee/mdp.txt.\n";

// This is the only text of a run that finds mdp.txt: it replaces the opening line and the
// questions.
inline const std::string MDP_EXISTANT =
    "boutique-init : donnee/mdp.txt existe déjà, il n'est pas remplacé.\n"
    "Pour changer le mot de passe, choisissez 11 dans le menu responsable de boutique.\n";
inline const std::string FIN_DE_SAISIE = "boutique-init : fin de la saisie, rien n'a été écrit.\n";

/// The three questions as a run without a terminal shows them, answered at once.
inline const std::string QUESTIONS = INVITE_MDP + INVITE_RETAPER + QUESTION_DECALAGE;

/// boutique-init --etat run in `travail` (as `compte`, setpriv's options, when given) twice:
/// the two streams apart, then merged; the test fails when the runs disagree on the status.
/// `apres` is left empty.
inline e2e::Execution etat(const std::string& travail,
                           const std::vector<std::string>& compte = {}) {
    e2e::Execution r;
    for (const bool melange : {false, true}) {
        const std::string base = e2e::dossierTemporaire();
        e2e::ecrireFichier(base + "/entree", "");
        const std::string sortie = base + "/sortie";
        const std::string erreur = melange ? sortie : base + "/erreur";
        std::vector<std::string> arguments = compte;
        std::string lance = programme();
        if (!compte.empty()) {
            arguments.push_back(lance);
            lance = "/usr/bin/setpriv";
        }
        arguments.push_back("--etat");
        const int statut =
            e2e::executer(travail, lance, arguments, base + "/entree", sortie, erreur);
        if (melange) {
            r.melange = e2e::lireFichier(sortie).value_or("");
            EXPECT_EQ(statut, r.statut) << "le second passage diffère du premier";
        } else {
            r.sortie = e2e::lireFichier(sortie).value_or("");
            r.erreur = e2e::lireFichier(erreur).value_or("");
            r.statut = statut;
        }
    }
    return r;
}

}  // namespace init
