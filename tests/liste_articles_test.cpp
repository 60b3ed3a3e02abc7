// The article listing: its header and one line per row, each followed by an empty line.
#include "app/interface/liste_articles.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/console.hpp"
#include "support/tables.hpp"

using essai::Catalogue;
using essai::surConsole;

namespace {

// Prints a two-row catalogue through the listing function and compares the complete console
// output, so a change to a single tab, space or empty line fails. Amounts come out with two
// decimals: 1.5 prints as 1.50.
TEST(ListeArticles, EnTeteEtLignesSuiviesDUneLigneVide) {
    Catalogue cat;
    cat.ajouter(12, 1.5f, 2, 3.99f);
    cat.ajouter(30, 10, 25.5f, 49.9f);
    const std::string entete = "\t Liste des articles\n\n\t Ref\t Poids\t Volume\t Prix\n";
    struct Cas {
        const char* nom;
        // Passed instead of the catalogue's own count: 0 and -1 must print the header alone
        // although two rows exist.
        int nb;
        std::string attendu;
    };
    const Cas cas[] = {
        {"vide", 0, entete},
        {"compte négatif", -1, entete},
        {"deux lignes", 2,
         entete + "\t 12\t  1.50\t  2.00\t  3.99\n\n\t 30\t  10.00\t  25.50\t  49.90\n\n"},
    };
    for (const auto& c : cas) {
        const auto ecran =
            surConsole("", [&] { affichArticles(cat.ref, cat.poids, cat.volume, cat.prix, c.nb); });
        EXPECT_EQ(ecran.sortie, c.attendu) << c.nom;
        EXPECT_EQ(ecran.erreur, "") << c.nom;
    }
}

}  // namespace
