// The article listing, shown by both the client menu and the manager menu.
#include "app/interface/liste_articles.hpp"

#include "app/core_logic/console/sortie.hpp"

void affichArticles(const ColonneInt& ref, const ColonneFloat& poids, const ColonneFloat& volume,
                    const ColonneFloat& prix, int nbArticles) {
    ecrire("\t Liste des articles\n\n");
    ecrire("\t Ref\t Poids\t Volume\t Prix\n");
    for (std::size_t i = 0; i < lignesDe(nbArticles); ++i) {
        ecrire("\t %d\t  %.2f\t  %.2f\t  %.2f\n\n", ref[i], static_cast<double>(poids[i]),
               static_cast<double>(volume[i]), static_cast<double>(prix[i]));
    }
}
