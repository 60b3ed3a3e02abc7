// The cart beneath the client screens: the warning text, the kitty credit and the line removal.
#include "app/core_logic/panier.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string contenu(const TexteAvertissement& t) {
    return t.octets.data();
}

TEST(AjouterAvertissement, GardeLesPremiersMessagesEntiersDansLesDeuxCentsOctets) {
    struct Cas {
        const char* nom;
        std::size_t deja;                   // bytes already in the text
        std::vector<std::string> messages;  // appended in this order
        std::size_t gardes;                 // how many of them the text holds
    };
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
        std::memset(t.octets.data(), 'd', c.deja);
        std::string attendu(c.deja, 'd');
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            ajouter_avertissement(t, "%s", c.messages[i].c_str());
            if (i < c.gardes) {
                attendu += c.messages[i];
            }
        }
        EXPECT_EQ(contenu(t), attendu);
        EXPECT_EQ(t.octets.back(), '\0');
    }
}

TEST(AjouterAvertissement, QuatreMessagesDeBudgetCourtsTiennentPasLeCinquieme) {
    TexteAvertissement t;
    std::string attendu;
    for (int i = 1; i <= 5; ++i) {
        ajouter_avertissement(t, "Dépassement du budget autorisé de %.2f euros.\n",
                              static_cast<double>(i));
        if (i <= 4) {
            attendu += "Dépassement du budget autorisé de " + std::to_string(i) + ".00 euros.\n";
        }
    }
    EXPECT_EQ(contenu(t), attendu);
    EXPECT_EQ(attendu.size(), 192u);
}

struct Clients {
    ColonneInt numClient{};
    ColonneFloat cagnotte{};
    int nbClients = 0;
};

Clients deuxClients(float cagnotte3, float cagnotte7) {
    Clients c;
    c.numClient[0] = 3;
    c.cagnotte[0] = cagnotte3;
    c.numClient[1] = 7;
    c.cagnotte[1] = cagnotte7;
    c.nbClients = 2;
    return c;
}

TEST(CrediterCagnotte, CalculeEnDoubleEtRangeEnFloat) {
    Clients c = deuxClients(5, 0.3f);
    const float montant = 19.99f * 3;
    crediter_cagnotte(7, c.numClient, c.cagnotte, c.nbClients, montant);
    // In single precision alone, 0.3 + 0.1 x 59.97 would give 6.29700041.
    EXPECT_EQ(c.cagnotte[1], 6.29699993f);
    EXPECT_NE(c.cagnotte[1], 0.3f + 0.1f * montant);
    EXPECT_EQ(c.cagnotte[0], 5.0f);
}

TEST(CrediterCagnotte, RepriseEtClientAbsent) {
    Clients c = deuxClients(1.1f, 0);
    crediter_cagnotte(3, c.numClient, c.cagnotte, c.nbClients, -11.1f);
    EXPECT_EQ(c.cagnotte[0], -0.0100000147f);  // not -0.00999999046, the float-only result

    Clients d = deuxClients(1, 2);
    crediter_cagnotte(9, d.numClient, d.cagnotte, d.nbClients, 100);
    crediter_cagnotte(7, d.numClient, d.cagnotte, 1, 100);  // client 7 is beyond the count
    EXPECT_EQ(d.cagnotte[0], 1.0f);
    EXPECT_EQ(d.cagnotte[1], 2.0f);
}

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
        Clients k = deuxClients(std::numeric_limits<float>::max(), 2.5f);
        crediter_cagnotte(3, k.numClient, k.cagnotte, k.nbClients, c.montant);
        crediter_cagnotte(3, k.numClient, k.cagnotte, k.nbClients, c.montant);
        EXPECT_EQ(k.cagnotte[0], std::numeric_limits<float>::max()) << c.nom;
        EXPECT_EQ(k.cagnotte[1], 2.5f) << c.nom;
    }
    Clients k = deuxClients(0, 0);
    crediter_cagnotte(3, k.numClient, k.cagnotte, k.nbClients, infini);
    crediter_cagnotte(3, k.numClient, k.cagnotte, k.nbClients, -infini);
    EXPECT_EQ(k.cagnotte[0], 0.0f) << "added then taken back: the kitty never moved";
}

struct Panier {
    ColonneInt refPanier{};
    ColonneInt qtePanier{};
    int nbPanier = 0;
};

Panier panierDe(const std::vector<std::pair<int, int>>& lignes) {
    Panier p;
    for (const auto& [reference, quantite] : lignes) {
        p.refPanier[static_cast<std::size_t>(p.nbPanier)] = reference;
        p.qtePanier[static_cast<std::size_t>(p.nbPanier)] = quantite;
        ++p.nbPanier;
    }
    return p;
}

std::vector<std::pair<int, int>> lignesDe(const Panier& p) {
    std::vector<std::pair<int, int>> l;
    for (std::size_t i = 0; i < static_cast<std::size_t>(p.nbPanier); ++i) {
        l.emplace_back(p.refPanier[i], p.qtePanier[i]);
    }
    return l;
}

TEST(SupprimerArticle, RetireLaPremiereLigneEtReprendSonCredit) {
    // Catalogue: 12 at 2.50, 30 at 3.99, 40 at 1.00 (article 99 is in no catalogue).
    ColonneInt ref{};
    ColonneFloat prix{};
    ref[0] = 12, prix[0] = 2.5f;
    ref[1] = 30, prix[1] = 3.99f;
    ref[2] = 40, prix[2] = 1;
    struct Cas {
        const char* nom;
        std::vector<std::pair<int, int>> avant;
        int reference;
        int client;  // whose kitty is moved
        std::vector<std::pair<int, int>> apres;
        float cagnotteApres;  // client 7 started at 10
    };
    const Cas cas[] = {
        {"ligne du milieu, ordre gardé",
         {{12, 1}, {30, 2}, {40, 3}},
         30,
         7,
         {{12, 1}, {40, 3}},
         static_cast<float>(10.0 - 0.1 * static_cast<double>(3.99f * 2))},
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
        Panier p = panierDe(c.avant);
        Clients cl = deuxClients(1, 10);
        supprimer_article(p.refPanier, p.qtePanier, p.nbPanier, c.reference, c.client, cl.numClient,
                          cl.cagnotte, cl.nbClients, ref, prix, 3);
        EXPECT_EQ(lignesDe(p), c.apres);
        EXPECT_EQ(cl.cagnotte[1], c.cagnotteApres);
        EXPECT_EQ(cl.cagnotte[0], 1.0f);
    }
}

TEST(SupprimerArticle, CentiemeLigneDUnPanierPlein) {
    ColonneInt ref{};
    ColonneFloat prix{};
    ref[0] = 1, prix[0] = 10;
    Panier p;
    for (int i = 0; i < TAILLE_MAX; ++i) {
        p.refPanier[static_cast<std::size_t>(i)] = i == TAILLE_MAX - 1 ? 1 : 2;
        p.qtePanier[static_cast<std::size_t>(i)] = 1;
    }
    p.nbPanier = TAILLE_MAX;
    Clients cl = deuxClients(0, 10);
    supprimer_article(p.refPanier, p.qtePanier, p.nbPanier, 1, 7, cl.numClient, cl.cagnotte,
                      cl.nbClients, ref, prix, 1);
    EXPECT_EQ(p.nbPanier, TAILLE_MAX - 1);
    EXPECT_EQ(cl.cagnotte[1], 9.0f);
}

}  // namespace
