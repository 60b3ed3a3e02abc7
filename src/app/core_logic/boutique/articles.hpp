// The article catalogue: its table, the file donnee/articles.txt and the lookups by reference.
#pragma once

#include "app/core_logic/tables.hpp"

struct Chargement;

/// Loads the catalogue file into the four columns, at most `capacite` rows; returns the count.
/// A file that cannot be opened is reported ("fopen: ...") and loads nothing; reading stops
/// silently at the first record that does not convert; a record beyond the capacity is dropped
/// with "Tableau plein" on standard error.
int chargementArticles(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                       ColonneFloat& prix, int capacite);

/// Reads the catalogue file into the four columns as chargementArticles does, but prints and
/// notes nothing: returns what the load gave (rows stored, errors), for the caller to judge.
Chargement lireArticles(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                        ColonneFloat& prix, int capacite);

struct Contenu;
/// The catalogue file's text for the `nbArticles` rows, one line each, as sauvegardArticles
/// writes it.
Contenu contenuArticles(const ColonneInt& ref, const ColonneFloat& poids,
                        const ColonneFloat& volume, const ColonneFloat& prix, int nbArticles);

/// Writes the `nbArticles` rows to the catalogue file, one line each, measures with two
/// decimals, under the data lock, in place of the rows that the file holds then as a load reads
/// them; what follows those rows in the file (a record that does not convert and all after it,
/// or the records beyond the capacity) is kept after them byte for byte. Returns 0; on failure
/// -1, with "\n Problème ouverture ficher\n" on standard error (after the reason, when the
/// replacement gives one that this text does not) and the file as it was (but for a directory that
/// could not be synced, which is reported alone): a file that cannot be opened for any reason but
/// its absence, or read whole, and one whose records stop elsewhere than at this run's load of it
/// (edited meanwhile), are not replaced.
int sauvegardArticles(const ColonneInt& ref, const ColonneFloat& poids, const ColonneFloat& volume,
                      const ColonneFloat& prix, int nbArticles);

/// Index of the first of the `nb` first entries of `colonne` equal to `valeur`, or -1.
int trouver_index_article(int valeur, const ColonneInt& colonne, int nb);

/// Stores in `*index` the row of the first article whose reference is `refCherchee`; when
/// there is none, prints "\t Article non trouvé.\n" on standard error and stores -1.
void rechercheRefArticle(const ColonneInt& ref, int refCherchee, int* index, int nbArticles);
