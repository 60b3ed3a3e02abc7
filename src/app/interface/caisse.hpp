// The checkout that closes a client run: the amount due, the budget and the kitty payment.
#pragma once

#include "app/core_logic/tables.hpp"

/// Takes `montant` from the kitty of client `numero_client` and prints the outcome, one line on
/// standard output; it returns nothing, so a caller cannot tell whether the amount was taken.
/// An unknown client or an amount above the kitty changes nothing; its line says which.
void deduire_cagnotte(int numero_client, float montant, const ColonneInt& numClient,
                      ColonneFloat& cagnotte, int nbClients);

/// Shows the cart's total against the budget and the kitty, and offers to pay from the kitty
/// (twice when the cart is over budget and the kitty covers the excess); changes nothing but the
/// client's kitty.
/// A suspended card ends it after the total and the budget; a cart reference missing from the
/// catalogue is left out of the total; an unknown client ends it after the budget line.
/// Raises FinDeSaisie.
void quitter_application(const ColonneInt& refPanier, const ColonneInt& qtePanier, int nbPanier,
                         const ColonneInt& ref, const ColonneFloat& prix, int nbArticles,
                         const ColonneInt& numClient, ColonneFloat& cagnotte,
                         const ColonneInt& etat, int nbClients, int numero_client, float budget);
