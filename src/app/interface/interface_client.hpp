// The client run: session, menu, cart recap and cart screens.
#pragma once

#include "app/core_logic/tables.hpp"

/// Runs one client's whole shopping run, from the client number to "Au revoir !": loads both
/// tables under the data lock, takes the client's session lock with the number and goes on
/// from both tables as they are then, serves the client menu and, at choice 9, runs the
/// checkout (with the card state the file has then) and writes the client's kitty into the
/// client file (never the article file).
/// Returns 0, or 1 when the client file could not be saved (the saver has said why).
/// Raises MagasinIndisponible when the store refuses (the data lock held too long, a lock that
/// cannot be taken: nothing loaded, or nothing saved), FinDeSaisie at the end of input (nothing
/// saved then).
int global_client();

/// The budget of the session narrowed to the float that the screens are given.
/// A budget beyond the largest float becomes the largest float rather than an undefined value.
float budget_en_float(double budget);

/// Asks for a registered client number, the optional budget, the vehicle's free volume and its
/// maximum load, and stores them; when the client sets no budget, `*budget` is left as the
/// caller set it (the session's SANS_BUDGET), nothing being stored there. Each number typed is
/// looked up in the store as it is then (see prendreClient); once it is found and its session
/// lock held, both are read once more into the tables, which the session goes on from. A number
/// that the files do not hold, or that another session serves, is refused.
/// Every refused answer is asked again; raises FinDeSaisie, and as prendreClient does.
void configurer_session_client(Instantane& instantane, double* budget, float* volumeVehicule,
                               float* chargeMax, int* numero_client);

/// Prints the client menu box and reads a choice (0 to 6, or 9) into `*choix`.
/// A refused choice prints "ERREUR : Veuillez entrer un choix valide : " and is read again;
/// raises FinDeSaisie.
void menu_client(int* choix);

/// Prints the client menu box.
/// Cannot fail: the text is buffered until the next read.
void affiche_client();

/// Prints the cart's references, its rows, the totals, the client's kitty and every load, volume
/// and budget overrun reached after each line. Reads nothing and changes nothing.
/// A cart reference missing from the catalogue skips its row; a missing client skips the kitty
/// line; overrun messages that no longer fit the warning text are left out.
void affiche_recap_panier(const ColonneInt& refPanier, const ColonneInt& qtePanier, int nbPanier,
                          const ColonneInt& ref, const ColonneFloat& poids,
                          const ColonneFloat& volume, const ColonneFloat& prix, int nbArticles,
                          const ColonneInt& numClient, const ColonneFloat& cagnotte, int nbClients,
                          int numero_client, float volumeVehicule, float chargeMax, float budget);

/// Asks for a catalogue reference and a quantity, appends the line, credits the kitty with a
/// tenth of its price and shows the recap.
/// A full cart is refused at once with one line and nothing is asked; so is an empty catalogue.
/// Raises FinDeSaisie.
void ajouter_article_au_panier(ColonneInt& refPanier, ColonneInt& qtePanier, int& nbPanier,
                               const ColonneInt& ref, const ColonneFloat& poids,
                               const ColonneFloat& volume, const ColonneFloat& prix, int nbArticles,
                               const ColonneInt& numClient, ColonneFloat& cagnotte, int nbClients,
                               int numero_client, float volumeVehicule, float chargeMax,
                               float budget);

/// Asks for a reference in the cart and removes its first line, taking back its kitty credit.
/// An empty cart is reported in one line and nothing is asked; raises FinDeSaisie.
void supprimer_article_du_panier(ColonneInt& refPanier, ColonneInt& qtePanier, int& nbPanier,
                                 const ColonneInt& ref, const ColonneFloat& prix, int nbArticles,
                                 const ColonneInt& numClient, ColonneFloat& cagnotte, int nbClients,
                                 int numero_client);

/// Asks for a reference in the cart and a new quantity for its first line, and moves the kitty
/// by a tenth of the price difference.
/// An empty cart is reported in one line and nothing is asked; raises FinDeSaisie.
void modifier_quantite_article_panier(const ColonneInt& refPanier, ColonneInt& qtePanier,
                                      int nbPanier, int numero_client, const ColonneInt& numClient,
                                      ColonneFloat& cagnotte, int nbClients, const ColonneInt& ref,
                                      const ColonneFloat& prix, int nbArticles);

/// Removes every cart line, taking back every kitty credit; `nbPanier` ends at 0.
/// Cannot fail; prints nothing.
void reinitialiser_panier(ColonneInt& refPanier, ColonneInt& qtePanier, int& nbPanier,
                          int numero_client, const ColonneInt& numClient, ColonneFloat& cagnotte,
                          int nbClients, const ColonneInt& ref, const ColonneFloat& prix,
                          int nbArticles);
