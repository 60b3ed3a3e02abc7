// The program's entry end to end: the interface choice, what it leaves in the input, and the end
// of input at the choice.
#include <gtest/gtest.h>

#include <string>

#include "e2e/execution.hpp"

namespace {

const std::string ENTETE =
    "Choix de l'interface: \n"
    "1. Interface 'responsable': Pour les responsables\n"
    "2. Interface 'Client'     : Pour les clients\n";
const std::string INVITE = "Vous choisissez l'interface n°: ";
const std::string ERREUR = "ERREUR : Veuillez entrer un choix valide (1 ou 2) : ";
const std::string FIN = "Fin de la saisie : rien n'a été enregistré.\n";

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
        std::string sortie = ENTETE + INVITE;
        for (int i = 0; i < c.refus; ++i) {
            sortie += ERREUR + INVITE;
        }
        EXPECT_EQ(r.sortie, sortie) << c.nom;
        EXPECT_EQ(r.erreur, FIN) << c.nom;
        EXPECT_EQ(r.melange, sortie + FIN) << c.nom;
        EXPECT_EQ(r.statut, 1) << c.nom;
        EXPECT_EQ(r.apres, DONNEES) << c.nom;
    }
}

TEST(Entree, FinDeSaisieSansDossierDonnee) {
    e2e::Options options;
    options.sansDossierDonnee = true;
    const auto r = e2e::lancer("", {}, options);
    EXPECT_EQ(r.sortie, ENTETE + INVITE);
    EXPECT_EQ(r.erreur, FIN);
    EXPECT_EQ(r.statut, 1);
    EXPECT_TRUE(r.apres.empty());
}

// '2 17': the client interface is chosen and 17, left on the line, answers its first question
// (the client number) without a new line being typed; the budget question follows at once.
TEST(Entree, LeResteDeLaLigneRepondALaQuestionSuivante) {
    const std::string client =
        "Vous avez choisi l'interface client.\n"
        "Veuillez saisir votre numéro de client : "
        "Voulez-vous définir un budget à ne pas dépasser ? "
        "(1 pour Oui, 0 pour Non) : ";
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
        std::string sortie = ENTETE + INVITE;
        for (int i = 0; i < c.refus; ++i) {
            sortie += ERREUR + INVITE;
        }
        sortie += client;
        EXPECT_EQ(r.sortie, sortie) << c.nom;
        EXPECT_EQ(r.erreur, FIN) << c.nom;
        EXPECT_EQ(r.melange, sortie + FIN) << c.nom;
        EXPECT_EQ(r.statut, 1) << c.nom;
        EXPECT_EQ(r.apres, DONNEES) << c.nom;
    }
}

// '1.5': the manager interface is chosen and '.5' is what the login reads as the password; a
// failed login ends the run at once with status 0, nothing loaded or written.
TEST(Entree, ChoixResponsableLeResteDevientLeMotDePasse) {
    const std::string refus =
        "+--------------------------------------------------+\n"
        "|| \tMot de passe incorrect, Au revoir ! \t||\n"
        "+--------------------------------------------------+\n";
    const auto r = e2e::lancer("1.5\nabc\n", DONNEES);
    const std::string sortie = ENTETE + INVITE + "Vous avez choisi l'interface responsable.\n" +
                               "Entrer le mot de passe responsable : " + refus;
    EXPECT_EQ(r.sortie, sortie);
    EXPECT_EQ(r.erreur, "");
    EXPECT_EQ(r.melange, sortie);
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.apres, DONNEES);
}

}  // namespace
