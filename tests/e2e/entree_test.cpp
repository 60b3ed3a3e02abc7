// The program's entry end to end: the interface choice, what it leaves in the input, and the end
// of input at the choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/client_commun.hpp"
#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/resp_commun.hpp"

namespace {

const std::string ERREUR = "ERREUR : Veuillez entrer un choix valide (1 ou 2) : ";

// Every data file present, so that a run that wrote or removed one would show.
const e2e::Donnees DONNEES = {
    {"articles.txt", "\t 12\t  1.50\t 2.00\t 3.99\n"},
    {"client.txt", "17 5.00 0\n"},
    {"mdp.txt", "def 3"},
};

struct CasChoix {
    const char* nom;
    const char* entree;
    int refus;  // error texts, each followed by the prompt again
};

// A refused answer is followed by the error text and the prompt again, on the same line; the
// headings are never printed again. The input then ends at the choice: nothing is touched.
TEST(Entree, ReponsesRefuseesPuisFinDeSaisie) {
    const CasChoix cas[] = {
        {"rien du tout", "", 0},
        {"lignes vides seulement", "\n  \n\t\n", 0},
        {"zéro", "0\n", 1},
        {"trois", "3\n", 1},
        {"moins un", "-1\n", 1},
        {"un mot", "abc\n", 1},
        {"ne s'enroule jamais en 2", "4294967298\n", 1},
        {"nan", "nan\n", 1},
        {"le reste d'une ligne refusée est perdu", "0 2\n", 1},
        {"plusieurs à la suite", "0\n3\n-1\nabc\n", 4},
        {"sans saut de ligne final", "7", 1},
        {"lignes CRLF", "0\r\n3\r\n", 2},
    };
    for (const auto& c : cas) {
        const auto r = e2e::lancer(c.entree, DONNEES);
        std::string sortie = e2e::CHOIX_INTERFACE;
        for (int i = 0; i < c.refus; ++i) {
            sortie += ERREUR + e2e::INVITE_INTERFACE;
        }
        EXPECT_EQ(r.sortie, sortie) << c.nom;
        EXPECT_EQ(r.erreur, e2e::FIN_DE_SAISIE) << c.nom;
        EXPECT_EQ(r.melange, sortie + e2e::FIN_DE_SAISIE) << c.nom;
        EXPECT_EQ(r.statut, 1) << c.nom;
        EXPECT_EQ(r.apres, DONNEES) << c.nom;
    }
}

TEST(Entree, FinDeSaisieSansDossierDonnee) {
    e2e::Options options;
    options.sansDossierDonnee = true;
    const auto r = e2e::lancer("", {}, options);
    EXPECT_EQ(r.sortie, e2e::CHOIX_INTERFACE);
    EXPECT_EQ(r.erreur, e2e::FIN_DE_SAISIE);
    EXPECT_EQ(r.statut, 1);
    EXPECT_TRUE(r.apres.empty());
}

// '2 17': the client interface is chosen and 17, left on the line, answers its first question
// (the client number) without a new line being typed; the budget question follows at once.
TEST(Entree, LeResteDeLaLigneRepondALaQuestionSuivante) {
    const std::string questionsClient =
        e2e::CHOISI_CLIENT + client::INVITE_NUMERO + client::QUESTION_BUDGET;
    struct Cas {
        const char* nom;
        const char* entree;
        int refus;
    };
    const Cas cas[] = {
        {"même ligne", "2 17\n", 0},
        {"après un refus", "abc\n2 17\n", 1},
        {"sans saut de ligne final", "2 17", 0},
    };
    for (const auto& c : cas) {
        const auto r = e2e::lancer(c.entree, DONNEES);
        std::string sortie = e2e::CHOIX_INTERFACE;
        for (int i = 0; i < c.refus; ++i) {
            sortie += ERREUR + e2e::INVITE_INTERFACE;
        }
        sortie += questionsClient;
        EXPECT_EQ(r.sortie, sortie) << c.nom;
        EXPECT_EQ(r.erreur, e2e::FIN_DE_SAISIE) << c.nom;
        EXPECT_EQ(r.melange, sortie + e2e::FIN_DE_SAISIE) << c.nom;
        EXPECT_EQ(r.statut, 1) << c.nom;
        EXPECT_EQ(r.apres, DONNEES) << c.nom;
    }
}

// '1.5': the manager interface is chosen and '.5' is what the login reads as the password; a
// failed login ends the run at once with status 0, nothing loaded or written.
TEST(Entree, ChoixResponsableLeResteDevientLeMotDePasse) {
    const auto r = e2e::lancer("1.5\nabc\n", DONNEES);
    const std::string sortie = resp::CHOIX_RESPONSABLE + resp::REFUS_MDP;
    EXPECT_EQ(r.sortie, sortie);
    EXPECT_EQ(r.erreur, "");
    EXPECT_EQ(r.melange, sortie);
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.apres, DONNEES);
}

// --help and --version, each as the only argument, answer on standard output and stop with
// status 0, before any question and without touching donnee/. Every other argument, those two
// among others included, is ignored: the run is the same as without it.
TEST(Entree, AideEtVersionSeulesLesAutresArgumentsIgnores) {
    const std::string aide =
        "usage : boutique [--help | --version]\n"
        "Le programme de la boutique, à lancer dans le dossier qui contient donnee/ : il\n"
        "demande l'interface (1 : responsable, 2 : client), puis mène la session choisie.\n"
        "  --help     affiche cette aide\n"
        "  --version  affiche la version\n"
        "Tout autre argument est ignoré. Voir boutique(1).\n";
    const std::string version = "boutique " + std::string(VERSION_ATTENDUE) + "\nLicence MIT.\n";
    struct Cas {
        std::vector<std::string> arguments;
        std::string sortie;
        std::string erreur;
        int statut;
    };
    const std::string ignores = e2e::CHOIX_INTERFACE;
    const Cas cas[] = {
        {{"--help"}, aide, "", 0},
        {{"--version"}, version, "", 0},
        {{"--help", "--version"}, ignores, e2e::FIN_DE_SAISIE, 1},
        {{"--version", "x"}, ignores, e2e::FIN_DE_SAISIE, 1},
        {{"-h"}, ignores, e2e::FIN_DE_SAISIE, 1},
        {{"--aide"}, ignores, e2e::FIN_DE_SAISIE, 1},
        {{"--help="}, ignores, e2e::FIN_DE_SAISIE, 1},
        {{""}, ignores, e2e::FIN_DE_SAISIE, 1},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        e2e::Options options;
        options.arguments = c.arguments;
        const auto r = e2e::lancer("", DONNEES, options);
        EXPECT_EQ(r.sortie, c.sortie);
        EXPECT_EQ(r.erreur, c.erreur);
        EXPECT_EQ(r.melange, c.sortie + c.erreur);
        EXPECT_EQ(r.statut, c.statut);
        EXPECT_EQ(r.apres, DONNEES);
    }
}

}  // namespace
