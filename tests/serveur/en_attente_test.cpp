// Saves kept on a till's disk (donnee/en-attente/), as the test lays them out: sent once by the
// folder's next session or by boutique-init --envoyer, set aside when they cannot be, and never
// overtaken by a session of the same client.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core_logic/magasin/serveur/schema_serveur.hpp"
#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"

namespace {

using sur_serveur::BoutiqueSurServeur;
using sur_serveur::Magasin;

const Magasin MAGASIN{{{101, 1.5, 2, 10}}, {{1, 50, 0}, {2, 20, 0}}};
const std::string CLIENTS = MAGASIN.fichiers().clients;

// A kept save as a till writes it.
struct Gardee {
    std::string jeton;
    std::string identite;
    int client;
    std::string lu, fin, credits, deduction;
    long long age = 0;  // seconds since it was kept
};

void garder(const std::string& poste, const Gardee& g) {
    std::filesystem::create_directories(poste + "/donnee/en-attente");
    e2e::ecrireFichier(
        poste + "/donnee/en-attente/" + g.jeton,
        "sauvegarde gardée 1\njeton=" + g.jeton + "\nidentite=" + g.identite +
            "\nclient=" + std::to_string(g.client) + "\nlu=" + g.lu + "\nfin=" + g.fin +
            "\ncredits=" + g.credits + "\ndeduction=" + g.deduction + "\nmoment=" +
            std::to_string(static_cast<long long>(std::time(nullptr)) - g.age) + "\n");
}

// The names of the files in `dossier` (none when it is missing).
std::vector<std::string> noms(const std::string& dossier) {
    std::vector<std::string> tous;
    std::error_code e;
    for (const auto& f : std::filesystem::directory_iterator(dossier, e)) {
        if (f.is_regular_file()) {
            tous.push_back(f.path().filename().string());
        }
    }
    std::sort(tous.begin(), tous.end());
    return tous;
}

std::string identite(const BoutiqueSurServeur& boutique) {
    return base_essai::valeur(boutique.connexion.get(), "SELECT identite FROM boutique.etat");
}

e2e::Execution init(const std::string& poste, const std::string& option) {
    const std::string dossier = e2e::dossierTemporaire();
    e2e::ecrireFichier(dossier + "/entree", "");
    e2e::Execution run;
    run.statut = e2e::executer(poste, init::programme(), {option}, dossier + "/entree",
                               dossier + "/sortie", dossier + "/erreur");
    run.sortie = e2e::lireFichier(dossier + "/sortie").value_or("");
    run.erreur = e2e::lireFichier(dossier + "/erreur").value_or("");
    return run;
}

// boutique-init --envoyer on a folder that keeps five saves and a temporary left by a run cut
// off while writing one: the two of this shop's clients land once (one on a kitty another till
// changed since), the one of a removed client, of another shop and of 91 days ago are set aside
// with their reasons, the temporary is never read; a second --envoyer has nothing to do.
TEST(SauvegardesGardees, EnvoyeesUneFoisOuMisesDeCote) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const BoutiqueSurServeur boutique(dossier, "envoyer", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    const std::string poste = boutique.poste();
    const std::string ici = identite(boutique);
    // Client 2's kitty changed since its save was kept: 21.00 + 5.00 - 1.00.
    base_essai::sql(boutique.connexion.get(),
                    "UPDATE boutique.clients SET cagnotte = '21.00' WHERE numero = 2");
    garder(poste, {"a1", ici, 1, "50", "32", "2", "20"});
    garder(poste, {"a2", ici, 2, "20", "24", "5", "1"});
    garder(poste, {"a3", ici, 9, "5", "6", "1", "0"});
    garder(poste, {"a4", "une autre", 1, "50", "60", "10", "0"});
    garder(poste, {"a5", ici, 1, "50", "70", "20", "0", 91LL * 24 * 3600});
    e2e::ecrireFichier(poste + "/donnee/en-attente/.a6.~boutique~Ab12Cd",
                       "sauvegarde gardée 1\njeton=a6\nidentite=" + ici + "\nclient=1\nlu=5");

    const e2e::Execution premier = init(poste, "--envoyer");
    EXPECT_EQ(premier.statut, 1);
    const std::string deCote = " : voir donnee/en-attente/refusees/.\n";
    EXPECT_EQ(
        premier.erreur,
        "Sauvegarde gardée du client 1 envoyée.\n"
        "Sauvegarde gardée du client 2 envoyée.\n"
        "Sauvegarde gardée du client 9 mise de côté (le client n'est plus dans le registre)" +
            deCote + "Sauvegarde gardée du client 1 mise de côté (une autre boutique)" + deCote +
            "Sauvegarde gardée du client 1 mise de côté (gardée depuis plus de 90 jours)" + deCote);
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second,
              "1 32.00 0\n2 25.00 0\n");
    EXPECT_EQ(noms(poste + "/donnee/en-attente"), std::vector<std::string>{".a6.~boutique~Ab12Cd"});
    EXPECT_EQ(noms(poste + "/donnee/en-attente/refusees"),
              (std::vector<std::string>{"a3", "a4", "a5"}));

