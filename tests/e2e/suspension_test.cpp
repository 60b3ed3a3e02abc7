// Ctrl-Z at a hidden password prompt: the shell gets a terminal that echoes, and the password
// stays hidden once the program is brought back.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/commun.hpp"
#include "e2e/resp_commun.hpp"
#include "e2e/terminal.hpp"

namespace {

bool echoActif(const e2e::Terminal& t) {
    return (e2e::reglages(t).c_lflag & ECHO) != 0;
}

// Waits until echo is as wanted, for a few seconds at most.
bool attendreEcho(const e2e::Terminal& t, bool voulu) {
    const auto limite = std::chrono::steady_clock::now() + e2e::DELAI_TERMINAL;
    while (std::chrono::steady_clock::now() < limite) {
        if (echoActif(t) == voulu) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(TerminalSuspension, CtrlZAuMotDePasseRendUnTerminalQuiAfficheEtLeMotResteCache) {
    // A shell with job control runs the program, as at a real terminal: a program alone in its
    // session could not be stopped at all (its process group would be orphaned). Once it is
    // stopped, the shell reads a line (the terminal must echo then), then brings it back.
    const std::string script = e2e::dossierTemporaire() + "/travail.sh";
    e2e::ecrireFichier(script,
                       "set -m\n" + e2e::programmeBoutique() + "\nread -r ligne\nfg >/dev/null\n");
    e2e::Terminal t;
    e2e::demarrerAvec(t, {"/bin/bash", "--norc", "--noprofile", script}, resp::boutique("", ""));
    ASSERT_GT(t.pid, 0);
    ASSERT_TRUE(e2e::attendre(t, e2e::INVITE_INTERFACE));
    e2e::taper(t, "1\r");
    ASSERT_TRUE(e2e::attendre(t, resp::INVITE_MDP));
    ASSERT_TRUE(attendreEcho(t, false));

    e2e::taper(t, e2e::touche(t, VSUSP));
    EXPECT_TRUE(attendreEcho(t, true)) << "stopped with echo off";
    e2e::taper(t, "\r");
    EXPECT_TRUE(attendreEcho(t, false)) << "echo not turned off again after the program resumed";
    e2e::taper(t, resp::MDP + "\r");
    ASSERT_TRUE(e2e::attendre(t, "bienvenue patron"));
    ASSERT_TRUE(e2e::attendre(t, e2e::INVITE_MENU));
    e2e::taper(t, "12\r");
    const e2e::FinTerminal fin = e2e::terminer(t);
    EXPECT_EQ(fin.statut, 0);
    EXPECT_EQ(fin.ecran.find(resp::MDP + "\r"), std::string::npos) << fin.ecran;
    EXPECT_TRUE(e2e::memesReglages(fin.avant, fin.apres)) << e2e::decrire(fin.apres);
}

}  // namespace
