// The cart beneath the client screens: the warning text, the kitty credit and the line removal.
#include "app/core_logic/boutique/panier.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/tables.hpp"

namespace {

// Reads the text up to its first zero byte, so the comparison covers what a screen would print and
// not the unused end of the array.
std::string contenu(const TexteAvertissement& t) {
    return t.octets.data();
}

// The 200 bytes include the terminator, which leaves 199 for text. A message goes in whole or not
// at all, and once one has been left out the later ones are too, even those that would fit: after
// 160 bytes, 49 more are refused and then so is "x\n".
TEST(AjouterAvertissement, GardeLesPremiersMessagesEntiersDansLesDeuxCentsOctets) {
    struct Cas {
        const char* nom;
        std::size_t deja;                   // bytes already in the text
        std::vector<std::string> messages;  // appended in this order
        std::size_t gardes;                 // how many of them the text holds
    };
    // 48 letters here; the newline added in the cases brings the message to 49 bytes. 150 + 49 =
    // 199 fits, 151 + 49 = 200 does not.
    const std::string m49(48, 'm');
    const Cas cas[] = {
        {"vide, deux messages", 0, {"a\n", "bc\n"}, 2},
        {"199 octets tout juste", 150, {m49 + "\n"}, 1},
        {"un octet de trop : laissé entier", 151, {m49 + "\n"}, 0},
        {"après un message laissé, les plus courts aussi", 160, {m49 + "\n", "x\n"}, 0},
        {"accent coupé jamais : le message part entier", 197, {"é\n"}, 0},
        {"accent qui tient", 196, {"é\n"}, 1},
        {"message trop long pour son tampon", 0, {std::string(TAILLE_MESSAGE, 'z')}, 0},
        {"99 octets : son tampon le tient", 0, {std::string(TAILLE_MESSAGE - 1, 'z')}, 1},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        TexteAvertissement t;
        // Only the filling is written, not a terminator: this relies on a new text holding zeros
        // in the bytes that follow.
        std::memset(t.octets.data(), 'd', c.deja);
        std::string attendu(c.deja, 'd');
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            ajouter_avertissement(t, "%s", c.messages[i].c_str());
            // The messages kept are the first ones of the list, so a count is enough to build the
            // expected text.
            if (i < c.gardes) {
                attendu += c.messages[i];
            }
        }
        EXPECT_EQ(contenu(t), attendu);
        // The last byte stays zero even when the text is full, or reading it would run past the
        // array.
        EXPECT_EQ(t.octets.back(), '\0');
    }
}

// Each message takes 48 bytes, its two accented letters counting for two bytes apiece. Four make
// 192, and a fifth would need 240.
TEST(AjouterAvertissement, QuatreMessagesDeBudgetCourtsTiennentPasLeCinquieme) {
    TexteAvertissement t;
    for (int i = 1; i <= 5; ++i) {
        ajouter_avertissement(t, "Dépassement du budget autorisé de %.2f euros.\n",
                              static_cast<double>(i));
    }
    const std::string attendu =
        "Dépassement du budget autorisé de 1.00 euros.\n"
        "Dépassement du budget autorisé de 2.00 euros.\n"
        "Dépassement du budget autorisé de 3.00 euros.\n"
        "Dépassement du budget autorisé de 4.00 euros.\n";
    EXPECT_EQ(contenu(t), attendu);
    EXPECT_EQ(attendu.size(), 192u);
}

// Clients 3 and 7, in that order, with the kitties given.
essai::Registre deuxClients(float cagnotte3, float cagnotte7) {
    essai::Registre c;
    c.ajouter(3, cagnotte3);
    c.ajouter(7, cagnotte7);
    return c;
}

TEST(CrediterCagnotte, CalculeEnDoubleEtRangeEnFloat) {
    // Client 7 is the second row, so the credit must find its row by number; the 5 of client 3
    // checks that the other row is left alone.
    essai::Registre c = deuxClients(5, 0.3f);
    const float montant = 19.99f * 3;
    crediter_cagnotte(7, c.numClient, c.cagnotte, c.nb, montant);
    // In single precision alone, 0.3 + 0.1 x 59.97 would give 6.29700041.
    EXPECT_EQ(c.cagnotte[1], 6.29699993f);
    EXPECT_NE(c.cagnotte[1], 6.29700041f);
    EXPECT_EQ(c.cagnotte[0], 5.0f);
}

