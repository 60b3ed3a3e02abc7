// The manager password: the Caesar shift, the check at login and the writing of a new password.
#include "app/core_logic/mot_de_passe.hpp"

#include <fcntl.h>

#include <cstring>

#include "app/core_logic/fichier.hpp"
#include "app/core_logic/saisie.hpp"
#include "app/core_logic/sortie.hpp"

namespace {

constexpr int LETTRES = 26;

char decaler(char c, char premiere, int decalage) {
    return static_cast<char>(premiere + (c - premiere + decalage) % LETTRES);
}

}  // namespace

void chiffrementCesar(char* texte, int decalage) {
    // Reduced first so that no shift, up to the largest int, can overflow the sum; a negative
    // shift (only a hand-edited file holds one) becomes the same move backwards.
    const int d = ((decalage % LETTRES) + LETTRES) % LETTRES;
    const std::size_t longueur = std::strlen(texte);
    for (std::size_t i = 0; i < longueur; ++i) {
        const char c = texte[i];
        if (c >= 'a' && c <= 'z') {
            texte[i] = decaler(c, 'a', d);
        } else if (c >= 'A' && c <= 'Z') {
            texte[i] = decaler(c, 'A', d);
        }
    }
}

void dechiffrerCesar(char* texte, int decalage) { chiffrementCesar(texte, decalage); }

int decodageMDP(char* saisi) {
    const int fd = ::open(FICHIER_MDP, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    Flux flux;
    ouvrirFlux(flux, fd);
    char stocke[MDP_TAMPON];
    std::size_t longueur = 0;
    int decalage = 0;
    const bool lisible = convertirMot(flux, stocke, sizeof stocke, longueur) ==
                             Conversion::Reussie &&
                         longueur <= MDP_LONGUEUR_MAX &&
                         convertirEntier(flux, decalage) == Conversion::Reussie;
    fermerDonnee(fd);
    if (!lisible) {
        return -2;
    }
    dechiffrerCesar(saisi, decalage);
    return std::strcmp(saisi, stocke) == 0 ? 0 : -2;
}

int enregistrerMotDePasse(char* mdp, int decalage) {
    char chiffre[MDP_TAMPON];
    std::strncpy(chiffre, mdp, sizeof chiffre - 1);
    chiffre[sizeof chiffre - 1] = '\0';
    chiffrementCesar(chiffre, decalage);
    Contenu contenu;
    ajouterTexte(contenu, "%s %d", chiffre, decalage);
    if (remplacerFichier(FICHIER_MDP, contenu) != 0) {
        ecrireErreur("Erreur lors de l'ouverture du fichier.\n");
        return -1;
    }
    std::memcpy(mdp, chiffre, std::strlen(chiffre) + 1);
    return 0;
}

int verifModifMDP(char* premier, char* second, int decalage) {
    if (std::strcmp(premier, second) != 0) {
        ecrireErreur("\tLes mot de passe ne sont pas identiques !\n");
        return -1;
    }
    return enregistrerMotDePasse(premier, decalage);
}
