// The cart beneath the client screens: kitty credits, line removal and the warning text.
#include "app/core_logic/panier.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/core_logic/articles.hpp"
#include "app/core_logic/clients.hpp"

void ajouter_avertissement(TexteAvertissement& texte, const char* format, ...) {
    char message[TAILLE_MESSAGE];
    va_list arguments;
    va_start(arguments, format);
    const int longueur = std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (longueur < 0 || static_cast<std::size_t>(longueur) >= sizeof message) {
        return;  // a message cut by its own buffer would be a wrong message
    }
    // The text may hold no zero byte at all if a caller filled it by hand: never read past it.
    const std::size_t occupe = strnlen(texte.data(), texte.size());
    const auto taille = static_cast<std::size_t>(longueur);
    if (occupe + taille >= texte.size()) {
        return;  // left out whole: a half message could end inside an accented letter
    }
    std::memcpy(texte.data() + occupe, message, taille + 1);
}

void crediter_cagnotte(int numero_client, const ColonneInt& numClient, ColonneFloat& cagnotte,
                       int nbClients, float montant) {
    const int ligne = trouver_index_client(numero_client, numClient, nbClients);
    if (ligne < 0) {
        return;
    }
    float& solde = cagnotte[static_cast<std::size_t>(ligne)];
    solde = static_cast<float>(static_cast<double>(solde) +
                               TAUX_CAGNOTTE * static_cast<double>(montant));
}

void supprimer_article(ColonneInt& refPanier, ColonneInt& qtePanier, int& nbPanier, int reference,
                       int numero_client, const ColonneInt& numClient, ColonneFloat& cagnotte,
                       int nbClients, const ColonneInt& ref, const ColonneFloat& prix,
                       int nbArticles) {
    const int ligne = trouver_index_article(reference, refPanier, nbPanier);
    if (ligne < 0) {
        return;
    }
    const int quantite = qtePanier[static_cast<std::size_t>(ligne)];
    supprimerLigne(ligne, nbPanier, refPanier, qtePanier);
    // The line goes even without its article: emptying the cart must always come to an end.
    const int article = trouver_index_article(reference, ref, nbArticles);
    if (article < 0) {
        return;
    }
    const float prixLigne = prix[static_cast<std::size_t>(article)] * static_cast<float>(quantite);
    crediter_cagnotte(numero_client, numClient, cagnotte, nbClients, -prixLigne);
}
