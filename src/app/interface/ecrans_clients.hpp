// The manager's client screens: show and list clients, add one, switch a card, delete one.
#pragma once

#include "app/core_logic/tables.hpp"

/// Asks for a client number and prints that client's row, or "\t Client introuvable\n".
/// A number not above 0 is refused and read again; raises FinDeSaisie.
void affichUnClient(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                    const ColonneInt& etat, int nbClients);

/// Prints every client row in table order between a heading and "\t Fin de la liste !\n".
/// Cannot fail: nothing is read.
void affichClients(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                   const ColonneInt& etat, int nbClients);

/// Reads a new client number into `*nouvNum`; returns true when a row already holds it, after
/// "\t /!/ Client déjà existant. /!/\n" on standard error. Raises FinDeSaisie.
bool affichAjoutClient(const ColonneInt& numClient, int nbClients, int* nouvNum);

/// Asks for a new number (affichAjoutClient) and appends the client with kitty 0 and an active
/// card. A taken number, or a table already holding `capacite` rows ("Tableau plein !" on
/// standard error), leaves the table unchanged.
void ajouterClient(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients,
                   int capacite);

/// Asks for a client number and offers to suspend an active card or to reactivate any other
/// state; a client served at a till now is said so before the question. An absent number is
/// reported and nothing changes; raises FinDeSaisie.
void affichModifClient(const ColonneInt& numClient, ColonneInt& etat, int nbClients);

/// Asks for a client number and, once confirmed, removes its row, the later rows moving down in
/// order; a client served at a till now is said so before the question. An absent number or a
/// "Non" leaves the table unchanged; raises FinDeSaisie.
void suppressionClient(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat,
                       int& nbClients);
