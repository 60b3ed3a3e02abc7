// The one retried transaction's two policies: which outcome is run again, for how many tries or
// how long, and the pauses between tries.
#include "app/core_logic/magasin/serveur/transaction_serveur.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using std::chrono::steady_clock;

// Checks the retry rules as pure decisions, with no server: hand-built answers, try numbers and
// start times go in, and a yes or no, or a pause bound, comes out. The session policy is limited
// by elapsed time, the boutique-init one by the number of tries, and the third never retries. Both
// retrying policies accept a serialization failure, but a lost connection rules a retry out
// whatever the code.
ReponseServeur refusee(const std::string& code, bool perdue = false) {
    ReponseServeur r;
    r.fait = false;
    r.code = code;
    r.connexionPerdue = perdue;
    return r;
}

TEST(TransactionServeur, CeQuiEstRejoue) {
    const auto maintenant = steady_clock::now();
    // Old enough to be past the sessions' time budget, while boutique-init must still retry from
    // the same start.
    const auto ilYaLongtemps = maintenant - std::chrono::seconds(6);
    const struct {
        const char* nom;
        const PolitiqueDeRejeu& politique;
        ReponseServeur reponse;
        // Counts from 1 and includes the try that just failed, so ESSAIS_TRANSACTION means none is
        // left; try 40 is still retried for sessions, whose start is recent.
        int essai;
        steady_clock::time_point debut;
        bool rejouee;
    } cas[] = {
        {"sessions : faite", REJEU_DES_SESSIONS, ReponseServeur{}, 1, maintenant, false},
        {"sessions : sérialisation", REJEU_DES_SESSIONS, refusee("40001"), 1, maintenant, true},
        {"sessions : interblocage", REJEU_DES_SESSIONS, refusee("40P01"), 40, maintenant, true},
        {"sessions : le budget passé", REJEU_DES_SESSIONS, refusee("40001"), 2, ilYaLongtemps,
         false},
        {"sessions : un doublon n'est pas rejoué", REJEU_DES_SESSIONS, refusee("23505"), 1,
         maintenant, false},
        {"sessions : un droit refusé", REJEU_DES_SESSIONS, refusee("42501"), 1, maintenant, false},
        {"sessions : connexion perdue", REJEU_DES_SESSIONS, refusee("40001", true), 1, maintenant,
         false},
        {"boutique-init : sérialisation", REJEU_DE_BOUTIQUE_INIT, refusee("40001"), 1,
         ilYaLongtemps, true},
        {"boutique-init : doublon", REJEU_DE_BOUTIQUE_INIT, refusee("23505"), 4, maintenant, true},
        {"boutique-init : les essais épuisés", REJEU_DE_BOUTIQUE_INIT, refusee("40001"),
         ESSAIS_TRANSACTION, maintenant, false},
        {"boutique-init : connexion perdue", REJEU_DE_BOUTIQUE_INIT, refusee("23505", true), 1,
         maintenant, false},
        {"boutique-init : une autre erreur", REJEU_DE_BOUTIQUE_INIT, refusee("22P02"), 1,
         maintenant, false},
        {"un seul essai : sérialisation", SANS_REJEU, refusee("40001"), 1, maintenant, false},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(aRejouerSelon(c.politique, c.reponse, c.essai, c.debut), c.rejouee) << c.nom;
    }
}

TEST(TransactionServeur, PausesEntreLesEssais) {
    // The bound doubles with each try, 1, 2, then 8 times the minimum at try 4, until the maximum
    // caps it. Try 100 also checks that the doubling does not overflow on the way to the cap.
    EXPECT_EQ(bornePause(REJEU_DES_SESSIONS, 1), PAUSE_REJOUER_MIN);
    EXPECT_EQ(bornePause(REJEU_DES_SESSIONS, 2), 2 * PAUSE_REJOUER_MIN);
    EXPECT_EQ(bornePause(REJEU_DES_SESSIONS, 4), 8 * PAUSE_REJOUER_MIN);
    EXPECT_EQ(bornePause(REJEU_DES_SESSIONS, 100), PAUSE_REJOUER_MAX);
    for (int essai = 1; essai <= ESSAIS_TRANSACTION; ++essai) {
        EXPECT_EQ(bornePause(REJEU_DE_BOUTIQUE_INIT, essai).count(), 0) << essai;
    }
}

}  // namespace
