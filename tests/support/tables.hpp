// Test support: the catalogue, the client register and the cart as the program holds them,
// columns and row count, filled row by row; and the three together, as a client run holds them.
#pragma once

#include <cstddef>

#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/tables.hpp"

namespace essai {

/// The article catalogue: the four columns the screens take, and its row count.
struct Catalogue {
    ColonneInt ref{};
    ColonneFloat poids{}, volume{}, prix{};
    int nb = 0;

    /// Appends the article `r` of unit weight `p`, volume `v` and price `x` as row `nb`.
    /// Requires 0 <= nb < TAILLE_MAX; a test that wants a stale entry past the count lowers `nb`.
    void ajouter(int r, float p, float v, float x) {
        const std::size_t i = rang(nb++);
        ref[i] = r;
        poids[i] = p;
        volume[i] = v;
        prix[i] = x;
    }
};

/// The client register: number, kitty and card state columns, and its row count.
struct Registre {
    ColonneInt numClient{};
    ColonneFloat cagnotte{};
    ColonneInt etat{};
    int nb = 0;

    /// Appends client `n` with kitty `c` and card state `e` (active unless told) as row `nb`.
    /// Requires 0 <= nb < TAILLE_MAX.
    void ajouter(int n, float c, int e = ETAT_ACTIF) {
        const std::size_t i = rang(nb++);
        numClient[i] = n;
        cagnotte[i] = c;
        etat[i] = e;
    }
};

/// The cart: reference and quantity columns, lines in the order of addition, and its count.
struct Panier {
    ColonneInt refPanier{};
    ColonneInt qtePanier{};
    int nb = 0;

    /// Appends a line of `q` articles `r` as line `nb`.
    /// Requires 0 <= nb < TAILLE_MAX.
    void ajouter(int r, int q) {
        const std::size_t i = rang(nb++);
        refPanier[i] = r;
        qtePanier[i] = q;
    }
};

/// A client run's tables: the catalogue, the register and the cart, each empty until filled.
struct TablesClient {
    Catalogue articles;
    Registre clients;
    Panier panier;
};

/// The snapshot that the store's door takes, made of a catalogue and a register.
inline Instantane instantaneDe(const Catalogue& articles, const Registre& clients) {
    Instantane t;
    t.ref = articles.ref;
    t.poids = articles.poids;
    t.volume = articles.volume;
    t.prix = articles.prix;
    t.nbArticles = articles.nb;
    t.numClient = clients.numClient;
    t.cagnotte = clients.cagnotte;
    t.etat = clients.etat;
    t.nbClients = clients.nb;
    return t;
}

/// The catalogue and the register of a snapshot, back into the test's tables.
inline void reprendre(const Instantane& t, Catalogue& articles, Registre& clients) {
    articles.ref = t.ref;
    articles.poids = t.poids;
    articles.volume = t.volume;
    articles.prix = t.prix;
    articles.nb = t.nbArticles;
    clients.numClient = t.numClient;
    clients.cagnotte = t.cagnotte;
    clients.etat = t.etat;
    clients.nb = t.nbClients;
}

}  // namespace essai
