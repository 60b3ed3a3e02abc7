// What a person sees on a terminal: hidden passwords, prompts before reads, settings restored.
#include "e2e/terminal.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <string>
#include <vector>

#include "e2e/client_commun.hpp"
#include "e2e/commun.hpp"
#include "e2e/init_commun.hpp"
#include "e2e/resp_commun.hpp"

namespace {

/// One exchange: what the program shows before it reads, then what the person types.
struct Pas {
    std::string ecran;    // the program's text up to its next read, as it writes it
    std::string touches;  // typed once `ecran` shows; "\r" is Enter; empty at the end of a run
    bool cache = false;   // a password read: echo must be off, nothing typed may show
    int signal = 0;       // sent to the program instead of typing, once `ecran` shows
};

/// A key that the terminal acts on instead of passing it as text (Ctrl-D, Ctrl-C).
Pas touche(const std::string& ecran, const e2e::Terminal& t, int indice, bool cache = false) {
    return {ecran, e2e::touche(t, indice), cache};
}

// What the terminal shows of the typed keys: nothing for a hidden read or a special key, and
// Enter as the end of the line.
std::string echo(const Pas& pas, const e2e::Terminal& t) {
    if (pas.cache || pas.touches == e2e::touche(t, VEOF) || pas.touches == e2e::touche(t, VINTR) ||
        pas.touches == e2e::touche(t, VQUIT)) {
        return "";
    }
    std::string montre;
    for (const char c : pas.touches) {
        montre += c == '\r' ? std::string("\r\n") : std::string(1, c);
    }
    return montre;
}

// Plays `pas` on the started terminal — each text awaited before its keys are typed, so that a
// prompt shown only after its read would stop the test at that prompt — then checks the
// whole screen, the status, the files and that the settings are back as they were.
void jouer(e2e::Terminal& t, const std::vector<Pas>& pas, int statut,
           const e2e::Donnees& fichiers) {
    std::string ecran;
    for (std::size_t i = 0; i < pas.size(); ++i) {
        SCOPED_TRACE("étape " + std::to_string(i));
        const std::string montre = e2e::commeAffiche(pas[i].ecran);
        ASSERT_TRUE(e2e::attendre(t, montre));
        ecran += montre;
        if (pas[i].touches.empty() && pas[i].signal == 0) {
            continue;
        }
        const termios maintenant = e2e::reglages(t);
        if (pas[i].cache) {
            EXPECT_EQ(maintenant.c_lflag & ECHO, 0u) << "écho actif à une lecture cachée";
        } else {
            EXPECT_TRUE(e2e::memesReglages(maintenant, t.avant)) << e2e::decrire(maintenant);
        }
        if (pas[i].signal != 0) {
            ::kill(t.pid, pas[i].signal);
        } else {
            e2e::taper(t, pas[i].touches);
            ecran += echo(pas[i], t);
        }
    }
    const e2e::FinTerminal fin = e2e::terminer(t);
    EXPECT_EQ(fin.ecran, ecran);
    EXPECT_EQ(fin.statut, statut);
    EXPECT_EQ(fin.fichiers, fichiers);
    EXPECT_TRUE(e2e::memesReglages(fin.avant, fin.apres))
        << "avant : " << e2e::decrire(fin.avant) << "\naprès : " << e2e::decrire(fin.apres);
}

// ---------------------------------------------------------------------------------------------
// boutique-init

const std::string OCTET_NUL =
    "Le mot de passe ne peut pas contenir de caractère nul (Ctrl-@). Recommencez.\n";

TEST(TerminalInit, MotDePasseJamaisAfficheEtEchoRetabli) {
    const std::string secret = "Sesame42";
    e2e::Terminal t;
    e2e::demarrer(t, init::programme(), {}, true);
    ASSERT_GT(t.pid, 0);
    const std::vector<Pas> pas = {
        {init::DEBUT + init::INVITE_MDP, secret + "trop-long-de-loin\r", true},
        // The newline Enter did not show, then the refusal on standard error.
        {"\n" + init::TROP_LONG + init::INVITE_MDP, secret + "\r", true},
        {"\n" + init::INVITE_RETAPER, secret + "\r", true},
        {"\n" + init::QUESTION_DECALAGE, "3\r"},
        {init::DOSSIER_CREE + init::ARTICLES_CREE + init::CLIENTS_CREE + init::ENREGISTRE, ""},
    };
    jouer(t, pas, 0, {{"articles.txt", ""}, {"client.txt", ""}, {"mdp.txt", "Vhvdph42 3"}});
    EXPECT_EQ(t.ecran.find("Sesame"), std::string::npos);
}

TEST(TerminalInit, FinDeSaisieEtCtrlCAuMotDePasse) {
    struct Cas {
        const char* nom;
        int touche;
        std::string fin;  // the screen after the key
        int statut;
    };
    const Cas cas[] = {
        {"Ctrl-D", VEOF, "\n" + init::FIN_DE_SAISIE, 1},
        {"Ctrl-C", VINTR, "", 128 + SIGINT},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        e2e::Terminal t;
        e2e::demarrer(t, init::programme(), {}, true);
        ASSERT_GT(t.pid, 0);
        jouer(t, {touche(init::DEBUT + init::INVITE_MDP, t, c.touche, true), {c.fin, ""}}, c.statut,
              {});
    }
}

// A word holding a zero byte (Ctrl-@) could not be compared whole at the login: it is refused.
TEST(TerminalInit, MotAvecOctetNulRefuse) {
    const std::string secret = "Sesame42";
    e2e::Terminal t;
    e2e::demarrer(t, init::programme(), {}, true);
    ASSERT_GT(t.pid, 0);
    const std::vector<Pas> pas = {
        {init::DEBUT + init::INVITE_MDP, std::string("Ses\0ame42\r", 10), true},
        {"\n" + OCTET_NUL + init::INVITE_MDP, secret + "\r", true},
        {"\n" + init::INVITE_RETAPER, secret + "\r", true},
        {"\n" + init::QUESTION_DECALAGE, "3\r"},
        {init::DOSSIER_CREE + init::ARTICLES_CREE + init::CLIENTS_CREE + init::ENREGISTRE, ""},
    };
    jouer(t, pas, 0, {{"articles.txt", ""}, {"client.txt", ""}, {"mdp.txt", "Vhvdph42 3"}});
}

// Until the shift is known the tool must keep the first typing; that one copy is all the
// memory holds of it: not the second typing, not the console's buffer.
TEST(TerminalInit, UneSeuleCopieDuMotDePasseEnAttendantLeDecalage) {
    const std::string secret = "Sesame42";
    e2e::Terminal t;
    e2e::demarrer(t, init::programme(), {}, true);
    ASSERT_GT(t.pid, 0);
    ASSERT_TRUE(e2e::attendre(t, e2e::commeAffiche(init::DEBUT + init::INVITE_MDP)));
    e2e::taper(t, secret + "\r");
    ASSERT_TRUE(e2e::attendre(t, e2e::commeAffiche("\n" + init::INVITE_RETAPER)));
    e2e::taper(t, secret + "\r");
    ASSERT_TRUE(e2e::attendre(t, e2e::commeAffiche("\n" + init::QUESTION_DECALAGE)));
    const auto copies = e2e::trouverEnMemoire(t, secret);
    EXPECT_EQ(copies.size(), 1u) << testing::PrintToString(copies);
    e2e::taper(t, "3\r");
    const e2e::FinTerminal fin = e2e::terminer(t);
    EXPECT_EQ(fin.statut, 0);
    EXPECT_EQ(fin.fichiers.at("mdp.txt"), "Vhvdph42 3");
}

// ---------------------------------------------------------------------------------------------
// A manager run

const std::string MDP = "Sesame42";
const std::string FICHIER_MDP = "Vhvdph42 3";
const e2e::Donnees DONNEES_RESP = {
    {"articles.txt", e2e::ligneArticle(12, 1.5, 2, 3.99)},
    {"client.txt", e2e::ligneClient(7, 4.5, 0)},
    {"mdp.txt", FICHIER_MDP},
};

const std::string OUVERTURE_MODIF =
    "\t /!/ Vous entrez dans le menu de modification du mot de passe /!/\n"
    "\t Êtes-vous sur de vouloir changer le mot de passe ?\n Si oui, entrez 0 et sinon entrez 1\n";
const std::string INVITE_NOUVEAU =
    "Veuillez entrer le nouveau mot de passe.\n\n\tMAXIXMUM 20 CARACTERES ET SEULEMENT DES "
    "LETTRES\n\t";
const std::string INVITE_ENCORE = "Veuillez entrer à nouveau le mot de passe.\n\t";
const std::string INVITE_DECALAGE = "\t Veuillez entrer le nouveau décalage\n";

// Up to the login prompt, the interface choice answered.
std::vector<Pas> connexion() {
    return {
        {e2e::CHOIX_INTERFACE, "1\r"},
    };
}
const std::string INVITE_CONNEXION = e2e::CHOISI_RESPONSABLE + resp::INVITE_MDP;
const std::string APRES_CONNEXION = "\n" + resp::BIENVENUE + resp::menu();

TEST(TerminalResp, MotsDePasseCachesInvitesAvantLecturesEtReglagesRetablis) {
    e2e::Terminal t;
    e2e::demarrer(t, e2e::programmeBoutique(), DONNEES_RESP);
    ASSERT_GT(t.pid, 0);
    std::vector<Pas> pas = connexion();
    const std::vector<Pas> suite = {
        {INVITE_CONNEXION, MDP + "\r", true},
        {APRES_CONNEXION, "11\r"},
        {OUVERTURE_MODIF, "0\r"},
        {INVITE_NOUVEAU, "Zorglub7\r", true},
        {"\n" + INVITE_ENCORE, "Zorglub8\r", true},
        {"\n" + INVITE_DECALAGE, "1\r"},
        // The store's refusal on standard error between two texts on standard output.
        {"\tLes mot de passe ne sont pas identiques !\n"
         "\t/!/ Erreur lors du changement de mot de passe. /!/\n" +
             resp::menu(),
         "11\r"},
        {OUVERTURE_MODIF, "0\r"},
        {INVITE_NOUVEAU, "Zorglub7\r", true},
        {"\n" + INVITE_ENCORE, "Zorglub7\r", true},
        {"\n" + INVITE_DECALAGE, "1\r"},
        {"\t Mot de passe modifié !\n" + resp::menu(), "12\r"},
        {resp::ADIEU, ""},
    };
    pas.insert(pas.end(), suite.begin(), suite.end());
    e2e::Donnees apres = DONNEES_RESP;
    apres["mdp.txt"] = "Apshmvc7 1";
    jouer(t, pas, 0, apres);
    EXPECT_EQ(t.ecran.find("Sesame"), std::string::npos);
    EXPECT_EQ(t.ecran.find("Zorglub"), std::string::npos);
}

TEST(TerminalResp, FinDeSaisieEtCtrlCLaissentLeTerminalCommeAvant) {
    struct Cas {
        const char* nom;
        std::vector<Pas> avant;  // after the interface choice, up to the key
        std::string ecran;       // the text the key is typed at
        bool cache;
        int touche;  // a key, or 0 for the signal below
        std::string fin;
        int statut;
        int signal = 0;
    };
    const std::string finDeSaisie = e2e::FIN_DE_SAISIE;
    const std::vector<Pas> connecte = {{INVITE_CONNEXION, MDP + "\r", true}};
    const std::vector<Pas> auChangement = {
        {INVITE_CONNEXION, MDP + "\r", true}, {APRES_CONNEXION, "11\r"}, {OUVERTURE_MODIF, "0\r"}};
    const Cas cas[] = {
        {"Ctrl-D au mot de passe", {}, INVITE_CONNEXION, true, VEOF, "\n" + finDeSaisie, 1},
        {"Ctrl-D au menu", connecte, APRES_CONNEXION, false, VEOF, finDeSaisie, 1},
        {"Ctrl-D à la première saisie du nouveau mot de passe", auChangement, INVITE_NOUVEAU, true,
         VEOF, "\n" + finDeSaisie, 1},
        {"Ctrl-C au mot de passe", {}, INVITE_CONNEXION, true, VINTR, "", 128 + SIGINT},
        {"Ctrl-\\ au mot de passe", {}, INVITE_CONNEXION, true, VQUIT, "", 128 + SIGQUIT},
        {"SIGTERM au mot de passe", {}, INVITE_CONNEXION, true, 0, "", 128 + SIGTERM, SIGTERM},
        {"SIGHUP au mot de passe", {}, INVITE_CONNEXION, true, 0, "", 128 + SIGHUP, SIGHUP},
        {"Ctrl-C à la seconde saisie du nouveau mot de passe",
         [&] {
             std::vector<Pas> p = auChangement;
             p.push_back({INVITE_NOUVEAU, "Zorglub7\r", true});
             return p;
         }(),
         "\n" + INVITE_ENCORE, true, VINTR, "", 128 + SIGINT},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        e2e::Terminal t;
        e2e::demarrer(t, e2e::programmeBoutique(), DONNEES_RESP);
        ASSERT_GT(t.pid, 0);
        std::vector<Pas> pas = connexion();
        pas.insert(pas.end(), c.avant.begin(), c.avant.end());
        pas.push_back(c.signal != 0 ? Pas{c.ecran, "", c.cache, c.signal}
                                    : touche(c.ecran, t, c.touche, c.cache));
        pas.push_back({c.fin, ""});
        jouer(t, pas, c.statut, DONNEES_RESP);
    }
}

// Every signal whose default action ends the process, sent at the hidden prompt: the program
// ends as that signal ends it, and the terminal echoes again.
TEST(TerminalResp, SignalMortelAuMotDePasseRendLEcho) {
    const int signaux[] = {SIGALRM, SIGUSR1, SIGUSR2,  SIGXCPU,      SIGXFSZ, SIGVTALRM,
                           SIGPROF, SIGIO,   SIGPWR,   SIGSTKFLT,    SIGPIPE, SIGABRT,
                           SIGTRAP, SIGSYS,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
    for (const int s : signaux) {
        SCOPED_TRACE(std::string("signal ") + std::to_string(s) + " " + ::strsignal(s));
        e2e::Terminal t;
        e2e::demarrer(t, e2e::programmeBoutique(), DONNEES_RESP);
        ASSERT_GT(t.pid, 0);
        std::vector<Pas> pas = connexion();
        pas.push_back({INVITE_CONNEXION, "", true, s});
        pas.push_back({"", ""});
        jouer(t, pas, 128 + s, DONNEES_RESP);
    }
}

// A fault at the hidden prompt (sent here by kill): a sanitizer may report it and end the run
// its own way, but only once the terminal has been given back.
TEST(TerminalResp, FauteAuMotDePasseRendLEcho) {
    for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        SCOPED_TRACE(::strsignal(s));
        e2e::Terminal t;
        e2e::demarrer(t, e2e::programmeBoutique(), DONNEES_RESP);
        ASSERT_GT(t.pid, 0);
        ASSERT_TRUE(e2e::attendre(t, e2e::commeAffiche(e2e::CHOIX_INTERFACE)));
        e2e::taper(t, "1\r");
        ASSERT_TRUE(e2e::attendre(t, e2e::commeAffiche(INVITE_CONNEXION)));
        EXPECT_EQ(e2e::reglages(t).c_lflag & ECHO, 0u);
        ::kill(t.pid, s);
        const e2e::FinTerminal fin = e2e::terminer(t);
        EXPECT_NE(fin.statut, 0);
        EXPECT_TRUE(e2e::memesReglages(fin.avant, fin.apres)) << e2e::decrire(fin.apres);
    }
}

// `boutique | head -n 3`: the reader of standard output is gone by the time the login prompt
// is written, and SIGPIPE ends the run there. The prompt goes out before echo goes off, so
// the terminal is left as it was.
TEST(TerminalResp, SortieFermeeAvantLInviteDuMotDePasse) {
    e2e::Terminal t;
    e2e::demarrerAvec(t,
                      {"/bin/sh", "-c",
                       "{ \"$0\"; echo \"statut $?\" >&2; } |"
                       " { head -n 3; exec <&-; echo lecteur parti; }",
                       e2e::programmeBoutique()},
                      DONNEES_RESP);
    ASSERT_GT(t.pid, 0);
    ASSERT_TRUE(e2e::attendre(t, "lecteur parti\r\n"));
    e2e::taper(t, "1\r");
    EXPECT_TRUE(e2e::attendre(t, "statut " + std::to_string(128 + SIGPIPE) + "\r\n"));
    const e2e::FinTerminal fin = e2e::terminer(t);
    EXPECT_EQ(fin.statut, 0);
    EXPECT_TRUE(e2e::memesReglages(fin.avant, fin.apres))
        << "avant : " << e2e::decrire(fin.avant) << "\naprès : " << e2e::decrire(fin.apres);
}

// A kiosk's launcher ignores Ctrl-C, Ctrl-\ and Ctrl-Z: the keys do nothing at the hidden
// prompt either, and the login goes on. (The shell has job control, so that a Ctrl-Z which
// was not ignored would really stop the program.)
TEST(TerminalResp, ToucheIgnoreeParLeLanceurSansEffetAuMotDePasse) {
    const std::string script = e2e::dossierTemporaire() + "/kiosque.sh";
    e2e::ecrireFichier(script, "set -m\ntrap '' INT QUIT TSTP\n" + e2e::programmeBoutique() + "\n");
    for (const int indice : {VINTR, VQUIT, VSUSP}) {
        SCOPED_TRACE("touche c_cc[" + std::to_string(indice) + "]");
        e2e::Terminal t;
        e2e::demarrerAvec(t, {"/bin/sh", script}, DONNEES_RESP);
        ASSERT_GT(t.pid, 0);
        std::vector<Pas> pas = connexion();
        pas.push_back(touche(INVITE_CONNEXION, t, indice, true));
        pas.push_back({"", MDP + "\r", true});
        pas.push_back({APRES_CONNEXION, "12\r"});
        pas.push_back({resp::ADIEU, ""});
        jouer(t, pas, 0, DONNEES_RESP);
    }
}

// What a core file would hold once a password has been used: neither the typed words nor
// their enciphered texts, after the login as after a change.
TEST(TerminalResp, AucunMotDePasseNeResteEnMemoire) {
    e2e::Terminal t;
    e2e::demarrer(t, e2e::programmeBoutique(), DONNEES_RESP);
    ASSERT_GT(t.pid, 0);
    const auto rienDe = [&](const std::vector<std::string>& mots) {
        for (const auto& mot : mots) {
            const auto ou = e2e::trouverEnMemoire(t, mot);
            EXPECT_TRUE(ou.empty()) << mot << " en mémoire : " << testing::PrintToString(ou);
        }
    };
    const auto repondre = [&](const std::string& ecran, const std::string& touches) {
        ASSERT_TRUE(e2e::attendre(t, e2e::commeAffiche(ecran)));
        e2e::taper(t, touches);
    };
    repondre(e2e::CHOIX_INTERFACE, "1\r");
    repondre(INVITE_CONNEXION, MDP + "\r");
    ASSERT_TRUE(e2e::attendre(t, e2e::commeAffiche(APRES_CONNEXION)));
    rienDe({MDP, FICHIER_MDP.substr(0, MDP.size())});

    e2e::taper(t, "11\r");
    repondre(OUVERTURE_MODIF, "0\r");
    repondre(INVITE_NOUVEAU, "Zorglub7\r");
    repondre("\n" + INVITE_ENCORE, "Zorglub7\r");
    repondre("\n" + INVITE_DECALAGE, "1\r");
    ASSERT_TRUE(e2e::attendre(t, e2e::commeAffiche("\t Mot de passe modifié !\n" + resp::menu())));
    rienDe({MDP, FICHIER_MDP.substr(0, MDP.size()), "Zorglub7", "Apshmvc7"});

    e2e::taper(t, "12\r");
    const e2e::FinTerminal fin = e2e::terminer(t);
    EXPECT_EQ(fin.statut, 0);
    EXPECT_EQ(fin.fichiers.at("mdp.txt"), "Apshmvc7 1");
}

// ---------------------------------------------------------------------------------------------
// A client run

const e2e::Donnees DONNEES_CLIENT = {
    {"articles.txt", e2e::ligneArticle(12, 1.5, 2, 3.99)},
    {"client.txt", e2e::ligneClient(7, 4.5, 0)},
};

// Up to the client menu, with a refusal on standard error, one on standard output, and the
// accented prompts of the session questions.
std::vector<Pas> sessionClient() {
    return {
        {e2e::CHOIX_INTERFACE, "2\r"},  // the client interface
        {e2e::CHOISI_CLIENT + client::INVITE_NUMERO, "0\r"},
        {client::ERREUR_ENTIER, "99\r"},
        {client::NUMERO_INCONNU, "7\r"},
        {client::QUESTION_BUDGET, "0\r"},
        {client::INVITE_VOLUME, "abc\r"},
        {client::ERREUR_REEL, "100\r"},
        {client::INVITE_CHARGE, "50\r"},
    };
}

TEST(TerminalClient, InvitesAvantLecturesEtSortieNormale) {
    e2e::Terminal t;
    e2e::demarrer(t, e2e::programmeBoutique(), DONNEES_CLIENT);
    ASSERT_GT(t.pid, 0);
    std::vector<Pas> pas = sessionClient();
    const std::vector<Pas> suite = {
        {client::menu(), "9\r"},
        {"Prix total à payer: 0.00 euros\nCagnotte totale : 4.50 euros\n" +
             client::QUESTION_DEDUIRE,
         "2\r"},
        {client::ERREUR_OUI_NON, "0\r"},
        {client::ADIEU, ""},
    };
    pas.insert(pas.end(), suite.begin(), suite.end());
    jouer(t, pas, 0, DONNEES_CLIENT);
}

TEST(TerminalClient, FinDeSaisieAuMenuNeSauveRien) {
    e2e::Terminal t;
    e2e::demarrer(t, e2e::programmeBoutique(), DONNEES_CLIENT);
    ASSERT_GT(t.pid, 0);
    std::vector<Pas> pas = sessionClient();
    pas.push_back(touche(client::menu(), t, VEOF));
    pas.push_back({e2e::FIN_DE_SAISIE, ""});
    jouer(t, pas, 1, DONNEES_CLIENT);
}

}  // namespace
