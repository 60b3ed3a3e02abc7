// The built programs against a real server: unreachable, refusing the connection, or reached
// and holding no shop, each said in one line through boutique's two interfaces and
// boutique-init, with nothing else done.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/execution.hpp"
#include "e2e/serveur_commun.hpp"
#include "serveur/serveur_essai.hpp"

namespace {

TEST(ServeurE2e, InjoignableRefuseOuSansBoutique) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string vide = e2e::dossierTemporaire();
    const std::string passfile = e2e::dossierTemporaire() + "/pgpass";
    e2e::ecrireFichier(passfile, "*:*:*:refuse:faux\n");
    ::chmod(passfile.c_str(), 0600);
    const std::string socket =
        "connection to server on socket \"" + dossier + "/.s.PGSQL.5432\" failed: ";
    struct Cas {
        const char* nom;
        std::string conf;
        std::string ligne;
        std::string ligneInit = {};
    };
    const Cas cas[] = {
        {"injoignable", "host=" + vide + " dbname=vide user=caisse\n",
         "Connexion impossible au serveur " + vide +
             " (base vide) : connection to server on socket \"" + vide +
             "/.s.PGSQL.5432\" failed: No such file or directory Is the server running locally "
             "and accepting connections on that socket?"},
        {"authentification refusée", serveur_essai::chaineRefusee(dossier, passfile) + "\n",
         "Connexion impossible au serveur " + dossier + " (base vide) : " + socket +
             "FATAL: password authentication failed for user \"refuse\" password retrieved from "
             "file \"" +
             passfile + "\""},
        {"sans boutique", serveur_essai::chaineCaisse(dossier) + "\n",
         "Le serveur " + dossier +
             " (base vide) ne tient aucune boutique : lancez boutique-init pour l'y préparer.",
         "boutique-init : le serveur " + dossier +
             " (base vide) ne tient aucune boutique, et ce boutique-init ne sait pas encore en "
             "préparer une : retirez donnee/serveur.conf pour préparer la boutique dans "
             "donnee/."},
        {"sans boutique, par une URI", "postgresql://caisse@/vide?host=" + dossier,
         "Le serveur " + dossier +
             " (base vide) ne tient aucune boutique : lancez boutique-init pour l'y préparer.",
         "boutique-init : le serveur " + dossier +
             " (base vide) ne tient aucune boutique, et ce boutique-init ne sait pas encore en "
             "préparer une : retirez donnee/serveur.conf pour préparer la boutique dans "
             "donnee/."},
    };
    for (const Cas& c : cas) {
        serveur::verifierRefus(c.nom, serveur::avecConf(c.conf), c.ligne, c.ligneInit);
    }
}

}  // namespace
