// Loading a table from its data file, with what a load says on standard error.
#pragma once

#include "app/core_logic/fichier.hpp"

/// Prints what a load has to say on standard error: "fopen: " and the system's
/// message when the file could not be opened, "Tableau plein" when records were dropped.
void signalerChargement(const Chargement& chargement);

/// chargerEnregistrements, then its report: returns the number of rows loaded (0 when the file
/// could not be opened).
template <typename Lire, typename Ranger>
int chargerTable(const char* chemin, int capacite, Lire&& lire, Ranger&& ranger) {
    const Chargement chargement = chargerEnregistrements(chemin, capacite, lire, ranger);
    signalerChargement(chargement);
    return chargement.lignes;
}
