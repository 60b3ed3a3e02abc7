// The manager's catalogue screens: show one article, add, delete and modify an article.
#include "app/interface/ecrans_catalogue.hpp"

#include <algorithm>
#include <cstddef>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"

// Lets the manager look up, add, delete and modify articles held in memory as four parallel
// columns. One index stands for the same article in the reference, weight, volume and price
// columns, and only the first `nbArticles` rows count, so a change must keep the four in step. The
// affich functions ask the questions and hand the answers back through pointers; the functions
// that change the table call them first, then look the reference up and touch the columns. Nothing
// here writes to a file.
void affichUnArticle(const ColonneInt& ref, const ColonneFloat& poids, const ColonneFloat& volume,
                     const ColonneFloat& prix, int nbArticles) {
    static constexpr Lecture lecture{
        .invite = "\tQuelle est la référence de l'article à rechercher ?\n",
        .erreur = "\tEntrez une référence valide\n"};
    const int cherchee = lirePositif<int>(lecture);
    const int index = trouver_index_article(cherchee, ref, nbArticles);
    // A negative index means that no row has this reference. It must be ruled out before the cast
    // below, which would turn -1 into a huge subscript.
    if (index < 0) {
        ecrire("\t Article introuvable\n");
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    ecrire("\t Ref\t Poids\t Volume\t Prix\n");
    ecrire("\t %d\t %.2f\t %.2f\t  %.2f\n\n", ref[i], static_cast<double>(poids[i]),
           static_cast<double>(volume[i]), static_cast<double>(prix[i]));
}

// Fills the four values for ajouterArticle. On a reference already in the table only `*nouvRef` is
// written, and the three measures keep what the caller put in them.
void affichAjoutArticle(int* nouvRef, float* nouvPoids, float* nouvVolume, float* nouvPrix,
                        const ColonneInt& ref, int nbArticles) {
    static constexpr Lecture lectureRef{.invite = "\t Entrez la ref du nouveau produit\n",
                                        .erreur = "\t Veuillez entrer une référence valide.\n"};
    static constexpr Lecture lecturePoids{.invite = "\t Entrez le poids du nouveau produit\n",
                                          .erreur = "\t Veuillez entrer un poids valide.\n"};
    static constexpr Lecture lectureVolume{.invite = "\t Entrez le volume du nouveau produit\n",
                                           .erreur = "\t Veuillez entrer un volume valide.\n"};
    static constexpr Lecture lecturePrix{.invite = "\t Entrez le prix du nouveau produit\n",
                                         .erreur = "\t Veuillez entrer un prix valide.\n"};
    *nouvRef = lirePositif<int>(lectureRef);
    // A duplicate is told by the table operation; asking for its measures would be wasted.
    if (trouver_index_article(*nouvRef, ref, nbArticles) >= 0) {
        return;
    }
    *nouvPoids = lirePositif<float>(lecturePoids);
    *nouvVolume = lirePositif<float>(lectureVolume);
    *nouvPrix = lirePositif<float>(lecturePrix);
}

int ajouterArticle(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume, ColonneFloat& prix,
                   int& nbArticles, int capacite) {
    // Rows in use run from 0 to nbArticles - 1, so the count is also the index of the first free
    // row: with 3 articles the new one goes to row 3 and the count becomes 4.
    const int ligne = nbArticles;
    // Set to zero because affichAjoutArticle may return without writing the measures.
    int nouvRef = 0;
    float nouvPoids = 0;
    float nouvVolume = 0;
    float nouvPrix = 0;
    affichAjoutArticle(&nouvRef, &nouvPoids, &nouvVolume, &nouvPrix, ref, nbArticles);
    // The columns hold TAILLE_MAX entries whatever capacity the caller claims.
    if (ligne >= std::min(capacite, TAILLE_MAX)) {
        ecrireErreur("Tableau plein !");
        // The full table is tested before the duplicate, so a known reference typed when no row is
        // left gives -2 and not -1. Both refusals leave the columns and the count as they were.
        return -2;
    }
    // Searched again because affichAjoutArticle stops early on a duplicate without reporting it.
    if (trouver_index_article(nouvRef, ref, nbArticles) >= 0) {
        ecrireErreur("\t /!/ Article déjà existant. /!/ \n");
        return -1;
    }
    const auto i = static_cast<std::size_t>(ligne);
    ref[i] = nouvRef;
    poids[i] = nouvPoids;
    volume[i] = nouvVolume;
    prix[i] = nouvPrix;
    // Raised once the four columns are filled, so the count never covers a row that is half
    // written.
    ++nbArticles;
    return 0;
}

void affichSupprimerArticle(int* refSupprimee) {
    static constexpr Lecture lecture{
        .invite = "\t Quelle est la référence de l'article que vous voulez supprimer ?\n",
        .erreur = "\t Veuillez entrer une référence valide.\n"};
    *refSupprimee = lirePositif<int>(lecture);
}

void supprimerArticle(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                      ColonneFloat& prix, int& nbArticles) {
    int refSupprimee = 0;
    affichSupprimerArticle(&refSupprimee);
    // Starts at "not found"; the table is changed only if the search leaves an index of 0 or more.
    int index = -1;
    rechercheRefArticle(ref, refSupprimee, &index, nbArticles);
    if (index < 0) {
        return;
    }
    // The four columns go in one call: taking the row out of some of them only would pair the
    // following references with another article's measures.
    supprimerLigne(index, nbArticles, ref, poids, volume, prix);
}

// Asks for all four values in one go, before any search, so an unknown reference is noticed only
// afterwards, in modifierArticle.
void affichModifierArticle(int* refModifiee, float* nouvPoids, float* nouvVolume, float* nouvPrix) {
    static constexpr Lecture lectureRef{
        .invite = "\t Quelle est la référence de l'article que vous voulez modifier ?\n",
        .erreur = "\t Veuillez entrer une référence correcte !\n"};
    static constexpr Lecture lecturePoids{.invite = "\t Quel est le nouveau poids à entrer ?\n",
                                          .erreur = "\t Veuillez entrer un poids correct !\n"};
    static constexpr Lecture lectureVolume{.invite = "\t Quel est le nouveau volume à entrer ?\n",
                                           .erreur = "\t Veuillez entrer un volume correct !\n"};
    static constexpr Lecture lecturePrix{.invite = "\t Quel est le nouveau prix à entrer ?\n",
                                         .erreur = "\t Veuillez entrer un prix correct !\n"};
    *refModifiee = lirePositif<int>(lectureRef);
    *nouvPoids = lirePositif<float>(lecturePoids);
    *nouvVolume = lirePositif<float>(lectureVolume);
    *nouvPrix = lirePositif<float>(lecturePrix);
}

// The reference only serves to find the row and its column is const: an article keeps its
// reference, and changing that takes a deletion and an addition.
void modifierArticle(const ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                     ColonneFloat& prix, int nbArticles) {
    int refModifiee = 0;
    float nouvPoids = 0;
    float nouvVolume = 0;
    float nouvPrix = 0;
    affichModifierArticle(&refModifiee, &nouvPoids, &nouvVolume, &nouvPrix);
    int index = -1;
    rechercheRefArticle(ref, refModifiee, &index, nbArticles);
    // With an unknown reference the values typed are dropped and no row changes.
    if (index < 0) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    // The three measures are replaced together; there is no way here to keep an old one except by
    // typing it again.
    poids[i] = nouvPoids;
    volume[i] = nouvVolume;
    prix[i] = nouvPrix;
}
