// Manager runs end to end: the login, the menu loop, the quit and the end of a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/resp_commun.hpp"

namespace {

using e2e::Ecran;

const std::string ARTICLES = e2e::ligneArticle(12, 1.5, 2, 3.99) +
                             e2e::ligneArticle(30, 10, 25.5, 49.9) +
                             e2e::ligneArticle(7, 0.25, 0.5, 1.2);
const std::string CLIENTS = e2e::ligneClient(7, 12.5, 0) + e2e::ligneClient(15, 0, 1);
const e2e::Donnees DONNEES = resp::boutique(ARTICLES, CLIENTS);

const std::string LISTE_ARTICLES =
    "\t Liste des articles\n\n"
    "\t Ref\t Poids\t Volume\t Prix\n"
    "\t 12\t  1.50\t  2.00\t  3.99\n\n"
    "\t 30\t  10.00\t  25.50\t  49.90\n\n"
    "\t 7\t  0.25\t  0.50\t  1.20\n\n";
const std::string LISTE_CLIENTS =
    "\t Liste des clients\n"
    "\t NumClient\t Cagnotte\t Etat\n"
    "\t 7\t\t 12.50\t\t 0\n\n"
    "\t 15\t\t 0.00\t\t 1\n\n"
    "\t Fin de la liste !\n";
const std::string FOPEN_ABSENT = "fopen: No such file or directory\n";

struct CasMenu {
    const char* nom;
    std::string actions;  // after the password line
    std::string ecran;    // standard output after the first menu prompt
};

TEST(RespMenu, ChaqueChoixRevientAuMenuEtLaSortieReecritLesFichiers) {
    const std::string fin = resp::menu() + resp::ADIEU;
    const CasMenu cas[] = {
        {"quitter aussitôt", "12\n", resp::ADIEU},
        {"choix 0", "0\n12\n", "Veuillez entrer un choix valide ! \n" + fin},
        {"liste des articles", "1\n12\n", LISTE_ARTICLES + fin},
        {"liste des clients", "4\n12\n", LISTE_CLIENTS + fin},
        {"choix refusés : la boîte entière à chaque fois", "13\n-1\nabc\n99999999999\n12\n",
         resp::menuRefuse() + resp::menuRefuse() + resp::menuRefuse() + resp::menuRefuse() +
             resp::ADIEU},
        {"lignes vides sautées sans texte", "\n  \t \n12\n", resp::ADIEU},
        {"le reste d'une ligne refusée est perdu", "13 4\n12\n", resp::menuRefuse() + resp::ADIEU},
        {"un choix accepté laisse le reste de sa ligne", "0 4 12\n",
         "Veuillez entrer un choix valide ! \n" + resp::menu() + LISTE_CLIENTS + fin},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = e2e::lancer(resp::session(c.actions), DONNEES);
        e2e::verifier(r, Ecran().out(resp::ouverture() + c.ecran), DONNEES);
    }
}

TEST(RespMenu, MotDePasseEtPremierChoixSurUneMemeLigne) {
    const auto r = e2e::lancer("1\n" + resp::MDP + " 4\n12\n", DONNEES);
    e2e::verifier(r, Ecran().out(resp::ouverture() + LISTE_CLIENTS + resp::menu() + resp::ADIEU),
                  DONNEES);
}

TEST(RespMenu, LesFichiersChargesSontReecritsAuFormatDuProgramme) {
    const e2e::Donnees avant = {{"articles.txt", "12 1.5 2 3.99\n30   10\n25.5 49.9"},
                                {"client.txt", "7 12.5 0 15 0 1\n"},
                                {"mdp.txt", resp::FICHIER_MDP + "\n"}};
    e2e::Donnees apres = DONNEES;
    apres["articles.txt"] =
        e2e::ligneArticle(12, 1.5, 2, 3.99) + e2e::ligneArticle(30, 10, 25.5, 49.9);
    apres["mdp.txt"] = resp::FICHIER_MDP + "\n";
    const auto r = e2e::lancer(resp::session("12\n"), avant);
    e2e::verifier(r, Ecran().out(resp::ouverture() + resp::ADIEU), apres);
}

TEST(RespMenu, FichiersDeTablesAbsentsSignalesPuisCreesALaSortie) {
    const e2e::Donnees avant = {{"mdp.txt", resp::FICHIER_MDP}};
    const e2e::Donnees apres = resp::boutique("", "");
    const auto r = e2e::lancer(resp::session("1\n4\n12\n"), avant);
    const Ecran attendu =
        Ecran()
            .out(resp::CHOIX_RESPONSABLE + resp::BIENVENUE)
            .err(FOPEN_ABSENT + FOPEN_ABSENT)
            .out(resp::menu() + "\t Liste des articles\n\n\t Ref\t Poids\t Volume\t Prix\n" +
                 resp::menu() +
                 "\t Liste des clients\n\t NumClient\t Cagnotte\t Etat\n\t Fin de la liste !\n" +
                 resp::menu() + resp::ADIEU);
    e2e::verifier(r, attendu, apres);
}

struct CasConnexion {
    const char* nom;
    e2e::Donnees avant;
    std::string entree;
    std::string reponse;  // what follows the login prompt
};

TEST(RespConnexion, UnEchecTermineLaSessionSansRienChargerNiEcrire) {
    // No table file: a load would be seen as a "fopen" report, a save as a new file.
    const e2e::Donnees mdp = {{"mdp.txt", resp::FICHIER_MDP}};
    const e2e::Donnees mdp20 = {{"mdp.txt", "abcdefghijklmnopqrst 0"}};
    const CasConnexion cas[] = {
        {"mot faux", mdp, "1\nfaux\n12\n", resp::REFUS_MDP},
        {"la casse compte", mdp, "1\nPatron\n", resp::REFUS_MDP},
        {"le mot chiffré du fichier n'est pas le mot de passe", mdp, "1\nsdwurq\n",
         resp::REFUS_MDP},
        {"21 caractères dont les 20 premiers sont le mot de passe", mdp20,
         "1\nabcdefghijklmnopqrstu\n", resp::REFUS_MDP},
        {"mot bien plus long que le tampon", mdp20, "1\n" + std::string(5000, 'a') + " 12\n",
         resp::REFUS_MDP},
        {"fichier du mot de passe absent",
         {},
         "1\n" + resp::MDP + "\n12\n",
         "\t Problème ouverture fichier !\n"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = e2e::lancer(c.entree, c.avant);
        e2e::verifier(r, Ecran().out(resp::CHOIX_RESPONSABLE + c.reponse), c.avant);
    }
}

// A zero byte, typed or in the file, never ends the comparison early.
TEST(RespConnexion, UnOctetNulNeCoupeJamaisLaComparaison) {
    const e2e::Donnees mdp = {{"mdp.txt", resp::FICHIER_MDP}};
    const e2e::Donnees nulSeul = {{"mdp.txt", std::string("\0 3", 3)}};
    const e2e::Donnees nulApres = {{"mdp.txt", std::string("sdwurq\0 3", 9)}};
    const CasConnexion cas[] = {
        {"le mot de passe puis un octet nul et une suite", mdp,
         std::string("1\npatron\0suite\n12\n", 18), resp::REFUS_MDP},
        {"fichier abîmé: un octet nul seul", nulSeul, std::string("1\n\0abc\n12\n", 10),
         resp::REFUS_MDP},
        {"mot stocké suivi d'un octet nul", nulApres, "1\npatron\n12\n", resp::REFUS_MDP},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = e2e::lancer(c.entree, c.avant);
        e2e::verifier(r, Ecran().out(resp::CHOIX_RESPONSABLE + c.reponse), c.avant);
    }
}

TEST(RespConnexion, FichierDuMotDePasseAbsentNeTouchePasAuxTables) {
    const e2e::Donnees avant = {{"articles.txt", "12 1.5 2 3.99\n"}, {"client.txt", "7 1 0"}};
    const auto r = e2e::lancer(resp::session("12\n"), avant);
    e2e::verifier(r, Ecran().out(resp::CHOIX_RESPONSABLE + "\t Problème ouverture fichier !\n"),
                  avant);
}

TEST(RespConnexion, MotDePasseDeVingtCaracteresAccepte) {
    const e2e::Donnees avant = {{"mdp.txt", "defghijklmnopqrstuvw 3"}};
    const e2e::Donnees apres = {
        {"articles.txt", ""}, {"client.txt", ""}, {"mdp.txt", "defghijklmnopqrstuvw 3"}};
    const auto r = e2e::lancer("1\nabcdefghijklmnopqrst\n12\n", avant);
    const Ecran attendu = Ecran()
                              .out(resp::CHOIX_RESPONSABLE + resp::BIENVENUE)
                              .err(FOPEN_ABSENT + FOPEN_ABSENT)
                              .out(resp::menu() + resp::ADIEU);
    e2e::verifier(r, attendu, apres);
}

TEST(RespConnexion, FinDeLaSaisieNeSauveRien) {
    struct Cas {
        const char* nom;
        std::string entree;
        std::string sortie;
    };
    const Cas cas[] = {
        {"à l'invite du mot de passe", "1\n", resp::CHOIX_RESPONSABLE},
        {"au menu, après un ajout de client", resp::session("8\n99\n"),
         resp::ouverture() + "\t Veuillez entrer le numéro du nouveau client\n" + resp::menu()},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = e2e::lancer(c.entree, DONNEES);
        e2e::verifier(r, Ecran().out(c.sortie).err(e2e::FIN_DE_SAISIE), DONNEES, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// donnee/ disappearing while the menu waits: the input goes through a named pipe, written in two
// steps around the change.

bool ecrireTout(int fd, const std::string& texte) {
    std::size_t fait = 0;
    while (fait < texte.size()) {
        const ssize_t n = ::write(fd, texte.data() + fait, texte.size() - fait);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        fait += static_cast<std::size_t>(n);
    }
    return true;
}

// Runs boutique in `travail` with `debut` as its first input; once its output holds the menu
// prompt (it then waits for a choice), `pendant` runs, then `suite` ends the input.
int executerEnDeuxTemps(const std::string& base, const std::string& travail,
                        const std::string& debut, const std::function<void()>& pendant,
                        const std::string& suite, const std::string& sortie,
                        const std::string& erreur) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string tube = base + "/tube";
    if (::mkfifo(tube.c_str(), 0600) != 0) {
        ADD_FAILURE() << "mkfifo";
        return -1;
    }
    std::thread ecrivain([&] {
        // Non-blocking until the program has opened its end, so that a program that never
        // starts cannot leave this thread stuck.
        int fd = -1;
        for (int essai = 0; essai < 2000 && fd < 0; ++essai) {
            fd = ::open(tube.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {
                ::usleep(5000);
            }
        }
        if (fd < 0) {
            return;
        }
        ::fcntl(fd, F_SETFL, 0);
        ecrireTout(fd, debut);
        for (int essai = 0; essai < 2000; ++essai) {
            if (e2e::lireFichier(sortie).value_or("").find("Vous choisissez: ") !=
                std::string::npos) {
                break;
            }
            ::usleep(5000);
        }
        pendant();
        ecrireTout(fd, suite);
        ::close(fd);
    });
    const int statut = e2e::executer(travail, e2e::programmeBoutique(), {}, tube, sortie, erreur);
    ecrivain.join();
    ::unlink(tube.c_str());
    return statut;
}

TEST(RespMenu, DossierDonneeSupprimeAvantLaSortie) {
    const Ecran attendu = Ecran()
                              .out(resp::ouverture())
                              .err("\n Problème ouverture ficher\n" + FOPEN_ABSENT)
                              .out("Au revoir !\n");
    for (const bool melange : {false, true}) {
        SCOPED_TRACE(melange ? "flux mêlés" : "flux séparés");
        const std::string base = e2e::dossierTemporaire();
        const std::string travail = base + "/travail";
        e2e::preparerDonnees(travail, DONNEES);
        const std::string sortie = base + "/sortie";
        const std::string erreur = melange ? sortie : base + "/erreur";
        const int statut = executerEnDeuxTemps(
            base, travail, resp::session(""),
            [&] { std::filesystem::remove_all(travail + "/donnee"); }, "12\n", sortie, erreur);
        EXPECT_EQ(statut, 1);
        EXPECT_FALSE(std::filesystem::exists(travail + "/donnee"));
        if (melange) {
            EXPECT_EQ(e2e::lireFichier(sortie).value_or(""), attendu.melange);
        } else {
            EXPECT_EQ(e2e::lireFichier(sortie).value_or(""), attendu.sortie);
            EXPECT_EQ(e2e::lireFichier(erreur).value_or(""), attendu.erreur);
        }
    }
}

}  // namespace
