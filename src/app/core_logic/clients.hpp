// The client register: its table, the file donnee/client.txt and the lookup by client number.
#pragma once

#include "app/core_logic/fichier.hpp"
#include "app/core_logic/tables.hpp"

/// The card state of a client whose kitty may be spent at the checkout; new clients get it.
/// The client file may hold any other number too: it is kept as it is, and never means active.
inline constexpr int ETAT_ACTIF = 0;
/// The card state of a client whose kitty is suspended: the checkout will not take from it.
/// The manager's card screen offers to reactivate it, and so any state other than ETAT_ACTIF.
inline constexpr int ETAT_SUSPENDU = 1;

/// Loads the client file into the three columns, at most `capacite` rows; returns the count.
/// Fails as chargementArticles does: "fopen: ..." when the file cannot be opened, a silent stop
/// at the first record that does not convert, "Tableau plein" beyond the capacity.
int charger_clients(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat,
                    int capacite);

/// Writes the `nbClients` rows to the client file, kitty with two decimals. Returns 0; on
/// failure -1, with "fopen: " and the system's message on standard error (after the reason,
/// when fichier gives one that this text does not) and the file as it was (but for a directory
/// that could not be synced, which is reported alone).
int sauvegarde_clients(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                       const ColonneInt& etat, int nbClients);

/// Index of the first of the `nb` first entries of `colonne` equal to `valeur`, or -1.
int trouver_index_client(int valeur, const ColonneInt& colonne, int nb);
