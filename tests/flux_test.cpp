// Bytes in blocks: the four conversions over texts that cross blocks, overflow or are not numbers.
#include "app/core_logic/console/flux.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace {

TEST(Conversions, MotLuEnEntierSansDepasserLeTampon) {
    Flux flux;
    const std::string long_mot(10000, 'a');
    const std::string texte = "  court " + long_mot + " fin";
    ouvrirFlux(flux, texte);
    char mot[6];
    std::size_t longueur = 0;
    ASSERT_EQ(convertirMot(flux, mot, sizeof mot, longueur), Conversion::Reussie);
    EXPECT_STREQ(mot, "court");
    EXPECT_EQ(longueur, 5u);
    ASSERT_EQ(convertirMot(flux, mot, sizeof mot, longueur), Conversion::Reussie);
    EXPECT_STREQ(mot, "aaaaa");
    EXPECT_EQ(longueur, 10000u);
    ASSERT_EQ(convertirMot(flux, mot, sizeof mot, longueur), Conversion::Reussie);
    EXPECT_STREQ(mot, "fin");
    EXPECT_EQ(convertirMot(flux, mot, sizeof mot, longueur), Conversion::Fin);
}

TEST(Conversions, NombreAChevalSurDeuxBlocs) {
    // A number that starts at the very end of one block must be read whole.
    const std::string texte = std::string(TAILLE_BLOC - 2, ' ') + "123456 -7.25e1";
    Flux flux;
    ouvrirFlux(flux, texte);
    int entier = 0;
    double reel = 0;
    ASSERT_EQ(convertirEntier(flux, entier), Conversion::Reussie);
    EXPECT_EQ(entier, 123456);
    ASSERT_EQ(convertirDouble(flux, reel), Conversion::Reussie);
    EXPECT_EQ(reel, -72.5);
    EXPECT_EQ(convertirEntier(flux, entier), Conversion::Fin);
}

TEST(Conversions, NombreDePlusDUnBlocRefuse) {
    const std::string texte = std::string(2 * TAILLE_BLOC, '1');
    Flux flux;
    ouvrirFlux(flux, texte);
    double reel = 0;
    EXPECT_EQ(convertirDouble(flux, reel), Conversion::Echouee);
}

// Every spelling of a non-finite number, in every case and with every sign, is refused by both
// real conversions, and the input is left where it was so that the refusal drops it whole.
TEST(Conversions, NonFinisRefusesPourFloatEtDouble) {
    const char* textes[] = {"nan",       "NaN",       "NAN",      "-nan", "+nan",     "nan(123)",
                            "inf",       "Inf",       "-inf",     "+INF", "infinity", "Infinity",
                            "-INFINITY", "+infinity", "infinite", "nano"};
    for (const char* texte : textes) {
        const std::string ligne = std::string(texte) + " 7";
        Flux flux;
        ouvrirFlux(flux, ligne);
        float reel = 1;
        EXPECT_EQ(convertirReel(flux, reel), Conversion::Echouee) << texte;
        EXPECT_EQ(reel, 1.0f) << texte;
        double double_ = 1;
        EXPECT_EQ(convertirDouble(flux, double_), Conversion::Echouee) << texte;
        EXPECT_EQ(double_, 1.0) << texte;
        char mot[16];
        std::size_t longueur = 0;
        ASSERT_EQ(convertirMot(flux, mot, sizeof mot, longueur), Conversion::Reussie);
        EXPECT_STREQ(mot, texte) << "the refused text must still be in the input";
    }
}