    // Sent again by hand, one already landed is found by its token, and not applied twice.
    garder(poste, {"a1", ici, 1, "50", "32", "2", "20"});
    const e2e::Execution second = init(poste, "--envoyer");
    EXPECT_EQ(second.statut, 0);
    EXPECT_EQ(second.erreur, "Sauvegarde gardée du client 1 envoyée.\n");
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second,
              "1 32.00 0\n2 25.00 0\n");
    EXPECT_EQ(
        base_essai::valeur(boutique.connexion.get(), "SELECT count(*) FROM boutique.sauvegardes"),
        "2");
}

// A save kept for client 1 that cannot be sent now (another till holds client 1): this folder's
// till does not serve client 1, and serves another; boutique-init --fichiers waits for it.
TEST(SauvegardesGardees, JamaisDepassees) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const BoutiqueSurServeur boutique(dossier, "depassee", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    const std::string poste = boutique.poste();
    garder(poste, {"b1", identite(boutique), 1, "50", "32", "2", "20"});
    const ConnexionServeur autre = base_essai::connecter(boutique.chaine);
    ASSERT_NE(autre, nullptr);
    base_essai::sql(autre.get(), "SELECT pg_advisory_lock(" + std::to_string(CLE_CLIENT) + ", 1)");

    const e2e::Execution till = e2e::lancerDans(poste, "2\n1\n2\n0\n100\n100\n9\n0\n");
    EXPECT_EQ(till.statut, 0);
    EXPECT_EQ(till.erreur,
              "Une sauvegarde du client 1 attend d'être envoyée : boutique-init --envoyer.\n");
    EXPECT_NE(till.sortie.find("ERREUR : Veuillez entrer un numéro de client valide : "),
              std::string::npos);
    EXPECT_EQ(noms(poste + "/donnee/en-attente"), std::vector<std::string>{"b1"});

    const e2e::Execution retour = init(poste, "--fichiers");
    EXPECT_EQ(retour.statut, 1);
    EXPECT_EQ(retour.erreur,
              "boutique-init : des sauvegardes gardées sur ce poste attendent d'être envoyées "
              "(donnee/en-attente/) : envoyez-les d'abord : boutique-init --envoyer.\n");

    // Once client 1 is free, the folder's next session sends it first.
    base_essai::sql(autre.get(), "SELECT pg_advisory_unlock_all()");
    const e2e::Execution ensuite = e2e::lancerDans(poste, "2\n1\n0\n100\n100\n9\n0\n");
    EXPECT_EQ(ensuite.statut, 0);
    EXPECT_EQ(ensuite.erreur, "Sauvegarde gardée du client 1 envoyée.\n");
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second,
              "1 32.00 0\n2 20.00 0\n");
    EXPECT_TRUE(noms(poste + "/donnee/en-attente").empty());
}

}  // namespace
