// The article catalogue: loading, saving and searching the article table.
#include "app/core_logic/boutique/articles.hpp"

#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/rapports.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"

namespace {

// Converts one article record from `flux` into the four variables.
bool lireArticle(Flux& flux, int& r, float& p, float& v, float& x) {
    // The chain stops at the first field that does not convert and leaves the later variables as
    // they were, so the four form one record only when this returns true.
    return convertirEntier(flux, r) == Conversion::Reussie &&
           convertirReel(flux, p) == Conversion::Reussie &&
           convertirReel(flux, v) == Conversion::Reussie &&
           convertirReel(flux, x) == Conversion::Reussie;
}

// Replaces the catalogue file by `contenu` and what the file holds beyond the rows that a load
// stores, parsed again under the same hold of the data lock.
ResultatRemplacement remplacerCatalogue(const Contenu& contenu) {
    // Declared before `relu`, so destroyed after it: the lock outlives the second reading and the
    // replacement that relies on it.
    const GardeDonnees garde;
    if (!garde.resultat.pris()) {
        return remplacementRefusePar(garde.resultat);
    }
    int r = 0;
    float p = 0, v = 0, x = 0;
    Relecture relu;
    // Nothing is stored because only the place where the rows stop matters here; the rows to write
    // are already in `contenu`.
    relireEnregistrements(
        relu, FICHIER_ARTICLES, [&](Flux& flux) { return lireArticle(flux, r, p, v, x); },
        [](int) {});
    // With true, a file whose records stop elsewhere than at this run's load is refused too: the
    // new rows stand for the rows loaded, and the kept remainder must begin right after those.
    const ResultatRemplacement refus = refusDeRelecture(relu, true);
    return !refus.fait() ? refus : remplacerApresRelecture(FICHIER_ARTICLES, contenu, relu);
}

}  // namespace

int chargementArticles(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                       ColonneFloat& prix, int capacite) {
    return rapporterChargement(lireArticles(ref, poids, volume, prix, capacite));
}

Chargement lireArticles(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                        ColonneFloat& prix, int capacite) {
    int r = 0;
    float p = 0, v = 0, x = 0;
    // The two lambdas share r, p, v and x: the first fills them from the stream, the second copies
    // them to row `ligne`.
    return chargerEnregistrements(
        FICHIER_ARTICLES, capacite, [&](Flux& flux) { return lireArticle(flux, r, p, v, x); },
        [&](int ligne) {
            const auto i = static_cast<std::size_t>(ligne);
            ref[i] = r;
            poids[i] = p;
            volume[i] = v;
            prix[i] = x;
        });
}

Contenu contenuArticles(const ColonneInt& ref, const ColonneFloat& poids,
                        const ColonneFloat& volume, const ColonneFloat& prix, int nbArticles) {
    Contenu contenu;
    for (std::size_t i = 0; i < lignesDe(nbArticles); ++i) {
        // Digits past the second decimal are lost on saving: 101, 2.5, 3.2 and 9.994 give 101,
        // 2.50, 3.20 and 9.99.
        ajouterTexte(contenu, "\t %d\t  %.2f\t %.2f\t %.2f\n", ref[i],
                     static_cast<double>(poids[i]), static_cast<double>(volume[i]),
                     static_cast<double>(prix[i]));
    }
    return contenu;
}

int sauvegardArticles(const ColonneInt& ref, const ColonneFloat& poids, const ColonneFloat& volume,
                      const ColonneFloat& prix, int nbArticles) {
    const ResultatRemplacement resultat =
        remplacerCatalogue(contenuArticles(ref, poids, volume, prix, nbArticles));
    // The general text is added only when the report leaves it to the saver.
    if (signalerRemplacement(FICHIER_ARTICLES, resultat) == SuiteDuRapport::TexteDuSauveur) {
        ecrireErreur("\n Problème ouverture ficher\n");
    }
    return resultat.fait() ? 0 : -1;
}

int trouver_index_article(int valeur, const ColonneInt& colonne, int nb) {
    return trouverIndex(valeur, colonne, nb);
}

void rechercheRefArticle(const ColonneInt& ref, int refCherchee, int* index, int nbArticles) {
    *index = trouverIndex(refCherchee, ref, nbArticles);
    // The -1 is already stored at this point, so the caller must test `*index` before using it as
    // a row.
    if (*index < 0) {
        ecrireErreur("\t Article non trouvé.\n");
    }
}
