// Manager runs end to end: the password change and the new password at the next login.
#include <gtest/gtest.h>

#include <string>

#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/resp_commun.hpp"

namespace {

using e2e::Ecran;
using resp::FIN;

const std::string ARTICLES = e2e::ligneArticle(12, 1.5, 2, 3.99);
const std::string CLIENTS = e2e::ligneClient(7, 12.5, 0);

// The shop's files with `mdp` as its password file.
e2e::Donnees avecMdp(const std::string& mdp) {
    return resp::boutique(ARTICLES, CLIENTS, mdp);
}
const e2e::Donnees DONNEES = avecMdp(resp::FICHIER_MDP);

const std::string ENTREE =
    "\t /!/ Vous entrez dans le menu de modification du mot de passe /!/\n"
    "\t Êtes-vous sur de vouloir changer le mot de passe ?\n Si oui, entrez 0 et sinon entrez 1\n";
const std::string REFUS_CONFIRMATION = "/!/ Entrez une valeur valide /!/";
const std::string INVITE_PREMIER =
    "Veuillez entrer le nouveau mot de passe.\n\n\tMAXIXMUM 20 CARACTERES ET SEULEMENT DES "
    "LETTRES\n\t";
const std::string INVITE_SECOND = "Veuillez entrer à nouveau le mot de passe.\n\t";
const std::string INVITE_DECALAGE = "\t Veuillez entrer le nouveau décalage\n";
const std::string REFUS_DECALAGE = "\t Veuillez entrer un nombre valide : ";
const std::string TROIS_INVITES = INVITE_PREMIER + INVITE_SECOND + INVITE_DECALAGE;
const std::string MODIFIE = "\t Mot de passe modifié !\n";
const std::string ECHEC = "\t/!/ Erreur lors du changement de mot de passe. /!/\n";
const std::string DIFFERENTS = "\tLes mot de passe ne sont pas identiques !\n";

const std::string VINGT = "abcdefghijklmnopqrst";
const std::string VINGT_ET_UN = VINGT + "u";

Ecran reussi(const std::string& avant = "") {
    return Ecran().out(ENTREE + avant + TROIS_INVITES + MODIFIE + FIN);
}
Ecran differents() {
    return Ecran().out(ENTREE + TROIS_INVITES).err(DIFFERENTS).out(ECHEC + FIN);
}

TEST(RespMotDePasse, ChangerLeMotDePasse) {
    // Every case starts from DONNEES, the shop with its usual password.
    const resp::CasActions cas[] = {
        {"confirmation 1 : on sort sans rien changer", "11\n1\n12\n",
         Ecran().out(ENTREE + "\t Vous quittez le menu de modification du mot de passe.\n" + FIN),
         DONNEES},
        {"confirmations refusées à la suite, l'invite collée derrière",
         "11\n2\n-1\nabc\n0\nneuf\nneuf\n3\n12\n",
         reussi(REFUS_CONFIRMATION + REFUS_CONFIRMATION + REFUS_CONFIRMATION), avecMdp("qhxi 3")},
        {"vingt lettres acceptées", "11\n0\n" + VINGT + "\n" + VINGT + "\n1\n12\n", reussi(),
         avecMdp("bcdefghijklmnopqrstu 1")},
        {"vingt et un caractères : trop long, rien d'autre n'est demandé",
         "11\n0\n" + VINGT_ET_UN + "\n12\n",
         Ecran().out(ENTREE + INVITE_PREMIER + "\t /!/ Mot de passe trop long /!/ \n" + FIN),
         DONNEES},
        {"seconde saisie trop longue : jamais égale à la première",
         "11\n0\n" + VINGT + "\n" + VINGT_ET_UN + "\n1\n12\n", differents(), DONNEES},
        {"saisies différentes", "11\n0\nneuf\nNeuf\n3\n12\n", differents(), DONNEES},
        {"les deux saisies sur une ligne", "11\n0\nneuf neuf\n3\n12\n", reussi(),
         avecMdp("qhxi 3")},
        {"décalage 0 : le mot tel que tapé", "11\n0\nneuf\nneuf\n0\n12\n", reussi(),
         avecMdp("neuf 0")},
        {"le plus grand décalage", "11\n0\npatron\npatron\n2147483647\n12\n", reussi(),
         avecMdp("mxqolk 2147483647")},
        {"décalages refusés", "11\n0\nneuf\nneuf\n-1\nabc 4\n99999999999\n1\n12\n",
         Ecran().out(ENTREE + TROIS_INVITES + REFUS_DECALAGE + REFUS_DECALAGE + REFUS_DECALAGE +
                     MODIFIE + FIN),
         avecMdp("ofvg 1")},
        {"chiffres et ponctuation gardés tels quels", "11\n0\nzZ1!a9\nzZ1!a9\n2\n12\n", reussi(),
         avecMdp("bB1!c9 2")},
    };
    for (const auto& c : cas) {
        resp::verifierSession(DONNEES, c);
    }
}

// Runs the program once in `dossier` and returns its standard output and error, merged.
std::string executer(const std::string& dossier, const std::string& entree) {
    const std::string base = e2e::dossierTemporaire();
    e2e::ecrireFichier(base + "/entree", entree);
    const int statut = e2e::executer(dossier, e2e::programmeBoutique(), {}, base + "/entree",
                                     base + "/ecran", base + "/ecran");
    EXPECT_EQ(statut, 0);
    return e2e::lireFichier(base + "/ecran").value_or("");
}

TEST(RespMotDePasse, LeNouveauMotDePasseVautALaSessionSuivante) {
    const std::string dossier = e2e::dossierTemporaire();
    e2e::preparerDonnees(dossier, DONNEES);

    // The old password still opens the menu after the change, within the same run.
    EXPECT_EQ(executer(dossier, resp::session("11\n0\nneuf\nneuf\n5\n4\n12\n")),
              resp::ouverture() + ENTREE + TROIS_INVITES + MODIFIE + resp::menu() +
                  "\t Liste des clients\n\t NumClient\t Cagnotte\t Etat\n\t 7\t\t 12.50\t\t "
                  "0\n\n\t Fin de la liste !\n" +
                  FIN);
    EXPECT_EQ(e2e::lireFichier(dossier + "/donnee/mdp.txt"), "sjzk 5");

    EXPECT_EQ(executer(dossier, "1\n" + resp::MDP + "\n12\n"),
              resp::CHOIX_RESPONSABLE + resp::REFUS_MDP);
    EXPECT_EQ(executer(dossier, "1\nneuf\n12\n"), resp::CHOIX_RESPONSABLE + resp::BIENVENUE + FIN);
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), avecMdp("sjzk 5"));
}

}  // namespace
