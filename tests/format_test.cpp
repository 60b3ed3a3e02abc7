// Formatting: the common conversions exactly as printf writes them, on every stream and in files.
#include "app/core_logic/console/format.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"

namespace {

// The common formats are written without the C library's printf; what they print must be
// exactly what printf prints, ties and signs included, except that an amount that rounds to
// zero never shows a minus sign.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string parPrintf(const char* format, double x) {
    char attendu[512];
    std::snprintf(attendu, sizeof attendu, format, x);
    std::string texte = attendu;
    const std::size_t moinsZero = texte.find("-0.00");
    if (moinsZero != std::string::npos &&
        (moinsZero + 5 == texte.size() ||
         !std::isdigit(static_cast<unsigned char>(texte[moinsZero + 5])))) {
        texte.erase(moinsZero, 1);
    }
    return texte;
}

std::string parEcrire(const char* format, double x) {
    std::string sortie;
    capturerSortie(&sortie, nullptr);
    ecrire(format, x);
    capturerSortie(nullptr, nullptr);
    return sortie;
}
#pragma GCC diagnostic pop

TEST(Format, DeuxDecimalesCommePrintf) {
    const float flottants[] = {0.0f,
                               -0.0f,
                               0.005f,
                               0.015f,
                               0.125f,
                               0.375f,
                               2.675f,
                               1.005f,
                               -0.001f,
                               -0.005f,
                               -2.5f,
                               9.995f,
                               99.995f,
                               12.5f,
                               3.99f,
                               1e10f,
                               16777217.0f,
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min()};
    for (const float f : flottants) {
        const double x = static_cast<double>(f);
        EXPECT_EQ(parEcrire("%.2f", x), parPrintf("%.2f", x)) << f;
    }
    const double doubles[] = {0.125,
                              0.375,
                              0.005,
                              1.005,
                              2.675,
                              -0.125,
                              1e17,
                              9.2e16,
                              1e300,
                              -1e300,
                              std::nan(""),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::infinity()};
    for (const double x : doubles) {
        EXPECT_EQ(parEcrire("[%.2f]", x), parPrintf("[%.2f]", x)) << x;
    }
    std::mt19937 alea(12345);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t b = bits(alea);
        float f = 0;
        std::memcpy(&f, &b, sizeof f);
        const double x = static_cast<double>(f);
        const std::string attendu = parPrintf("%.2f", x);
        ASSERT_EQ(parEcrire("%.2f", x), attendu) << "bits " << b;
    }
    std::uniform_int_distribution<std::uint64_t> bits64;
    std::uniform_real_distribution<double> montants(-1e7, 1e7);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t b = bits64(alea);
        double x = 0;
        std::memcpy(&x, &b, sizeof x);
        ASSERT_EQ(parEcrire("%.2f", x), parPrintf("%.2f", x)) << "bits " << b;
        const double y = montants(alea);
        ASSERT_EQ(parEcrire("%.2f", y), parPrintf("%.2f", y)) << y;
    }
    for (int centimes = -100000; centimes <= 100000; ++centimes) {
        const double x = static_cast<double>(static_cast<float>(centimes) / 100.0f);
        ASSERT_EQ(parEcrire("%.2f", x), parPrintf("%.2f", x)) << centimes;
    }
}

TEST(Format, MontantNulSansSigne) {
    std::string sortie;
    capturerSortie(&sortie, nullptr);
    ecrire("%.2f|%.2f|%.2f|%.2f\n", -0.0, -0.004, -0.00499, -0.006);
    capturerSortie(nullptr, nullptr);
    EXPECT_EQ(sortie, "0.00|0.00|0.00|-0.01\n");
}

TEST(Format, EntiersEtTextesCommePrintf) {
    std::string sortie;
    capturerSortie(&sortie, nullptr);
    ecrire("\t %d\t%s|%d%%%d\n", std::numeric_limits<int>::min(), "é", 0,
           std::numeric_limits<int>::max());
    ecrire("%5d|%-3s|%x\n", 42, "a", 255);  // not one of the common formats: the general way
    capturerSortie(nullptr, nullptr);
    EXPECT_EQ(sortie, "\t -2147483648\té|0%2147483647\n   42|a  |ff\n");
}

// Where a number's digits change in count, and where the short way of writing them ends, as
// printf writes them.
TEST(Format, ChiffresAuxBornesDesLongueursCommePrintf) {
    const int entiers[] = {0,    9,     10,    99,      100,      999,     1000,
                           9999, 10000, 99999, 100000,  999999,   1000000, 1000001,
                           -1,   -9,    -10,   -999999, -1000000, 12345678};
    for (const int n : entiers) {
        char attendu[32];
        std::snprintf(attendu, sizeof attendu, "[%d]", n);
        std::string sortie;
        capturerSortie(&sortie, nullptr);
        ecrire("[%d]", n);
        capturerSortie(nullptr, nullptr);
        EXPECT_EQ(sortie, attendu) << n;
    }
    const double montants[] = {0.01,       0.99,       9.99,     9.995,     10.0,       99.99,
                               100.0,      99999.99,   100000.0, 999999.99, 999999.995, 1000000.0,
                               1000000.01, 12345678.9, -9.99,    -10.0,     -999999.99, -1000000.0};
    for (const double x : montants) {
        EXPECT_EQ(parEcrire("[%.2f]", x), parPrintf("[%.2f]", x)) << x;
        const double f = static_cast<double>(static_cast<float>(x));
        EXPECT_EQ(parEcrire("[%.2f]", f), parPrintf("[%.2f]", f)) << f;
    }
}

