// What a server that logs every statement keeps of the shop's password: nothing. The password
// goes to the server as a COPY's data, which no statement log holds, on a move and on a change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "serveur/base_essai.hpp"

namespace {

// Runs `programme` with `arguments` in `poste` with `entree` typed; its status, and its
// standard error in `erreur`.
int lancer(const std::string& poste, const std::string& programme,
           const std::vector<std::string>& arguments, const std::string& entree,
           std::string& erreur) {
    const std::string fichiers = e2e::dossierTemporaire();
    e2e::ecrireFichier(fichiers + "/entree", entree);
    const int statut = e2e::executer(poste, programme, arguments, fichiers + "/entree",
                                     fichiers + "/sortie", fichiers + "/erreur");
    erreur = e2e::lireFichier(fichiers + "/erreur").value_or("?");
    return statut;
}

TEST(JournalServeur, LeMotDePasseNEstPasDansLeJournal) {
    base_essai::ServeurPropre serveur;
    ASSERT_FALSE(serveur.dossier.empty());
    const ConnexionServeur essai =
        base_essai::connecter(base_essai::chaine(serveur.dossier, "postgres"));
    ASSERT_NE(essai, nullptr);
    // As a server may have them: every statement logged, and the one that failed with its error.
    base_essai::sql(essai.get(), "ALTER SYSTEM SET log_statement = 'all'");
    base_essai::sql(essai.get(), "ALTER SYSTEM SET log_min_error_statement = 'error'");
    base_essai::sql(essai.get(), "SELECT pg_reload_conf()");
    for (int i = 0; i < 500; ++i) {
        const ConnexionServeur regard =
            base_essai::connecter(base_essai::chaine(serveur.dossier, "postgres"));
        if (base_essai::valeur(regard.get(), "SHOW log_statement") == "all") {
            break;
        }
        ::usleep(10000);
    }
    const std::string base = base_essai::nomUnique("journal");
    const std::string chaine = base_essai::creerBase(serveur.dossier, base);
    ASSERT_FALSE(chaine.empty());

    // The shop moved to the server with the password patron, shift 3 (enciphered: sdwurq).
    const std::string ici = e2e::dossierTemporaire();
    e2e::preparerDonnees(
        ici, {{"articles.txt", "101 1.50 2.00 10.00\n"}, {"client.txt", "1 50.00 0\n"}});
    std::string erreur;
    ASSERT_EQ(lancer(ici, init::programme(), {"--serveur", chaine}, "patron\npatron\n3\n", erreur),
              0)
        << erreur;
    // A manager's office whose login is a member of the manager's role changes it to neuf,
    // shift 5 (sjzk).
    base_essai::sql(essai.get(), "CREATE ROLE gerant LOGIN IN ROLE boutique_responsable");
    const std::string bureau = e2e::dossierTemporaire();
    e2e::preparerDonnees(
        bureau, {{"serveur.conf", base_essai::chaine(serveur.dossier, base, "gerant") + "\n"}});
    ASSERT_EQ(lancer(bureau, e2e::programmeBoutique(), {}, "1\npatron\n11\n0\nneuf\nneuf\n5\n12\n",
                     erreur),
              0)
        << erreur;

    const std::string journal = e2e::lireFichier(serveur.dossier + "/serveur.log").value_or("");
    // The log is on: the statements that wrote the password are there, without it.
    EXPECT_NE(journal.find("COPY boutique.mot_de_passe"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("sdwurq"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("sjzk"), std::string::npos) << journal;
    const ConnexionServeur boutique = base_essai::connecter(chaine);
    EXPECT_EQ(base_essai::valeur(boutique.get(),
                                 "SELECT chiffre || ' ' || decalage FROM boutique.mot_de_passe"),
              "sjzk 5");
}

}  // namespace
