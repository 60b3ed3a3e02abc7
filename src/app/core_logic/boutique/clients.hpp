// The client register: its table, the file donnee/client.txt and the lookup by client number.
#pragma once

#include "app/core_logic/tables.hpp"

struct Chargement;

/// The card state of a client whose kitty may be spent at the checkout; new clients get it.
/// The client file may hold any other number too: it is kept as it is, and never means active.
inline constexpr int ETAT_ACTIF = 0;
/// The card state of a client whose kitty is suspended: the checkout will not take from it.
/// The manager's card screen offers to reactivate it, and so any state other than ETAT_ACTIF.
inline constexpr int ETAT_SUSPENDU = 1;

/// Loads the client file into the three columns, at most `capacite` rows; returns the count.
/// Fails as chargementArticles does: "fopen: ..." when the file cannot be opened, a silent stop
/// at the first record that does not convert, "Tableau plein" beyond the capacity.
int charger_clients(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat, int capacite);

/// Reads the client file into the three columns as charger_clients does, but prints and notes
/// nothing: returns what the load gave (rows stored, errors), for the caller to judge.
Chargement lire_clients(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat,
                        int capacite);

struct Contenu;
/// The client file's text for the `nbClients` rows, one line each, kitty with two decimals, as
/// sauvegarde_clients writes it.
Contenu contenuClients(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                       const ColonneInt& etat, int nbClients);

/// Writes the `nbClients` rows to the client file, kitty with two decimals, under the data lock
/// (a lock that stays held too long fails the save), in place of the rows that the file holds
/// then as a load reads them; what follows those rows in the file (a record that does not
/// convert and all after it, or the records beyond the capacity) is kept after them byte for
/// byte. Returns 0; on failure -1, with "fopen: " and the system's message on standard error
/// (after the reason, when the replacement gives one that this text does not) and the file as it
/// was (but for a directory that could not be synced, which is reported alone): a file that cannot
/// be opened for any reason but its absence, or read whole, and one whose records stop
/// elsewhere than at this run's load of it (edited meanwhile), are not replaced.
int sauvegarde_clients(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                       const ColonneInt& etat, int nbClients);

/// What a client session saves at its quit: the client file as it is now, read again under
/// the data lock, with the first row of `numero_client` given this session's kitty for that
/// client (its first row in the session's table); every other row, that row's card state and
/// what follows the rows read, as the file has them. When the file is gone, the session's table
/// is written whole. When the file has no row for that client any more, nothing is written and
/// a line on standard error says so. Returns 0; -1 on failure, reported as sauvegarde_clients
/// reports it (the old file kept; a file that cannot be opened for any reason but its absence,
/// or read whole, is not replaced).
int sauvegarde_cagnotte_client(int numero_client, const ColonneInt& numClient,
                               const ColonneFloat& cagnotte, const ColonneInt& etat, int nbClients);

/// The origin of a row of the manager's register that was added in this session.
inline constexpr int LIGNE_AJOUTEE = -1;

/// What the manager's session saves at its quit: its own table, in its order, with its
/// additions, removals and card states, as sauvegarde_clients writes it; each row whose origin
/// (`origine`: the row of the load it comes from, or LIGNE_AJOUTEE) is a row that the file
/// still holds for that number takes the kitty that the file holds now in that row, since
/// client sessions own their kitties; a row added in this session keeps its own (0), even for a
/// number removed and added again. Otherwise as sauvegarde_clients: the session's table whole
/// when the file is gone; 0, or -1 on failure.
int sauvegardeRegistre(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                       const ColonneInt& etat, int nbClients, const ColonneInt& origine);

/// The origins of a register as loaded: each of its `nbClients` rows comes from its own row.
void originesDuChargement(ColonneInt& origine, int nbClients);

/// Keeps `origine` in step with a screen that added or removed one row of the register
/// (`numAvant` and `nbAvant` its numbers and count before, `numClient` and `nbClients` after):
/// a row added at the end is LIGNE_AJOUTEE; a row removed, the first of its number as the
/// delete screen takes it, takes its origin with it. Any other change of the count is left
/// alone.
void suivreOrigines(ColonneInt& origine, const ColonneInt& numAvant, int nbAvant,
                    const ColonneInt& numClient, int nbClients);

/// Gives the first row of `numero_client` in the table the card state that the client file
/// holds for that client now (the manager may have suspended the card during the session).
/// Silent; the state stays as it was when the file or the row cannot be read.
void rafraichir_etat_client(int numero_client, const ColonneInt& numClient, ColonneInt& etat,
                            int nbClients);

/// Index of the first of the `nb` first entries of `colonne` equal to `valeur`, or -1.
int trouver_index_client(int valeur, const ColonneInt& colonne, int nb);
