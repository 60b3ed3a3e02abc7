// The float columns of the schema's version 2 on a real server: the server's check takes every
// text that this program writes and refuses every text that its reader refuses, so that no role
// of the shop, a till's included, can write a row that would close the shop to every session.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "e2e/commun.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"

namespace {

using base_essai::sql;
using base_essai::valeur;

const sur_serveur::Magasin MAGASIN{{{101, 1.5, 2, 10}}, {{1, 50, 0}, {2, 20, 0}}};

// What the program's reader does with a text.
enum class Lecteur {
    Lit,
    Refuse,
    // Read by this machine's strtof, refused by another's: the check refuses it (see reel_lisible).
    SelonLaMachine,
};

struct Texte {
    const char* nom;
    std::string texte;
    Lecteur lecteur;
    bool accepte;  // by the server's check of a float column
};

// The kitty of client 1 set to `texte` by the owner: the server's check says whether it takes it.
ReponseServeur ecrireCagnotte1(PGconn* c, const std::string& texte) {
    const ResultatServeur r =
        executer(c, "UPDATE boutique.clients SET cagnotte = $1 WHERE numero = 1", {texte.c_str()});
    return reponseDe(c, r.get());
}

// An array literal of PostgreSQL holding `textes`, each one quoted (none holds a quote).
std::string tableau(const std::vector<std::string>& textes) {
    std::string t = "{";
    for (const std::string& texte : textes) {
        t += (t.size() > 1 ? ",\"" : "\"") + texte + "\"";
    }
    return t + "}";
}

// A number of `longueur` bytes that the reader takes as 1 when its window holds it whole.
std::string long1(std::size_t longueur, const char* signe = "") {
    const std::string debut = std::string(signe) + "1.";
    return debut + std::string(longueur - debut.size(), '0');
}

// The same texts to the program's reader and to the server's check of a float column: what the
// reader reads, the check takes (save a few that only some machines' strtof reads); what the
// reader refuses, the check refuses. Each refusal is the check's (23514), and leaves the row.
TEST(ReelsServeur, LeControleRefuseCeQueLeLecteurRefuse) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const sur_serveur::BoutiqueSurServeur boutique(dossier, "lecteur", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    PGconn* c = boutique.connexion.get();
    const std::string exact2m149 =
        "1.40129846432481707092372958328991613128026194187651577175706828388979108268586060148663"
        "818836212158203125e-45";
    const Texte textes[] = {
        {"deux décimales", "12.50", Lecteur::Lit, true},
        {"négatif", "-7.25", Lecteur::Lit, true},
        {"zéro négatif", "-0", Lecteur::Lit, true},
        {"signe plus", "+3", Lecteur::Lit, true},
        {"blancs devant", " \t\n\v\f\r1.5", Lecteur::Lit, true},
        {"blanc derrière", "1.5 ", Lecteur::Refuse, false},
        {"blanc au milieu", "1 5", Lecteur::Refuse, false},
        {"vide", "", Lecteur::Refuse, false},
        {"blancs seuls", " \t", Lecteur::Refuse, false},
        {"pas un nombre", "pas un nombre", Lecteur::Refuse, false},
        {"NaN", "NaN", Lecteur::Refuse, false},
        {"nan signé", "-nan", Lecteur::Refuse, false},
        {"nan(…)", "nan(0x1)", Lecteur::Refuse, false},
        {"inf", "inf", Lecteur::Refuse, false},
        {"-Infinity", "-Infinity", Lecteur::Refuse, false},
        {"1e99", "1e99", Lecteur::Refuse, false},
        {"exposant", "1.5e3", Lecteur::Lit, true},
        {"exposant négatif", "25E-2", Lecteur::Lit, true},
        {"zéros de tête de l'exposant", "1e0000000000000000000000000005", Lecteur::Lit, true},
        {"rien avant le point", ".5", Lecteur::Lit, true},
        {"rien après le point", "1.", Lecteur::Lit, true},
        {"un point seul", ".", Lecteur::Refuse, false},
        {"exposant sans chiffre", "1e", Lecteur::Refuse, false},
        {"exposant signé sans chiffre", "1e+", Lecteur::Refuse, false},
        {"exposant non entier", "1e5.5", Lecteur::Refuse, false},
        {"deux points", "1.5.2", Lecteur::Refuse, false},
        {"deux signes", "--1", Lecteur::Refuse, false},
        {"virgule", "1,5", Lecteur::Refuse, false},
        {"chiffre pleine chasse", "\xef\xbc\x91", Lecteur::Refuse, false},
        {"espace insécable devant",
         "\xc2\xa0"
         "1",
         Lecteur::Refuse, false},
        {"hexadécimal", "0x1.8p3", Lecteur::Lit, true},
        {"hexadécimal sans exposant", "-0X1F", Lecteur::Lit, true},
        {"hexadécimal où e est un chiffre", "0x1e3", Lecteur::Lit, true},
        {"hexadécimal sans chiffre", "0x", Lecteur::Refuse, false},
        {"hexadécimal, exposant sans chiffre", "0x1p", Lecteur::Refuse, false},
        {"exposant binaire d'un décimal", "1p3", Lecteur::Refuse, false},
        {"le plus grand, en deux décimales", "340282346638528859811704183484516925440.00",
         Lecteur::Lit, true},
        {"le plus grand, court", "3.4028235e+38", Lecteur::Lit, true},
        {"arrondi au plus grand", "-340282356779733661637539395458142568447.99", Lecteur::Lit,
         true},
        {"arrondi à l'infini", "340282356779733661637539395458142568448", Lecteur::Refuse, false},
        {"au-delà du plus grand", "1e39", Lecteur::Refuse, false},
        {"le plus grand, hexadécimal", "0x1.fffffep127", Lecteur::Lit, true},
        {"arrondi au plus grand, hexadécimal", "0x1.fffffefp127", Lecteur::Lit, true},
        {"arrondi à l'infini, hexadécimal", "0x1.ffffffp127", Lecteur::Refuse, false},
        {"2^128", "0x1p128", Lecteur::Refuse, false},
        {"le plus petit normal", "1.1754944e-38", Lecteur::Lit, true},
        {"le plus petit normal, hexadécimal", "0x1p-126", Lecteur::Lit, true},
        {"le plus grand sous-normal", "0x1.fffffcp-127", Lecteur::Lit, true},
        {"le plus petit sous-normal", "0x1p-149", Lecteur::Lit, true},
        {"le plus petit sous-normal, en décimal exact", exact2m149, Lecteur::Lit, true},
        {"sous-normal inexact", "1e-45", Lecteur::Refuse, false},
        {"sous-normal inexact, court", "1.4e-45", Lecteur::Refuse, false},
        {"sous-normal inexact, hexadécimal", "0x1.8p-149", Lecteur::Refuse, false},
        {"sous-normal inexact, moins d'un bit", "1e-40", Lecteur::Refuse, false},
        {"sous le plus petit", "0x1p-150", Lecteur::Refuse, false},
        {"zéro, exposant immense", "0e99999999999999999999", Lecteur::Lit, true},
        {"zéro hexadécimal, exposant immense", "-0x0p-99999999999", Lecteur::Lit, true},
        {"exposant immense", "1e99999999999999999999", Lecteur::Refuse, false},
        {"exposant immense négatif", "1e-99999999999999999999", Lecteur::Refuse, false},
        // printf's %.8e of the smallest normal float: just below it, it rounds up to it.
        {"arrondi au plus petit normal", "1.17549435e-38", Lecteur::SelonLaMachine, false},
        {"arrondi au plus petit normal, hexadécimal", "0x1.fffffffp-127", Lecteur::SelonLaMachine,
         false},
        {"sous-normal hexadécimal inexact que strtof lit", "0x2da01f2p-153",
         Lecteur::SelonLaMachine, false},
        {"4094 octets", long1(4094), Lecteur::Lit, true},
        {"4094 octets signés", long1(4094, "-"), Lecteur::Lit, true},
        {"4094 octets après des blancs", std::string(5000, ' ') + long1(4094), Lecteur::Lit, true},
        {"4094 octets de zéros de tête", std::string(4093, '0') + "7", Lecteur::Lit, true},
        {"4095 octets", long1(4095), Lecteur::Refuse, false},
        {"4095 octets signés", long1(4095, "-"), Lecteur::Refuse, false},
    };
    for (const Texte& t : textes) {
        SCOPED_TRACE(t.nom);
        float lu = 0;
        const bool lit = reelDe(t.texte.c_str(), lu);
        if (t.lecteur != Lecteur::SelonLaMachine) {
            EXPECT_EQ(lit, t.lecteur == Lecteur::Lit);
        }
        const ReponseServeur ecrit = ecrireCagnotte1(c, t.texte);
        EXPECT_EQ(ecrit.fait, t.accepte) << ecrit.message;
        EXPECT_TRUE(lit || !ecrit.fait);
        if (!ecrit.fait) {
            EXPECT_EQ(ecrit.code, "23514") << ecrit.message;
        }
        if (ecrit.fait) {
            InstantaneServeur relu;
            const ReponseServeur r = lireTables(c, relu);
            ASSERT_TRUE(r.fait) << r.message;
            EXPECT_EQ(std::memcmp(&relu.cagnotte[0], &lu, sizeof lu), 0);
        }
    }
}

// Every text that this program writes of a float (texteDuReel: a session's two decimals, the
// shortest form, every digit of a subnormal) reads back as that float and is taken by the check,
// for floats of every magnitude and sign.
TEST(ReelsServeur, CeQueLeProgrammeEcritEstPris) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const sur_serveur::BoutiqueSurServeur boutique(dossier, "ecrits", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    std::vector<float> reels = {0.0f,
                                -0.0f,
                                FLT_MAX,
                                -FLT_MAX,
                                FLT_MIN,
                                std::numeric_limits<float>::denorm_min(),
                                -std::numeric_limits<float>::denorm_min(),
                                std::nextafter(FLT_MIN, 0.0f)};
    for (int e = -149; e <= 127; ++e) {
        for (const float m : {1.0f, 1.5f, 1.9999999f, -1.25f}) {
            reels.push_back(std::ldexp(m, e));
        }
    }
    for (int centimes = -200000; centimes <= 200000; centimes += 997) {
        reels.push_back(reelCommeEcrit(static_cast<float>(centimes) / 100.0f));
    }
    std::mt19937 hasard(21);
    while (reels.size() < 8000) {
        const auto bits = static_cast<std::uint32_t>(hasard());
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f)) {
            reels.push_back(f);
        }
    }
    std::vector<std::string> textes;
    for (const float f : reels) {
        const std::string texte = texteDuReel(f);
        float lu = 0;
        EXPECT_TRUE(reelDe(texte.c_str(), lu) && std::memcmp(&lu, &f, sizeof f) == 0) << texte;
        textes.push_back(texte);
    }
    EXPECT_EQ(texteDuReel(std::numeric_limits<float>::denorm_min()),
              "1.40129846432481707092372958328991613128026194187651577175706828388979108268586060"
              "148663818836212158203125e-45");
    EXPECT_EQ(texteDuReel(-12.5f), "-12.50");
    const std::string refuses =
        valeur(boutique.connexion.get(), "SELECT coalesce(string_agg(t, ' '), '') FROM unnest('" +
                                             tableau(textes) +
                                             "'::text[]) t WHERE NOT boutique.reel_lisible(t)");
    EXPECT_EQ(refuses, "");
}

