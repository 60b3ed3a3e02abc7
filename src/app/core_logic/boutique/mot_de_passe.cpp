// The manager password: the Caesar shift, the check at login and the writing of a new password.
#include "app/core_logic/boutique/mot_de_passe.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/rapports.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"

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

void dechiffrerCesar(char* texte, int decalage) {
    chiffrementCesar(texte, decalage);
}

int lireMotDePasseStocke(char (&stocke)[MDP_TAMPON], std::size_t& longueur, int& decalage) {
    const int fd = ouvrirDonnee(FICHIER_MDP);
    if (fd < 0) {
        return -1;
    }
    Flux flux;
    ouvrirFlux(flux, fd);
    longueur = 0;
    decalage = 0;
    const bool lisible =
        convertirMot(flux, stocke, sizeof stocke, longueur) == Conversion::Reussie &&
        longueur <= MDP_LONGUEUR_MAX && convertirEntier(flux, decalage) == Conversion::Reussie;
    fermerDonnee(fd);
    explicit_bzero(flux.tampon.data(), flux.tampon.size());
    return lisible ? 0 : -2;
}

int decodageMDP(char* saisi, std::size_t longueur) {
    char stocke[MDP_TAMPON];
    std::size_t longueurStockee = 0;
    int decalage = 0;
    const int lu = lireMotDePasseStocke(stocke, longueurStockee, decalage);
    const int compare =
        lu == 0 ? comparerMotDePasse(saisi, longueur, stocke, longueurStockee, decalage) : lu;
    explicit_bzero(stocke, sizeof stocke);
    return compare;
}

int comparerMotDePasse(char* saisi, std::size_t longueur, const char* stocke,
                       std::size_t longueurStockee, int decalage) {
    // Only a word without a zero byte can match: the Caesar shift and the file see texts.
    bool egal = longueurStockee <= MDP_LONGUEUR_MAX && longueur == longueurStockee &&
                std::memchr(stocke, '\0', longueurStockee) == nullptr &&
                std::memchr(saisi, '\0', longueur) == nullptr;
    if (egal) {
        char chiffre[MDP_TAMPON];
        std::memcpy(chiffre, saisi, longueur);
        chiffre[longueur] = '\0';
        dechiffrerCesar(chiffre, decalage);
        egal = std::memcmp(chiffre, stocke, longueur) == 0;
        if (egal) {
            std::memcpy(saisi, chiffre, longueur);
        }
        explicit_bzero(chiffre, sizeof chiffre);
    }
    return egal ? 0 : -2;
}

int decodageMDP(char* saisi) {
    return decodageMDP(saisi, std::strlen(saisi));
}

namespace {

// Whether `mdp` is a word that decodageMDP can read back: 1 to 20 bytes, none of them white
// space. Storing anything else would lock the manager out at the next login.
bool motStockable(const char* mdp) {
    const std::size_t longueur = ::strnlen(mdp, MDP_LONGUEUR_MAX + 1);
    if (longueur == 0 || longueur > MDP_LONGUEUR_MAX) {
        return false;
    }
    return std::none_of(mdp, mdp + longueur, estBlanc);
}

// Enciphers `mdp` and writes it with its shift: over the file (`neuf` false) or as a new file
// that must not exist yet (`neuf` true). Returns 0, -1 when nothing was stored, -3 when the
// new file exists already.
int stocker(char* mdp, int decalage, bool neuf) {
    if (!motStockable(mdp)) {
        ecrireErreur("Erreur lors de l'ouverture du fichier.\n");
        return -1;
    }
    char chiffre[MDP_TAMPON];
    std::memcpy(chiffre, mdp, std::strlen(mdp) + 1);
    chiffrementCesar(chiffre, decalage);
    Contenu contenu;
    ajouterMotDePasse(contenu, chiffre, decalage);
    const ResultatRemplacement resultat = neuf ? creerFichier(FICHIER_MDP, contenu, DROITS_MDP_NEUF)
                                               : remplacerSousVerrou(FICHIER_MDP, contenu);
    explicit_bzero(contenu.octets, sizeof contenu.octets);
    if (neuf && resultat.issue == IssueRemplacement::Echoue && resultat.erreur == EEXIST) {
        explicit_bzero(chiffre, sizeof chiffre);
        return -3;
    }
    // A directory that could not be synced leaves the new password in place: it is stored,
    // and said to be possibly not lasting. A lost lock file is said in its own line, and the
    // change fails all the same.
    if (signalerRemplacement(FICHIER_MDP, resultat) == SuiteDuRapport::TexteDuSauveur ||
        resultat.verrouRefuse(IssueVerrou::Perdu)) {
        explicit_bzero(chiffre, sizeof chiffre);
        ecrireErreur("Erreur lors de l'ouverture du fichier.\n");
        return -1;
    }
    std::memcpy(mdp, chiffre, std::strlen(chiffre) + 1);
    explicit_bzero(chiffre, sizeof chiffre);
    return 0;
}

}  // namespace

void ajouterMotDePasse(Contenu& contenu, const char* chiffre, int decalage) {
    ajouterTexte(contenu, "%s %d", chiffre, decalage);
}

int enregistrerMotDePasse(char* mdp, int decalage) {
    return stocker(mdp, decalage, false);
}

int creerMotDePasse(char* mdp, int decalage) {
    return stocker(mdp, decalage, true);
}

int verifierNouveauMotDePasse(const char* premier, std::size_t longueurPremier, const char* second,
                              std::size_t longueurSecond) {
    if (longueurPremier != longueurSecond || std::memcmp(premier, second, longueurPremier) != 0) {
        ecrireErreur("\tLes mot de passe ne sont pas identiques !\n");
        return -1;
    }
    if (std::memchr(premier, '\0', longueurPremier) != nullptr || !motStockable(premier)) {
        ecrireErreur("Erreur lors de l'ouverture du fichier.\n");
        return -1;
    }
    return 0;
}

int verifModifMDP(char* premier, std::size_t longueurPremier, char* second,
                  std::size_t longueurSecond, int decalage) {
    if (verifierNouveauMotDePasse(premier, longueurPremier, second, longueurSecond) != 0) {
        return -1;
    }
    return enregistrerMotDePasse(premier, decalage);
}

int verifModifMDP(char* premier, char* second, int decalage) {
    return verifModifMDP(premier, std::strlen(premier), second, std::strlen(second), decalage);
}
