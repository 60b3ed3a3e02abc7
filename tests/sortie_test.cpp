// Console output: the order of the two streams, the flush, and texts larger than the buffer.
#include "app/core_logic/sortie.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/console.hpp"

using essai::surConsole;

namespace {

TEST(Sortie, LesDeuxFluxDansLOrdreOuLeProgrammeLesEcrit) {
    const auto ecran = surConsole("", [] {
        ecrire("Invite : ");
        ecrireErreur("Erreur 1\n");
        ecrire("ligne %d\n", 2);
        ecrire("%.2f", 3.14159);
        ecrireErreur("Erreur %s\n", "2");
        ecrire("fin\n");
    });
    EXPECT_EQ(ecran.sortie, "Invite : ligne 2\n3.14fin\n");
    EXPECT_EQ(ecran.erreur, "Erreur 1\nErreur 2\n");
    EXPECT_EQ(ecran.melange, "Invite : Erreur 1\nligne 2\n3.14Erreur 2\nfin\n");
}

TEST(Sortie, TextesPlusLongsQueLeTampon) {
    const std::string grand(100 * 1024, 'g');
    std::string petits;
    for (int i = 0; i < 1000; ++i) {
        petits += "ligne " + std::to_string(i) + " ........................................\n";
    }
    const std::string erreurLongue(5000, 'e');
    const auto ecran = surConsole("", [&] {
        ecrire("debut ");
        ecrire("%s", grand.c_str());
        ecrireErreur("%s", erreurLongue.c_str());
        for (int i = 0; i < 1000; ++i) {
            ecrire("ligne %d ........................................\n", i);
        }
        ecrireErreur("E");
        ecrire("fin");
    });
    EXPECT_EQ(ecran.sortie, "debut " + grand + petits + "fin");
    EXPECT_EQ(ecran.erreur, erreurLongue + "E");
    EXPECT_EQ(ecran.melange, "debut " + grand + erreurLongue + petits + "E" + "fin");
}

// Records what the program writes on one of its descriptors, one entry per write() call: a
// sequenced-packet socket keeps the boundaries of every write.
class Ecoute {
  public:
    explicit Ecoute(int fd) : fd_(fd) {
        int paire[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, paire), 0);
        lecture_ = paire[0];
        ecriture_ = paire[1];
        int taille = 1 << 20;
        ::setsockopt(ecriture_, SOL_SOCKET, SO_SNDBUF, &taille, sizeof taille);
        ::setsockopt(lecture_, SOL_SOCKET, SO_RCVBUF, &taille, sizeof taille);
        sauve_ = ::dup(fd_);
        ::dup2(ecriture_, fd_);
    }
    ~Ecoute() { rendre(); }
    // Puts the descriptor back and returns the writes it received.
    std::vector<std::string> rendre() {
        if (sauve_ >= 0) {
            ::dup2(sauve_, fd_);
            ::close(sauve_);
            ::close(ecriture_);
            sauve_ = -1;
            std::vector<char> bloc(1 << 20);
            for (;;) {
                const ssize_t n = ::recv(lecture_, bloc.data(), bloc.size(), MSG_DONTWAIT);
                if (n <= 0) {
                    break;
                }
                ecrits_.emplace_back(bloc.data(), static_cast<std::size_t>(n));
            }
            ::close(lecture_);
        }
        return ecrits_;
    }

  private:
    int fd_;
    int lecture_ = -1, ecriture_ = -1, sauve_ = -1;
    std::vector<std::string> ecrits_;
};

TEST(Sortie, UneSeuleEcriturePourChaqueVidage) {
    capturerSortie(nullptr, nullptr);
    viderSortie();
    Ecoute sortie(STDOUT_FILENO);
    Ecoute erreur(STDERR_FILENO);
    ecrire("Menu\n");
    ecrire("1 : %s\n", "un");
    ecrire("Vous choisissez: ");
    viderSortie();
    viderSortie();  // nothing left: no empty write
    ecrire("A");
    ecrire("B");
    ecrireErreur("Erreur %d\n", 1);
    const std::string grand(70 * 1024, 'g');
    ecrire("x");
    ecrire("%s", grand.c_str());
    ecrire("y");
    viderSortie();
    const auto ecritsSortie = sortie.rendre();
    const auto ecritsErreur = erreur.rendre();
    EXPECT_EQ(ecritsSortie,
              (std::vector<std::string>{"Menu\n1 : un\nVous choisissez: ", "AB", "x", grand, "y"}));
    EXPECT_EQ(ecritsErreur, (std::vector<std::string>{"Erreur 1\n"}));
}

TEST(Sortie, BeaucoupDePetitsTextesEnPeuDEcritures) {
    capturerSortie(nullptr, nullptr);
    viderSortie();
    Ecoute sortie(STDOUT_FILENO);
    std::string attendu;
    for (int i = 0; i < 1000; ++i) {
        ecrire("%099d\n", i);
        attendu += std::string(96, '0') +
                   (i < 10    ? "00"
                    : i < 100 ? "0"
                              : "") +
                   std::to_string(i) + "\n";
    }
    viderSortie();
    const auto ecrits = sortie.rendre();
    std::string tout;
    for (const auto& e : ecrits) {
        EXPECT_LE(e.size(), 64u * 1024u);
        tout += e;
    }
    EXPECT_EQ(tout, attendu);
    EXPECT_EQ(ecrits.size(), 2u) << "100 000 bytes through a 64 KiB buffer";
}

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

TEST(Sortie, DeuxDecimalesCommePrintf) {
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

TEST(Sortie, MontantNulSansSigne) {
    std::string sortie;
    capturerSortie(&sortie, nullptr);
    ecrire("%.2f|%.2f|%.2f|%.2f\n", -0.0, -0.004, -0.00499, -0.006);
    capturerSortie(nullptr, nullptr);
    EXPECT_EQ(sortie, "0.00|0.00|0.00|-0.01\n");
}

TEST(Sortie, EntiersEtTextesCommePrintf) {
    std::string sortie;
    capturerSortie(&sortie, nullptr);
    ecrire("\t %d\t%s|%d%%%d\n", std::numeric_limits<int>::min(), "é", 0,
           std::numeric_limits<int>::max());
    ecrire("%5d|%-3s|%x\n", 42, "a", 255);  // not one of the common formats: the general way
    capturerSortie(nullptr, nullptr);
    EXPECT_EQ(sortie, "\t -2147483648\té|0%2147483647\n   42|a  |ff\n");
}

}  // namespace