// A number that does not fit its type fails without taking anything from the input.
TEST(Conversions, NombreHorsLimitesLaisseLEntree) {
    struct Cas {
        const char* nom;
        const char* texte;
        Conversion (*convertir)(Flux&);
    };
    const Cas cas[] = {
        {"int 4294967298", "4294967298",
         [](Flux& f) {
             int v = 0;
             return convertirEntier(f, v);
         }},
        {"int -2147483649", "-2147483649",
         [](Flux& f) {
             int v = 0;
             return convertirEntier(f, v);
         }},
        {"float 1e39", "1e39",
         [](Flux& f) {
             float v = 0;
             return convertirReel(f, v);
         }},
        {"float 1e-50", "1e-50",
         [](Flux& f) {
             float v = 0;
             return convertirReel(f, v);
         }},
        {"double 1e309", "1e309",
         [](Flux& f) {
             double v = 0;
             return convertirDouble(f, v);
         }},
        {"double 1e-400", "1e-400",
         [](Flux& f) {
             double v = 0;
             return convertirDouble(f, v);
         }},
    };
    for (const auto& c : cas) {
        const std::string texte = std::string("  ") + c.texte + "\n";
        Flux flux;
        ouvrirFlux(flux, texte);
        EXPECT_EQ(c.convertir(flux), Conversion::Echouee) << c.nom;
        char mot[16];
        std::size_t longueur = 0;
        ASSERT_EQ(convertirMot(flux, mot, sizeof mot, longueur), Conversion::Reussie) << c.nom;
        EXPECT_STREQ(mot, c.texte) << c.nom;
    }
}

// The short numbers that answers usually are, read in place, and the others, read by the C
// library: the same value and the same bytes taken as strtol and strtof give, on both sides of
// every limit of the short form.
TEST(Conversions, NombresCourtsCommeStrtolEtStrtof) {
    const char* textes[] = {
        "0",        "7",        "-0",         "+5",         "-",        "+",    "1234567",
        "12345678", "-1234567", "0001234567", "2.50",       "10.49",    "5.",   "-0.0",
        ".5",       "-.5",      "0.1234567",  "0.12345678", "1.2.3",    "1.5x", "12abc",
        "1e3",      "9999999.", "16777217",   "2147483647", "999999.9", "0x1A", "3..4"};
    for (const char* texte : textes) {
        for (const char* fin : {" suite", "\n", ""}) {
            const std::string ligne = std::string(texte) + fin;
            char* bout = nullptr;
            const long entierAttendu = std::strtol(texte, &bout, 10);
            const auto prisEntier = static_cast<std::size_t>(bout - texte);
            Flux flux;
            ouvrirFlux(flux, ligne);
            int entier = -99;
            const Conversion c = convertirEntier(flux, entier);
            ASSERT_EQ(c == Conversion::Reussie, prisEntier > 0) << ligne;
            if (prisEntier > 0) {
                EXPECT_EQ(entier, entierAttendu) << ligne;
                EXPECT_EQ(flux.debut, prisEntier) << ligne;
            }
            const float reelAttendu = std::strtof(texte, &bout);
            const auto prisReel = static_cast<std::size_t>(bout - texte);
            ouvrirFlux(flux, ligne);
            float reel = -99;
            ASSERT_EQ(convertirReel(flux, reel) == Conversion::Reussie, prisReel > 0) << ligne;
            if (prisReel > 0) {
                EXPECT_EQ(std::signbit(reel), std::signbit(reelAttendu)) << ligne;
                EXPECT_EQ(reel, reelAttendu) << ligne;
                EXPECT_EQ(flux.debut, prisReel) << ligne;
            }
        }
    }
    // Every short float is the one strtof rounds to.
    std::mt19937 alea(2024);
    std::uniform_int_distribution<int> chiffres(1, 7);
    std::uniform_int_distribution<int> chiffre(0, 9);
    for (int i = 0; i < 100000; ++i) {
        const int n = chiffres(alea);
        std::string texte;
        for (int j = 0; j < n; ++j) {
            texte += static_cast<char>('0' + chiffre(alea));
        }
        texte.insert(static_cast<std::size_t>(std::uniform_int_distribution<int>(1, n)(alea)), ".");
        const float attendu = std::strtof(texte.c_str(), nullptr);
        const std::string ligne = texte + "\n";
        Flux flux;
        ouvrirFlux(flux, ligne);
        float reel = 0;
        ASSERT_EQ(convertirReel(flux, reel), Conversion::Reussie) << texte;
        ASSERT_EQ(reel, attendu) << texte;
    }
}

}  // namespace
