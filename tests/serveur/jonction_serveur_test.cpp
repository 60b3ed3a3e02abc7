// The connection to the server made as the run starts, while the person reads the interface's
// prompt: there before the first answer, named as the run's kind once it is chosen, made again
// when the server closed it meanwhile, and never waited for by a run that ends at that prompt.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app/core_logic/magasin/serveur/nom_application.hpp"
#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/processus.hpp"

namespace {

using sur_serveur::BoutiqueSurServeur;
using sur_serveur::Magasin;
using Horloge = std::chrono::steady_clock;

const Magasin MAGASIN{{{101, 1.5, 2, 10}}, {{1, 50, 0}}};

const std::string INVITE_NUMERO = "Veuillez saisir votre numéro de client : ";

#define BOUTIQUE_SUR_SERVEUR(nom, prefixe, magasin)           \
    const std::string dossier_ = serveur_essai::dossier();    \
    ASSERT_FALSE(dossier_.empty());                           \
    const BoutiqueSurServeur nom(dossier_, prefixe, magasin); \
    ASSERT_TRUE(nom.prete())

// The server's process of the run's connection named `nom`, once the server shows one (empty when
// none came within ten seconds).
std::string processusNomme(PGconn* connexion, const std::string& nom) {
    const std::string requete =
        "SELECT coalesce(min(pid)::text, '') FROM pg_stat_activity WHERE datname = "
        "current_database() AND pid <> pg_backend_pid() AND application_name = '" +
        nom + "'";
    const auto limite = Horloge::now() + std::chrono::seconds(10);
    std::string pid;
    while ((pid = base_essai::valeur(connexion, requete)).empty() && Horloge::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pid;
}

std::string nomIci(const char* sorte) {
    char hote[256] = {};
    EXPECT_EQ(::gethostname(hote, sizeof hote - 1), 0);
    return nomDApplication(sorte, hote);
}

// Before anything is typed, the server already serves the run, under the name of a run without
// a kind; the same connection then carries the till's session, named as a till.
TEST(JonctionAnticipee, LaConnexionSeFaitPendantLeChoix) {
    BOUTIQUE_SUR_SERVEUR(boutique, "avance", MAGASIN);
    const std::string poste = boutique.poste();
    const std::string erreur = e2e::dossierTemporaire() + "/erreur";
    essai::RunEnAttente run(poste, erreur, {e2e::programmeBoutique()});
    ASSERT_TRUE(run.attendreInvite("Vous choisissez l'interface n°: "));
    const std::string avant = processusNomme(boutique.connexion.get(), "boutique");
    ASSERT_FALSE(avant.empty()) << "aucune connexion avant le choix de l'interface";
    run.taper("2\n");
    ASSERT_TRUE(run.attendreInvite(INVITE_NUMERO))
        << run.sortie() << e2e::lireFichier(erreur).value_or("");
    EXPECT_EQ(processusNomme(boutique.connexion.get(), nomIci("boutique caisse")), avant);
    EXPECT_EQ(run.finir("1\n0\n100\n100\n9\n0\n"), 0) << e2e::lireFichier(erreur).value_or("");
}

// A server that closed the connection while the person read (a restart, an administrator) is
// joined again at the answer: the session goes on as if it had connected only then.
TEST(JonctionAnticipee, UneConnexionFermeeAvantLeChoixEstRefaite) {
    BOUTIQUE_SUR_SERVEUR(boutique, "refaite", MAGASIN);
    const std::string poste = boutique.poste();
    const std::string erreur = e2e::dossierTemporaire() + "/erreur";
    essai::RunEnAttente run(poste, erreur, {e2e::programmeBoutique()});
    ASSERT_TRUE(run.attendreInvite("Vous choisissez l'interface n°: "));
    const std::string avant = processusNomme(boutique.connexion.get(), "boutique");
    ASSERT_FALSE(avant.empty());
    // Its end waited for, as the server's own shutdown of it would be.
    base_essai::valeur(boutique.connexion.get(),
                       "SELECT pg_terminate_backend(" + avant + ", 10000)");
    run.taper("2\n");
    ASSERT_TRUE(run.attendreInvite(INVITE_NUMERO))
        << run.sortie() << e2e::lireFichier(erreur).value_or("");
    const std::string apres = processusNomme(boutique.connexion.get(), nomIci("boutique caisse"));
    EXPECT_FALSE(apres.empty());
    EXPECT_NE(apres, avant);
    EXPECT_EQ(run.finir("1\n0\n100\n100\n9\n0\n"), 0);
    EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), "");
}

// A run whose input ends at the interface's prompt ends then, although its server has accepted
// the connection and never answers (libpq would wait its connect_timeout of ten seconds).
TEST(JonctionAnticipee, LaFinDeLaSaisieNAttendPasLeServeur) {
    const std::string muet = e2e::dossierTemporaire();
    const int ecoute = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(ecoute, 0);
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    const std::string chemin = muet + "/.s.PGSQL.5432";
    ASSERT_LT(chemin.size(), sizeof adresse.sun_path);
    std::memcpy(adresse.sun_path, chemin.c_str(), chemin.size() + 1);
    ASSERT_EQ(::bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
    ASSERT_EQ(::listen(ecoute, 4), 0);  // never accepted: the server never answers
    const std::string poste = e2e::dossierTemporaire();
    e2e::preparerDonnees(poste, {{"serveur.conf", "host=" + muet + " dbname=boutique\n"}});
    const auto debut = Horloge::now();
    const e2e::Execution run = sur_serveur::lancerDans(poste, "");
    EXPECT_LT(Horloge::now() - debut, std::chrono::seconds(5));
    EXPECT_EQ(run.sortie, e2e::CHOIX_INTERFACE);
    EXPECT_EQ(run.erreur, e2e::FIN_DE_SAISIE);
    EXPECT_EQ(run.statut, 1);
    ::close(ecoute);
}

}  // namespace
