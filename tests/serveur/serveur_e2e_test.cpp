// The built programs against a real server: unreachable, refusing the connection, or reached
// and holding no shop, each said in one line through boutique's two interfaces and
// boutique-init, with nothing else done.
#include <gtest/gtest.h>

#include <string>

#include "e2e/execution.hpp"
#include "e2e/serveur_commun.hpp"
#include "serveur/serveur_essai.hpp"

namespace {

TEST(ServeurE2e, InjoignableRefuseOuSansBoutique) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string vide = e2e::dossierTemporaire();
    const std::string passfile = serveur_essai::fichierMotDePasseFaux();
    const std::string sansBoutique =
        "Le serveur " + dossier +
        " (base vide) ne tient aucune boutique : lancez boutique-init pour l'y préparer.";
    struct Cas {
        const char* nom;
        std::string conf;
        std::string ligne;
        bool avecInit = true;  // boutique-init prepares a shop where there is none
    };
    const Cas cas[] = {
        {"injoignable", "host=" + vide + " dbname=vide user=caisse\n",
         serveur_essai::connexionImpossible(vide, serveur_essai::SANS_SERVEUR)},
        {"authentification refusée", serveur_essai::chaineRefusee(dossier, passfile) + "\n",
         serveur_essai::connexionImpossible(dossier, serveur_essai::motDePasseRefuse(passfile))},
        {"sans boutique", serveur_essai::chaineCaisse(dossier) + "\n", sansBoutique, false},
        {"sans boutique, par une URI", "postgresql://caisse@/vide?host=" + dossier, sansBoutique,
         false},
    };
    for (const Cas& c : cas) {
        serveur::verifierRefus(c.nom, serveur::avecConf(c.conf), c.ligne, "", c.avecInit);
    }
}

}  // namespace
