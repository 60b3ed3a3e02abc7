// Column tables shared by the whole shop: capacity, column types, the snapshot of both tables,
// row lookup and row removal.
#pragma once

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// Capacity of every table (articles, clients, cart lines).
inline constexpr int TAILLE_MAX = 100;

using ColonneInt = std::array<int, TAILLE_MAX>;
using ColonneFloat = std::array<float, TAILLE_MAX>;

/// The catalogue and the client register as one snapshot of the shop: what a session loads from
/// its store, works on and saves. The columns and counts of each table as the loaders fill them.
struct Instantane {
    ColonneInt ref{};
    ColonneFloat poids{}, volume{}, prix{};
    int nbArticles = 0;
    ColonneInt numClient{};
    ColonneFloat cagnotte{};
    ColonneInt etat{};
    int nbClients = 0;
};

/// The number of rows a count stands for, as an index bound: the count itself when it is
/// within 0..TAILLE_MAX, 0 for a negative count and TAILLE_MAX for a larger one.
inline std::size_t lignesDe(int nb) {
    return nb <= 0 ? 0 : static_cast<std::size_t>(nb < TAILLE_MAX ? nb : TAILLE_MAX);
}

/// A row index found by a lookup, as the columns take it. Requires 0 <= i < TAILLE_MAX.
inline std::size_t rang(int i) {
    return static_cast<std::size_t>(i);
}

/// Index of the first of the entries 0 to nb-1 of `colonne` equal to `valeur`, or -1.
/// Entries past `nb` are never read; a count outside 0..TAILLE_MAX is clamped to it.
inline int trouverIndex(int valeur, const ColonneInt& colonne, int nb) {
    const std::size_t n = lignesDe(nb);
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four entries compared at once, as long as four are left.
    const __m128i cherchee = _mm_set1_epi32(valeur);
    for (; i + 4 <= n; i += 4) {
        const __m128i quatre =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(colonne.data() + i));
        const int egaux = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(quatre, cherchee)));
        if (egaux != 0) {
            return static_cast<int>(i) + __builtin_ctz(static_cast<unsigned>(egaux));
        }
    }
#endif
    for (; i < n; ++i) {
        if (colonne[i] == valeur) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

/// Removes row `index` of a table of `nb` rows held as parallel columns: every later row moves
/// one place towards the front, in order, and `nb` falls by one.
/// An index outside 0..nb-1, or `nb` above TAILLE_MAX, changes nothing: no column nor `nb`.
template <typename... Colonnes>
void supprimerLigne(int index, int& nb, Colonnes&... colonnes) {
    if (index < 0 || index >= nb || nb > TAILLE_MAX) {
        return;
    }
    for (int j = index; j < nb - 1; ++j) {
        const auto a = static_cast<std::size_t>(j);
        ((colonnes[a] = colonnes[a + 1]), ...);
    }
    --nb;
}
