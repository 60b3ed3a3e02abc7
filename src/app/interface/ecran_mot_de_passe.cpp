// The manager's password change screen.
#include "app/interface/ecran_mot_de_passe.hpp"

#include <algorithm>
#include <cstddef>

#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/lecture_cachee.hpp"
#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/magasin.hpp"

void affichModifMDP() {
    ecrire("\t /!/ Vous entrez dans le menu de modification du mot de passe /!/\n");
    ecrire(
        "\t Êtes-vous sur de vouloir changer le mot de passe ?\n Si oui, entrez 0 et sinon "
        "entrez 1\n");
    static constexpr Lecture confirmation{.erreur = "/!/ Entrez une valeur valide /!/"};
    if (lireOuiNon(confirmation) != OUI_RESPONSABLE) {
        ecrire("\t Vous quittez le menu de modification du mot de passe.\n");
        return;
    }
    ecrire(
        "Veuillez entrer le nouveau mot de passe.\n\n\tMAXIXMUM 20 CARACTERES ET SEULEMENT DES "
        "LETTRES\n\t");
    // Both buffers keep one character more than a password may have: a word too long is read
    // whole but kept at 21 characters, which is how it is told apart (and why a too long second
    // typing can never equal an accepted first one).
    char premier[MDP_TAMPON];
    char second[MDP_TAMPON];
    const Effaceur effacePremier(premier);
    const Effaceur effaceSecond(second);
    std::size_t longueur = 0;
    lireMotCache(premier, sizeof premier, longueur);
    if (longueur > MDP_LONGUEUR_MAX) {
        ecrire("\t /!/ Mot de passe trop long /!/ \n");
        return;
    }
    const std::size_t longueurPremier = longueur;
    ecrire("Veuillez entrer à nouveau le mot de passe.\n\t");
    lireMotCache(second, sizeof second, longueur);
    // Compared whole, zero bytes included; the 21 bytes kept of a longer word never match.
    const std::size_t longueurSecond = std::min(longueur, sizeof second - 1);
    ecrire("\t Veuillez entrer le nouveau décalage\n");
    static constexpr Lecture lectureDecalage{.erreur = "\t Veuillez entrer un nombre valide : "};
    const int decalage = lireValide<int>(lectureDecalage, [](int v) { return v >= 0; });
    if (changerMotDePasse(premier, longueurPremier, second, longueurSecond, decalage).fait()) {
        ecrire("\t Mot de passe modifié !\n");
    } else {
        ecrire("\t/!/ Erreur lors du changement de mot de passe. /!/\n");
    }
}