// The one formatter serves standard error and the data files too: no stream shows -0.00, and
// a text longer than any first buffer is whole.
TEST(Format, MemeFormatPourErreurEtFichiers) {
    std::string erreur;
    capturerSortie(nullptr, &erreur);
    ecrireErreur("%.2f|%.2f\n", -0.004, 3.999);
    const std::string long_(5000, 'x');
    ecrireErreur("%s %.2f\n", long_.c_str(), -0.001);
    capturerSortie(nullptr, nullptr);
    EXPECT_EQ(erreur, "0.00|4.00\n" + long_ + " 0.00\n");

    Contenu contenu;
    ajouterTexte(contenu, "%d %.2f %d\n", 7, -0.004, 0);
    EXPECT_EQ(std::string(contenu.octets, contenu.taille), "7 0.00 0\n");
    EXPECT_FALSE(contenu.deborde);
}

// A data file is written with the common conversions only: any other one leaves the content
// unwritable rather than formatted some other way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
TEST(Format, ConversionInconnueRendLeContenuInutilisable) {
    Contenu contenu;
    const char* format = "%x\n";
    ajouterTexte(contenu, format, 255);
    EXPECT_TRUE(contenu.deborde);
    ajouterTexte(contenu, "%d\n", 1);
    EXPECT_TRUE(contenu.deborde);
}
#pragma GCC diagnostic pop

// A format given to ecrire as a literal is cut at compile time: its literal runs are copied by
// their length, never looked at again. Each edge of the cut against printf: runs right before
// and after a conversion, conversions side by side (an empty run between them), escaped
// percents, an empty format, a text given as a conversion that holds a percent, and a format
// with more pieces than a Gabarit keeps (cut at every call instead).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <typename... A>
void ecrireCommePrintf(std::string& attendu, Gabarit<std::type_identity_t<A>...> format,
                       A... arguments) {
    char texte[512];
    std::snprintf(texte, sizeof texte, format.texte(), arguments...);
    attendu += texte;
    ecrire(format, arguments...);
}
#pragma GCC diagnostic pop

TEST(Format, LitterauxCoupesALaCompilationCommePrintf) {
    static_assert(Gabarit<int, double>("a %d b %.2f c").courant());
    static_assert(Gabarit<int>("%d").nombre() == 1);
    static_assert(Gabarit<>("").nombre() == 0);
    static_assert(!Gabarit<int>("%5d").courant(), "another conversion: printf's");
    static_assert(!Gabarit<int, int, int, int, int, int, int, int, int, int, int, int, int>(
                       "%d %d %d %d %d %d %d %d %d %d %d %d %d.")
                       .courant(),
                  "more pieces than a Gabarit keeps");
    std::string sortie, attendu;
    capturerSortie(&sortie, nullptr);
    ecrireCommePrintf(attendu, "");
    ecrireCommePrintf(attendu, "sans conversion\n");
    ecrireCommePrintf(attendu, "%d", 7);
    ecrireCommePrintf(attendu, "avant %d", -12);
    ecrireCommePrintf(attendu, "%d après\n", 0);
    ecrireCommePrintf(attendu, "%d%d%s%.2f", 1, 2, "x", 3.5);
    ecrireCommePrintf(attendu, "%%");
    ecrireCommePrintf(attendu, "100%% ; %d%% ; %%%d ; %%%%\n", 5, 6);
    ecrireCommePrintf(attendu, "[%s]", "");
    ecrireCommePrintf(attendu, "[%s] %d\n", "50 %d %%", 8);
    ecrireCommePrintf(attendu, "%.2f%%\t%.2f\n", -0.125, 2.675);
    ecrireCommePrintf(attendu, "%d %d %d %d %d %d %d %d %d %d %d %d %d.", 1, 2, 3, 4, 5, 6, 7, 8, 9,
                      10, 11, 12, 13);
    ecrireCommePrintf(attendu, "%d|%5d|%-3s|\n", 1, 42, "a");
    capturerSortie(nullptr, nullptr);
    EXPECT_EQ(sortie, attendu);
}

// A literal run longer than a piece can say (8191 bytes), and one longer than the output
// buffer itself (64 KiB): in pieces, and whole in the output.
template <std::size_t N>
struct LongTexte {
    char texte[N + 4];
};
template <std::size_t N>
consteval LongTexte<N> longTexte() {
    LongTexte<N> t{};
    for (std::size_t i = 0; i < N; ++i) {
        t.texte[i] = static_cast<char>('a' + i % 26);
    }
    t.texte[N] = '%';
    t.texte[N + 1] = 'd';
    t.texte[N + 2] = '\n';
    t.texte[N + 3] = '\0';
    return t;
}

TEST(Format, LitterauxPlusLongsQuUnMorceauEtQueLeTampon) {
    static constexpr auto MOYEN = longTexte<9000>();
    static constexpr auto GRAND = longTexte<70 * 1024>();
    static_assert(Gabarit<int>(MOYEN.texte).courant());
    static_assert(Gabarit<int>(GRAND.texte).courant());
    std::string sortie;
    capturerSortie(&sortie, nullptr);
    ecrire("debut ");
    ecrire(MOYEN.texte, 1);
    ecrire(GRAND.texte, 2);
    ecrire(MOYEN.texte, 3);
    capturerSortie(nullptr, nullptr);
    const std::string moyen(MOYEN.texte, 9000), grand(GRAND.texte, 70 * 1024);
    EXPECT_EQ(sortie, "debut " + moyen + "1\n" + grand + "2\n" + moyen + "3\n");
}

}  // namespace