// The credit is a tenth of the amount, and a negative amount takes it back: 1.1 - 1.11 gives about
// -0.01, so the kitty may fall below zero.
TEST(CrediterCagnotte, RepriseEtClientAbsent) {
    essai::Registre c = deuxClients(1.1f, 0);
    crediter_cagnotte(3, c.numClient, c.cagnotte, c.nb, -11.1f);
    EXPECT_EQ(c.cagnotte[0], -0.0100000147f);  // not -0.00999999046, the float-only result

    essai::Registre d = deuxClients(1, 2);
    crediter_cagnotte(9, d.numClient, d.cagnotte, d.nb, 100);
    crediter_cagnotte(7, d.numClient, d.cagnotte, 1, 100);  // client 7 is beyond the count
    EXPECT_EQ(d.cagnotte[0], 1.0f);
    EXPECT_EQ(d.cagnotte[1], 2.0f);
}

// A credit that would leave the kitty infinite or not a number is not applied at all. Starting at
// the largest float, even a tenth of that same value is too much to add.
TEST(CrediterCagnotte, JamaisInfiniNiNan) {
    // The line price of an article at 3e38 euros, two of them, is inf in single precision.
    const float infini = 3e38f * 2.0f;
    const struct {
        const char* nom;
        float montant;
    } cas[] = {
        {"prix de ligne infini", infini},
        {"reprise d'un prix de ligne infini", -infini},
        {"nan", std::numeric_limits<float>::quiet_NaN()},
        {"au-delà du plus grand float une fois ajouté", std::numeric_limits<float>::max()},
    };
    for (const auto& c : cas) {
        essai::Registre k = deuxClients(std::numeric_limits<float>::max(), 2.5f);
        crediter_cagnotte(3, k.numClient, k.cagnotte, k.nb, c.montant);
        // The second call checks that the first left a value from which the same credit is refused
        // again.
        crediter_cagnotte(3, k.numClient, k.cagnotte, k.nb, c.montant);
        EXPECT_EQ(k.cagnotte[0], std::numeric_limits<float>::max()) << c.nom;
        EXPECT_EQ(k.cagnotte[1], 2.5f) << c.nom;
    }
    // Starting from 0 tells a refused credit from one capped at the largest float, which the loop
    // above cannot do as its kitty already stands there.
    essai::Registre k = deuxClients(0, 0);
    crediter_cagnotte(3, k.numClient, k.cagnotte, k.nb, infini);
    crediter_cagnotte(3, k.numClient, k.cagnotte, k.nb, -infini);
    EXPECT_EQ(k.cagnotte[0], 0.0f) << "added then taken back: the kitty never moved";
}

// A reference given twice makes two lines, which the removal test below depends on.
essai::Panier panierDe(const std::vector<std::pair<int, int>>& lignes) {
    essai::Panier p;
    for (const auto& [reference, quantite] : lignes) {
        p.ajouter(reference, quantite);
    }
    return p;
}

// Reads only the lines below the count, since whatever a removal leaves in the slots after it is
// no longer part of the cart.
std::vector<std::pair<int, int>> lignesDe(const essai::Panier& p) {
    std::vector<std::pair<int, int>> l;
    for (std::size_t i = 0; i < static_cast<std::size_t>(p.nb); ++i) {
        l.emplace_back(p.refPanier[i], p.qtePanier[i]);
    }
    return l;
}

