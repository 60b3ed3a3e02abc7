// The boutique-init tool under test: where it is and the texts it shows.
#pragma once

#include <filesystem>
#include <string>

#include "e2e/execution.hpp"

namespace init {

/// The tool is built beside the boutique executable.
inline std::string programme() {
    return (std::filesystem::path(e2e::programmeBoutique()).parent_path() / "boutique-init")
        .string();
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

inline const std::string DIFFERENTS = "Les deux saisies ne sont pas identiques. Recommencez.\n";
inline const std::string TROP_LONG = "Le mot de passe a plus de 20 caractères. Recommencez.\n";
inline const std::string PAS_UN_MOT =
    "Le mot de passe doit être un seul mot, sans espace. Recommencez.\n";
inline const std::string DECALAGE_REFUSE =
    "Le décalage doit être un nombre entier, 0 ou plus. Recommencez.\n";

inline const std::string DOSSIER_CREE = "Dossier donnee/ créé.\n";
inline const std::string ARTICLES_CREE = "donnee/articles.txt créé, vide.\n";
inline const std::string CLIENTS_CREE = "donnee/client.txt créé, vide.\n";
inline const std::string ARTICLES_GARDE = "donnee/articles.txt existe déjà : gardé tel quel.\n";
inline const std::string CLIENTS_GARDE = "donnee/client.txt existe déjà : gardé tel quel.\n";
inline const std::string ENREGISTRE = "Mot de passe enregistré dans donnee/mdp.txt.\n";

inline const std::string MDP_EXISTANT =
    "boutique-init : donnee/mdp.txt existe déjà, il n'est pas remplacé.\n"
    "Pour changer le mot de passe, choisissez 11 dans le menu responsable de boutique.\n";
inline const std::string FIN_DE_SAISIE = "boutique-init : fin de la saisie, rien n'a été écrit.\n";

/// The three questions as a run without a terminal shows them, answered at once.
inline const std::string QUESTIONS = INVITE_MDP + INVITE_RETAPER + QUESTION_DECALAGE;

}  // namespace init
