// The article listing, shown by both the client menu and the manager menu.
#pragma once

#include "app/core_logic/tables.hpp"

/// Prints the heading and every article row of the table, each followed by an empty line.
void affichArticles(const ColonneInt& ref, const ColonneFloat& poids, const ColonneFloat& volume,
                    const ColonneFloat& prix, int nbArticles);