// The removal closes the gap, keeps the order of the other lines and lowers the count. The kitty
// loses a tenth of the line's price: for 2 at 3.99, 0.798 is taken from 10 and 9.202 is left.
TEST(SupprimerArticle, RetireLaPremiereLigneEtReprendSonCredit) {
    // Catalogue: 12 at 2.50, 30 at 3.99, 40 at 1.00 (article 99 is in no catalogue).
    essai::Catalogue cat;
    cat.ajouter(12, 0, 0, 2.5f);
    cat.ajouter(30, 0, 0, 3.99f);
    cat.ajouter(40, 0, 0, 1);
    struct Cas {
        const char* nom;
        std::vector<std::pair<int, int>> avant;
        int reference;
        int client;  // whose kitty is moved
        std::vector<std::pair<int, int>> apres;
        float cagnotteApres;  // client 7 started at 10
    };
    // With article 12 on two lines, the one of 4 goes and costs 1.00; removing the line of 2 would
    // have cost 0.50. When the article has no price or the client no row, the line still goes and
    // only the kitty step is skipped.
    const Cas cas[] = {
        {"ligne du milieu, ordre gardé",
         {{12, 1}, {30, 2}, {40, 3}},
         30,
         7,
         {{12, 1}, {40, 3}},
         9.20199966f},
        {"même référence deux fois : la première part",
         {{12, 4}, {40, 1}, {12, 2}},
         12,
         7,
         {{40, 1}, {12, 2}},
         9},
        {"dernière ligne", {{12, 1}, {40, 3}}, 40, 7, {{12, 1}}, 9.7f},
        {"référence absente du panier : rien ne change", {{12, 1}}, 40, 7, {{12, 1}}, 10},
        {"article absent du catalogue : la ligne part, la cagnotte reste",
         {{99, 2}, {12, 1}},
         99,
         7,
         {{12, 1}},
         10},
        {"client absent : la ligne part, la cagnotte reste", {{12, 4}}, 12, 5, {}, 10},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        essai::Panier p = panierDe(c.avant);
        essai::Registre cl = deuxClients(1, 10);
        supprimer_article(p.refPanier, p.qtePanier, p.nb, c.reference, c.client, cl.numClient,
                          cl.cagnotte, cl.nb, cat.ref, cat.prix, cat.nb);
        EXPECT_EQ(lignesDe(p), c.apres);
        EXPECT_EQ(cl.cagnotte[1], c.cagnotteApres);
        // Client 3 is the other row, whose kitty must not move whoever the session's client is.
        EXPECT_EQ(cl.cagnotte[0], 1.0f);
    }
}

// The line removed sits in the last slot of a full cart, where closing the gap must not read a
// line beyond the array. Article 1 is there alone and the others hold article 2, so only that slot
// can match.
TEST(SupprimerArticle, CentiemeLigneDUnPanierPlein) {
    essai::Catalogue cat;
    cat.ajouter(1, 0, 0, 10);
    essai::Panier p;
    for (int i = 0; i < TAILLE_MAX; ++i) {
        p.ajouter(i == TAILLE_MAX - 1 ? 1 : 2, 1);
    }
    essai::Registre cl = deuxClients(0, 10);
    supprimer_article(p.refPanier, p.qtePanier, p.nb, 1, 7, cl.numClient, cl.cagnotte, cl.nb,
                      cat.ref, cat.prix, cat.nb);
    EXPECT_EQ(p.nb, TAILLE_MAX - 1);
    EXPECT_EQ(cl.cagnotte[1], 9.0f);
}

