// The snapshot of both tables that a session works on: loaded at its start, read again when a
// till takes a client.
#pragma once

#include "app/core_logic/tables.hpp"

/// Loads the catalogue and the client register under one hold of the data lock, so that no
/// session replaces either file between the two reads; the loaders say what they must (see
/// chargementArticles, charger_clients). Raises DonneesOccupees or VerrouImpossible, before
/// anything is read, when the data lock cannot be had.
void chargerInstantane(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                       ColonneFloat& prix, int& nbArticles, ColonneInt& numClient,
                       ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients);

/// Reads both files again the same way, under one hold of the data lock, printing nothing: each
/// table takes what its file holds now (a missing file gives an empty table) and the file is
/// noted as read whole. A file that cannot be read whole (an open that fails for another reason
/// than its absence, or a failed read) leaves its table as it was and is noted as not read
/// whole, so that it is not replaced (see retenirErreurDeChargement). Raises as chargerInstantane,
/// the tables and the notes left as they were.
void relireInstantane(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                      ColonneFloat& prix, int& nbArticles, ColonneInt& numClient,
                      ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients);
