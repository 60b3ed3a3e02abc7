// Console output: the order of the two streams, the flush, and texts larger than the buffer.
#include "app/core_logic/console/sortie.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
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
    // Each error lands exactly between the texts written around it, even where the output before
    // it has no newline: "Invite : " and "3.14" both come out before the error that follows them.
    EXPECT_EQ(ecran.melange, "Invite : Erreur 1\nligne 2\n3.14Erreur 2\nfin\n");
}

TEST(Sortie, TextesPlusLongsQueLeTampon) {
    // 100 KiB passed as a single argument, while petits below builds up a similar volume from 1000
    // short calls, so both ways of exceeding the buffer are exercised.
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
        // Nothing reads the socket until rendre(), so the writes have to fit in its buffers; a
        // full one would block the program in write(), on the same thread that is meant to read
        // later.
        int taille = 1 << 20;
        ::setsockopt(ecriture_, SOL_SOCKET, SO_SNDBUF, &taille, sizeof taille);
        ::setsockopt(lecture_, SOL_SOCKET, SO_RCVBUF, &taille, sizeof taille);
        sauve_ = ::dup(fd_);
        ::dup2(ecriture_, fd_);
    }
    ~Ecoute() { rendre(); }
    // Puts the descriptor back and returns the writes it received.
    std::vector<std::string> rendre() {
        // sauve_ doubles as the "still diverted" flag: the destructor calls rendre() again after
        // an explicit call, and must not restore or close the descriptors twice.
        if (sauve_ >= 0) {
            ::dup2(sauve_, fd_);
            ::close(sauve_);
            ::close(ecriture_);
            sauve_ = -1;
            // A sequenced-packet read drops whatever exceeds the block, so the block is far larger
            // than the longest write expected here (70 KiB).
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
    // Text still pending from earlier must leave before the descriptor is diverted, or it would be
    // counted in the first recorded write.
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
    // 70 KiB exceeds the 64 KiB buffer: the pending "x" goes out first, then the long text in one
    // write of its own, and "y" waits for the flush.
    const std::string grand(70 * 1024, 'g');
    ecrire("x");
    ecrire("%s", grand.c_str());
    ecrire("y");
    viderSortie();
    // Both descriptors are restored before the checks, so that a failure message from the test
    // framework reaches the real output.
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
        // Rebuilds the 99-digit padding by hand: for 7, 96 zeros, then "00", then "7".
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
    // 1000 lines of 100 bytes make 100,000 bytes; one 65,536-byte buffer cannot hold them, two
    // can.
    EXPECT_EQ(ecrits.size(), 2u) << "100 000 bytes through a 64 KiB buffer";
}

}  // namespace