TEST(QuantiteSousPlafonds, PrixDeLigneTotalEtCagnotteSousLeursPlafonds) {
    // Catalogue: 1 at 1.00, 2 at 100000.00, 3 at 0.50 (article 99 is in no catalogue).
    essai::Catalogue cat;
    cat.ajouter(1, 0, 0, 1);
    cat.ajouter(2, 0, 0, 100000);
    cat.ajouter(3, 0, 0, 0.5f);
    // Comparisons with a price that is not a number are false, so a check that only refused
    // amounts at or over the cap would let this article through.
    cat.ajouter(4, 0, 0, std::numeric_limits<float>::quiet_NaN());
    constexpr int NOUVELLE = -1;  // the line at nbPanier: a new one
    struct Cas {
        const char* nom;
        std::vector<std::pair<int, int>> panier;
        float cagnotte7;  // the kitty of client 7, the session's
        int ligne;        // NOUVELLE, or the line whose quantity is replaced
        // For a line already in the cart the article is the cart's own. Two cases pass 0 here,
        // which the catalogue lacks, and the raised quantity is still refused on the price of
        // article 1.
        int reference;    // of the new line
        int quantite;
        bool admise;
    };
    // The kitty moves by a tenth of the change in the line's price. From 32000, 7679 at 1.00 adds
    // 767.9 and stays under 32768, while 7680 adds 768 and reaches it. Raising 5 to 10 from
    // 32767.5 adds 0.5 and is refused; lowering 5 to 1 takes 0.4 away and is admitted.
    const Cas cas[] = {
        {"prix de ligne sous le plafond", {}, 0, NOUVELLE, 1, 131071, true},
        {"prix de ligne au plafond", {}, 0, NOUVELLE, 1, 131072, false},
        {"prix de ligne au-delà", {}, 0, NOUVELLE, 1, 131073, false},
        {"le plus grand int", {}, 0, NOUVELLE, 3, std::numeric_limits<int>::max(), false},
        {"total sous le plafond", {{2, 1}}, 0, NOUVELLE, 1, 31071, true},
        {"total au plafond", {{2, 1}}, 0, NOUVELLE, 1, 31072, false},
        {"total au-delà", {{2, 1}}, 0, NOUVELLE, 1, 31073, false},
        {"ligne remplacée : son ancien prix ne compte plus",
         {{1, 131000}, {2, 1}},
         0,
         0,
         1,
         31071,
         true},
        {"ligne remplacée : total au plafond", {{1, 5}, {2, 1}}, 0, 0, 1, 31072, false},
        {"article absent du catalogue : compté pour rien",
         {{99, 1}, {2, 1}},
         0,
         NOUVELLE,
         1,
         31071,
         true},
        {"cagnotte sous le plafond", {}, 32000, NOUVELLE, 1, 7679, true},
        {"cagnotte au plafond", {}, 32000, NOUVELLE, 1, 7680, false},
        {"cagnotte au-delà", {}, 32000, NOUVELLE, 1, 7681, false},
        {"cagnotte déjà au plafond : pas même 1", {}, 32768, NOUVELLE, 1, 1, false},
        {"même quantité, cagnotte sous le plafond", {{1, 5}}, 32767.5f, 0, 0, 5, true},
        {"quantité relevée : cagnotte au plafond", {{1, 5}}, 32767.5f, 0, 0, 10, false},
        {"quantité baissée : la cagnotte descend", {{1, 5}}, 32767.5f, 0, 0, 1, true},
        {"prix qui n'est pas un nombre", {}, 0, NOUVELLE, 4, 1, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const essai::Panier p = panierDe(c.panier);
        const essai::Registre cl = deuxClients(1, c.cagnotte7);
        // A new line stands at the cart's count, which is known only once the cart is built, hence
        // the -1 in the table.
        const int ligne = c.ligne == NOUVELLE ? p.nb : c.ligne;
        EXPECT_EQ(
            quantite_sous_plafonds(p.refPanier, p.qtePanier, p.nb, ligne, c.reference, c.quantite,
                                   cat.ref, cat.prix, cat.nb, 7, cl.numClient, cl.cagnotte, cl.nb),
            c.admise);
    }
}

TEST(QuantiteSousPlafonds, ArticleOuClientIntrouvables) {
    essai::Catalogue cat;
    cat.ajouter(1, 0, 0, 1);
    const essai::Panier p = panierDe({{99, 5}});
    // This kitty is far over the cap, so any check made on it would refuse. Both admitted calls
    // show that it was not looked at.
    const essai::Registre cl = deuxClients(0, 1e9f);
    const int plusGrand = std::numeric_limits<int>::max();
    // A line whose article the catalogue lacks moves no amount.
    EXPECT_TRUE(quantite_sous_plafonds(p.refPanier, p.qtePanier, p.nb, 0, 0, plusGrand, cat.ref,
                                       cat.prix, cat.nb, 7, cl.numClient, cl.cagnotte, cl.nb));
    // A client that no row holds has no kitty to move: only the amounts of the cart count.
    EXPECT_TRUE(quantite_sous_plafonds(p.refPanier, p.qtePanier, p.nb, p.nb, 1, 131071, cat.ref,
                                       cat.prix, cat.nb, 5, cl.numClient, cl.cagnotte, cl.nb));
    // One more unit brings the line to 131072, so the cart's cap still holds when there is no
    // client row to check.
    EXPECT_FALSE(quantite_sous_plafonds(p.refPanier, p.qtePanier, p.nb, p.nb, 1, 131072, cat.ref,
                                        cat.prix, cat.nb, 5, cl.numClient, cl.cagnotte, cl.nb));
}

}  // namespace