// The audit's case: a till's login writes in psql a kitty that no session could read, on
// another client's row. The server refuses each, and the shop stays open: a till serves its
// client and the manager saves, on the rows as they were.
TEST(ReelsServeur, UneCaisseNeFermePasLaBoutique) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const sur_serveur::BoutiqueSurServeur boutique(dossier, "audit", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    const std::string role = "caisse_" + boutique.base;
    sql(boutique.connexion.get(), "CREATE ROLE " + role + " LOGIN IN ROLE " + ROLE_CAISSE);
    const std::string chaineCaisse = base_essai::chaine(dossier, boutique.base, role);
    const ConnexionServeur caisse = base_essai::connecter(chaineCaisse);
    ASSERT_NE(caisse, nullptr);
    for (const char* faux : {"pas un nombre", "NaN", "1e99"}) {
        SCOPED_TRACE(faux);
        const std::string requete =
            std::string("UPDATE boutique.clients SET cagnotte = '") + faux + "' WHERE numero = 2";
        const ResultatServeur r = executer(caisse.get(), requete.c_str());
        const ReponseServeur reponse = reponseDe(caisse.get(), r.get());
        EXPECT_FALSE(reponse.fait);
        EXPECT_EQ(reponse.code, "23514") << reponse.message;
    }
    // Its role may still write a kitty that reads back.
    sql(caisse.get(), "UPDATE boutique.clients SET cagnotte = '20.50' WHERE numero = 2");

    const sur_serveur::Run client = sur_serveur::lancerDans(
        boutique.poste(chaineCaisse), "2\n1\n0\n100\n100\n3\n101\n2\n9\n1\n20\n");
    EXPECT_EQ(client.erreur, "");
    EXPECT_EQ(client.statut, 0);
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second,
              "1 32.00 0\n2 20.50 0\n");
    const sur_serveur::Run responsable =
        sur_serveur::lancerDans(boutique.poste(), "1\npatron\n8\n5\n12\n");
    EXPECT_EQ(responsable.erreur, "");
    EXPECT_EQ(responsable.statut, 0);
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second,
              "1 32.00 0\n2 20.50 0\n5 0.00 0\n");
}

}  // namespace
