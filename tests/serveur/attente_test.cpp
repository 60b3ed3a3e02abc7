// A session of boutique on donnee/'s files that waits at a prompt, holding no lock, while the shop
// changes under it: moved to the test server by boutique-init --serveur (the session says so and
// ends, nothing written), or only part of what a move does (the files still the shop: the
// dialogue goes on as it does today).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/boutique.hpp"
#include "support/processus.hpp"

namespace {

const std::string INVITE_NUMERO = "Veuillez saisir votre numéro de client : ";
const std::string INVITE_MDP = "Entrer le mot de passe responsable : ";
const std::string PASSEE =
    "La boutique est passée sur son serveur pendant que ce poste attendait : relancez "
    "boutique.\n";

// The shop of donnee/: client 1 with a kitty, article 101, the password patron.
e2e::Donnees fichiers() {
    return {{"articles.txt", essai::ligneArticle(101, 1.5, 2, 10)},
            {"client.txt", essai::ligneClient(1, 50, 0)},
            {"mdp.txt", essai::FICHIER_MDP_PATRON}};
}

// Every file of donnee/ and of donnee/avant-serveur/ (the lock file aside), by path under
// donnee/.
e2e::Donnees contenu(const std::string& poste) {
    return e2e::lireDonneeEtAvantServeur(poste);
}

// Runs boutique-init --serveur `chaine` in `poste`; its standard error, and its status in
// `statut`.
std::string demenager(const std::string& poste, const std::string& chaine, int& statut) {
    const std::string dossier = e2e::dossierTemporaire();
    e2e::ecrireFichier(dossier + "/entree", "");
    statut = e2e::executer(poste, init::programme(), {"--serveur", chaine}, dossier + "/entree",
                           dossier + "/sortie", dossier + "/erreur");
    return e2e::lireFichier(dossier + "/erreur").value_or("?");
}

// A session waiting at a prompt: what is typed to reach it, the prompt, what is typed once the
// shop has changed.
struct Attente {
    const char* nom;
    std::string avant;
    std::string invite;
    std::string apres;
};

// A till at the client-number prompt and a manager at the password prompt, while the shop moves
// to the server for real: the number or the password, once typed, finds the files gone, and the
// session says so in one line and ends with status 1, writing nothing; boutique run again then
// serves on the server.
TEST(AttenteDemenagement, LaBoutiquePasseeSurSonServeur) {
    struct Cas {
        Attente attente;
        std::string suite;  // what the session shows next on the server, once run again
    };
    const Cas cas[] = {
        {{"une caisse au numéro du client", "2\n", INVITE_NUMERO, "1\n"},
         "Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : "},
        {{"le responsable au mot de passe", "1\n", INVITE_MDP, "patron\n"},
         "+--------------------------------------------+\n"
         "|| Mot de passe correct, bienvenue patron ! ||\n"},
    };
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.attente.nom);
        const std::string base = base_essai::nomUnique("att" + std::to_string(&c - cas));
        const std::string chaine = base_essai::creerBase(dossier, base);
        ASSERT_FALSE(chaine.empty());
        const std::string poste = e2e::dossierTemporaire();
        e2e::preparerDonnees(poste, fichiers());
        const std::string erreur = e2e::dossierTemporaire() + "/erreur";

        essai::RunEnAttente run(poste, erreur, {e2e::programmeBoutique()});
        run.taper(c.attente.avant);
        ASSERT_TRUE(run.attendreInvite(c.attente.invite));
        const std::string ecran = run.sortie();
        int statut = -1;
        EXPECT_EQ(demenager(poste, chaine, statut), "");
        ASSERT_EQ(statut, 0);
        const e2e::Donnees demenagee = contenu(poste);
        ASSERT_EQ(demenagee.count("serveur.conf"), 1U);
        ASSERT_EQ(demenagee.count("mdp.txt"), 0U);

        EXPECT_EQ(run.finir(c.attente.apres), 1);
        EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), PASSEE);
        EXPECT_EQ(run.sortie(), ecran);
        EXPECT_EQ(contenu(poste), demenagee);

        const e2e::Execution relance = e2e::lancerDans(poste, c.attente.avant + c.attente.apres);
        EXPECT_EQ(relance.erreur, "Fin de la saisie : rien n'a été enregistré.\n");
        EXPECT_EQ(relance.sortie.substr(0, ecran.size() + c.suite.size()), ecran + c.suite);
    }
}

// What is not a finished move leaves the waiting session's dialogue as it is today, byte for
// byte that of the same session run from the start on the files as they are once changed:
// donnee/serveur.conf written (a move's first step, or a move cut off before it wrote the
// server) while the data files stay; the password file alone removed, with or without
// serveur.conf; every data file removed without serveur.conf.
TEST(AttenteDemenagement, SansDemenagementAcheve) {
    struct Cas {
        Attente attente;
        std::vector<std::string> retires;  // the data files removed, by name
        bool serveurConf;                  // whether donnee/serveur.conf is written
    };
    const Cas cas[] = {
        {{"serveur.conf écrit, la caisse sert le client", "2\n", INVITE_NUMERO,
          "1\n0\n100\n100\n3\n101\n1\n9\n1\n5\n"},
         {},
         true},
        {{"serveur.conf écrit, le responsable entre", "1\n", INVITE_MDP, "patron\n12\n"}, {}, true},
        {{"mdp.txt retiré", "1\n", INVITE_MDP, "patron\n"}, {"mdp.txt"}, false},
        {{"mdp.txt retiré, serveur.conf écrit", "1\n", INVITE_MDP, "patron\n"}, {"mdp.txt"}, true},
        {{"les fichiers retirés sans serveur.conf", "2\n", INVITE_NUMERO, "1\n"},
         {"articles.txt", "client.txt", "mdp.txt"},
         false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.attente.nom);
        const std::string poste = e2e::dossierTemporaire();
        e2e::preparerDonnees(poste, fichiers());
        const std::string erreur = e2e::dossierTemporaire() + "/erreur";

        essai::RunEnAttente run(poste, erreur, {e2e::programmeBoutique()});
        run.taper(c.attente.avant);
        ASSERT_TRUE(run.attendreInvite(c.attente.invite));
        // The files of a run from the start that shows what the waiting one shows now: a table
        // removed loads empty, as an empty file does; the password file is read at the prompt.
        e2e::Donnees changes = fichiers();
        for (const std::string& nom : c.retires) {
            ASSERT_EQ(::unlink((poste + "/donnee/" + nom).c_str()), 0) << nom;
            if (nom == "mdp.txt") {
                changes.erase(nom);
            } else {
                changes[nom] = "";
            }
        }
        if (c.serveurConf) {
            e2e::ecrireFichier(poste + "/donnee/serveur.conf", "host=/nulle-part dbname=b\n");
        }
        const int statut = run.finir(c.attente.apres);

        const e2e::Execution attendu = e2e::lancer(c.attente.avant + c.attente.apres, changes);
        EXPECT_EQ(run.sortie(), attendu.sortie);
        EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), attendu.erreur);
        EXPECT_EQ(statut, attendu.statut);
        if (c.retires.empty()) {
            // Saved to the files, which are still the shop.
            EXPECT_EQ(e2e::lireFichier(poste + "/donnee/client.txt"),
                      attendu.apres.at("client.txt"));
        }
    }
}

}  // namespace
