// The cart beneath the client screens: the budget it is held against, the kitty credit of a cart
// change, the cart line removal and the warning text in which the recap and the checkout gather
// their overrun messages.
#pragma once

#include <array>
#include <cstddef>

#include "app/core_logic/tables.hpp"

// The cart itself is two ColonneInt columns, `refPanier` (an article reference) and `qtePanier`
// (at least 1), with the line count `nbPanier`; lines stand in the order of addition.

/// Share of the price entering or leaving the cart that the client's kitty gains or gives back.
inline constexpr double TAUX_CAGNOTTE = 0.1;

/// The session budget of a client who set none, as the session starts with it.
/// The budget read refuses every value not above 0, so no typed budget can be taken for it.
inline constexpr double SANS_BUDGET = -1;

/// Whether the client set a budget, as the recap and the checkout are given it: only then is
/// the cart's total held against it. A budget not above 0 (SANS_BUDGET) means none.
inline bool budget_defini(float budget) {
    return budget > 0;
}

/// Ceiling, in euros, of a cart line's price and of the cart's total: below it the float step is
/// at most 1/128 €, so every amount keeps its cents (above it the step is 1/64 €).
inline constexpr float MONTANT_MAX = 131072.0f;
/// Ceiling, in euros, of a client's kitty after a credit. The kitty is not computed afresh: a
/// credit and its taking back each round it to its float step. Below this ceiling the step is at
/// most 1/512 €, and the two roundings move a kitty that stood within half a step of a cent by
/// less than half a cent: it prints and saves the same cents again. Under MONTANT_MAX (a step of
/// 1/128 €) the pair can move it by a cent.
inline constexpr float CAGNOTTE_MAX = MONTANT_MAX / 4;

/// Capacity of the warning text, terminating zero byte included.
inline constexpr std::size_t TAILLE_AVERTISSEMENT = 200;
/// Capacity of the buffer in which one overrun message is formatted, zero byte included.
inline constexpr std::size_t TAILLE_MESSAGE = 100;

/// The overrun messages of one recap or one checkout, one after the other, zero-terminated.
struct TexteAvertissement {
    std::array<char, TAILLE_AVERTISSEMENT> octets{};
    bool deborde = false;  // a message did not fit: the later ones are left out too
};

/// Formats one overrun message and appends it to `texte` when it fits there whole.
/// The first message that does not fit (in its own buffer or in what is left of `texte`) and
/// every later one are left out, so the text holds the first messages in order and is never cut
/// inside a message or inside a UTF-8 character.
void ajouter_avertissement(TexteAvertissement& texte, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

/// Moves the kitty of client `numero_client` by TAUX_CAGNOTTE times `montant` (negative to take
/// credit back), computed in double from the float balance and stored back as float.
/// A client number that no row holds leaves every kitty unchanged, and so does a move whose
/// result would not be a finite float.
void crediter_cagnotte(int numero_client, const ColonneInt& numClient, ColonneFloat& cagnotte,
                       int nbClients, float montant);

/// Whether cart line `ligne` may hold `quantite` articles: the line's price, the cart's total (as
/// the recap adds it up) and the kitty of client `numero_client` after the credit of the change
/// all stay below their ceilings (MONTANT_MAX, CAGNOTTE_MAX). `ligne` equal to `nbPanier` stands
/// for a new line of `reference` after the others; any other line keeps its own reference and
/// has its quantity replaced.
/// A line whose article the catalogue lacks moves no amount and is always accepted; a client
/// that no row holds leaves the kitty out of the test.
bool quantite_sous_plafonds(const ColonneInt& refPanier, const ColonneInt& qtePanier, int nbPanier,
                            int ligne, int reference, int quantite, const ColonneInt& ref,
                            const ColonneFloat& prix, int nbArticles, int numero_client,
                            const ColonneInt& numClient, const ColonneFloat& cagnotte,
                            int nbClients);

/// Removes the first cart line holding `reference` (later lines move up in order) and takes back
/// the kitty credit of that line from client `numero_client`.
/// A reference on no line changes nothing; an article or a client that cannot be found leaves
/// the kitty unchanged, the line being removed all the same.
void supprimer_article(ColonneInt& refPanier, ColonneInt& qtePanier, int& nbPanier, int reference,
                       int numero_client, const ColonneInt& numClient, ColonneFloat& cagnotte,
                       int nbClients, const ColonneInt& ref, const ColonneFloat& prix,
                       int nbArticles);
