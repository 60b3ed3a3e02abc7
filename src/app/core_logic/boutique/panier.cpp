// The cart beneath the client screens: kitty credits, line removal and the warning text.
#include "app/core_logic/boutique/panier.hpp"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/console/format.hpp"

namespace {

// The kitty that a credit of TAUX_CAGNOTTE times `montant` leaves: computed in double from the
// float balance and stored back as float.
float solde_credite(float solde, float montant) {
    const double nouveau =
        static_cast<double>(solde) + TAUX_CAGNOTTE * static_cast<double>(montant);
    // A line price beyond the float range (a price near the largest float times a quantity)
    // would make the kitty inf, then nan once the line leaves: the client file could no longer
    // be read back. Such a move leaves the kitty as it was.
    if (std::isfinite(nouveau) && std::fabs(nouveau) <= std::numeric_limits<float>::max()) {
        return static_cast<float>(nouveau);
    }
    return solde;
}

}  // namespace

void ajouter_avertissement(TexteAvertissement& texte, const char* format, ...) {
    if (texte.deborde) {
        return;  // a gap in the list would pass a later overrun off as the first ones
    }
    char message[TAILLE_MESSAGE];
    char* finMessage = nullptr;
    va_list arguments;
    va_start(arguments, format);
    // Room is kept for the zero byte that ends the message.
    const Formatage f =
        formaterCourant(message, message + sizeof message - 1, finMessage, format, arguments);
    va_end(arguments);
    const int longueur = f == Formatage::Fait ? static_cast<int>(finMessage - message) : -1;
    if (longueur >= 0) {
        *finMessage = '\0';
    }
    auto& octets = texte.octets;
    const std::size_t occupe = strnlen(octets.data(), octets.size());
    if (longueur < 0 || occupe + static_cast<std::size_t>(longueur) >= octets.size()) {
        // Left out whole: a message cut short could end inside an accented letter, and one cut
        // by its own buffer would give a wrong amount.
        texte.deborde = true;
        return;
    }
    std::memcpy(octets.data() + occupe, message, static_cast<std::size_t>(longueur) + 1);
}

void crediter_cagnotte(int numero_client, const ColonneInt& numClient, ColonneFloat& cagnotte,
                       int nbClients, float montant) {
    const int ligne = trouver_index_client(numero_client, numClient, nbClients);
    if (ligne < 0) {
        return;
    }
    float& solde = cagnotte[static_cast<std::size_t>(ligne)];
    solde = solde_credite(solde, montant);
}

bool quantite_sous_plafonds(const ColonneInt& refPanier, const ColonneInt& qtePanier, int nbPanier,
                            int ligne, int reference, int quantite, const ColonneInt& ref,
                            const ColonneFloat& prix, int nbArticles, int numero_client,
                            const ColonneInt& numClient, const ColonneFloat& cagnotte,
                            int nbClients) {
    const bool nouvelle = ligne == nbPanier;
    const int article = trouver_index_article(
        nouvelle ? reference : refPanier[static_cast<std::size_t>(ligne)], ref, nbArticles);
    if (article < 0) {
        return true;
    }
    const float prixUnitaire = prix[static_cast<std::size_t>(article)];
    const float prixLigne = prixUnitaire * static_cast<float>(quantite);
    // Line by line in the cart's order and in single precision, as the recap adds them up.
    float total = 0;
    for (int i = 0; i < nbPanier; ++i) {
        const auto l = static_cast<std::size_t>(i);
        const int a = trouver_index_article(refPanier[l], ref, nbArticles);
        if (a >= 0) {
            total += i == ligne
                         ? prixLigne
                         : prix[static_cast<std::size_t>(a)] * static_cast<float>(qtePanier[l]);
        }
    }
    if (nouvelle) {
        total += prixLigne;
    }
    // Written so that a nan fails too.
    if (!(prixLigne < MONTANT_MAX && total < MONTANT_MAX)) {
        return false;
    }
    const int client = trouver_index_client(numero_client, numClient, nbClients);
    if (client < 0) {
        return true;
    }
    // The credit as the screens give it: the new line's price, or the difference of the two
    // quantities times the unit price.
    const float montant = nouvelle
                              ? prixLigne
                              : (static_cast<float>(quantite) -
                                 static_cast<float>(qtePanier[static_cast<std::size_t>(ligne)])) *
                                    prixUnitaire;
    return solde_credite(cagnotte[static_cast<std::size_t>(client)], montant) < CAGNOTTE_MAX;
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
