// The manager's catalogue screens: show one article, add, delete and modify an article.
#pragma once

#include "app/core_logic/tables.hpp"

/// Asks for a reference and prints that article's row, or "\t Article introuvable\n".
/// A reference not above 0 is refused and read again; raises FinDeSaisie.
void affichUnArticle(const ColonneInt& ref, const ColonneFloat& poids, const ColonneFloat& volume,
                     const ColonneFloat& prix, int nbArticles);

/// Reads a new reference and, unless a row already holds it, its weight, volume and price.
/// Values not above 0 are refused and read again; raises FinDeSaisie.
void affichAjoutArticle(int* nouvRef, float* nouvPoids, float* nouvVolume, float* nouvPrix,
                        const ColonneInt& ref, int nbArticles);

/// Asks for a new article (affichAjoutArticle) and appends it: 0 added, -1 the reference is
/// already present, -2 the table already holds `capacite` rows (never more than TAILLE_MAX);
/// each refusal is reported on standard error and leaves the table unchanged.
int ajouterArticle(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume, ColonneFloat& prix,
                   int& nbArticles, int capacite);

/// Reads the reference of the article to delete. A reference not above 0 is refused and read
/// again; raises FinDeSaisie.
void affichSupprimerArticle(int* refSupprimee);

/// Asks for a reference (affichSupprimerArticle) and removes its row, the later rows moving
/// down in order. An absent reference is reported by rechercheRefArticle; nothing changes.
void supprimerArticle(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                      ColonneFloat& prix, int& nbArticles);

/// Reads the reference of the article to modify, then its new weight, volume and price.
/// Values not above 0 are refused and read again; raises FinDeSaisie.
void affichModifierArticle(int* refModifiee, float* nouvPoids, float* nouvVolume, float* nouvPrix);

/// Asks for a reference and new measures (affichModifierArticle) and overwrites that row's
/// weight, volume and price. An absent reference is reported by rechercheRefArticle and the
/// typed values are dropped.
void modifierArticle(const ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                     ColonneFloat& prix, int nbArticles);
