// The manager's login screen on a scripted console: what it leaves of the typed password.
#include "app/interface/interface_resp.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "support/console.hpp"

using essai::surConsole;
using essai::tracesDejaLues;
using namespace std::string_literals;

namespace {

struct Connexion : ::testing::Test {
    essai::DossierDeTravail dossier;
    void SetUp() override {
        ::mkdir("donnee", 0755);
        // The stored word is "patron" with each letter moved on by the shift 3: p gives s, a gives
        // d, t gives w.
        essai::ecrireFichier(FICHIER_MDP, "sdwurq 3");
    }
};

TEST_F(Connexion, LeMotTapeNeResteDansLeTamponDeLaConsole) {
    struct Cas {
        const char* nom;
        std::string entree;
        int attendu;
    };
    // The s suffix in the last case keeps what follows the zero byte; a plain literal would stop
    // at "patron".
    const Cas cas[] = {
        {"mot juste", "patron\n12\n", 0},
        {"mot faux", "patrom\n12\n", -2},
        {"le mot juste puis un octet nul", "patron\0suite\n12\n"s, -2},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // 99 matches no expected result, so a value never assigned fails the check.
        int resultat = 99;
        const auto ecran = surConsole(c.entree, [&] { resultat = affichageConnexion(); });
        EXPECT_EQ(resultat, c.attendu);
        // The whole word is consumed, even "suite" after the zero byte, but its newline stays for
        // the next read.
        EXPECT_EQ(ecran.resteEntree, "\n12\n");
        EXPECT_EQ(tracesDejaLues(), "");
    }
}

}  // namespace
