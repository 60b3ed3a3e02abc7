// A donnee/serveur.conf that cannot be used: every refusal, through boutique's two interfaces and
// boutique-init, before any server is reached (none is needed).
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "e2e/serveur_commun.hpp"

namespace {

TEST(ServeurConf, ChaqueRefusArreteAvantToutChargement) {
    struct Cas {
        const char* nom;
        std::string conf;
        std::string ligne;
    };
    const Cas cas[] = {
        {"vide", "",
         "donnee/serveur.conf est vide : il doit tenir une ligne, la chaîne de connexion au "
         "serveur (host=… dbname=… user=…, ou postgresql://…)."},
        {"deux lignes", "dbname=boutique\nuser=caisse\n",
         "donnee/serveur.conf doit tenir une seule ligne : la chaîne de connexion au serveur."},
        {"mal formée", "host=/run/postgresql boutique\n",
         "donnee/serveur.conf n'est pas une chaîne de connexion valable : missing \"=\" after "
         "\"boutique\" in connection info string"},
        {"mot de passe", "postgresql://caisse:secret@localhost/boutique\n",
         "donnee/serveur.conf contient un mot de passe : retirez-le, et mettez-le dans "
         "~/.pgpass ou dans un fichier de service."},
        {"distant sans vérification", "host=db.example.org dbname=boutique sslmode=require\n",
         "donnee/serveur.conf désigne un serveur hors de cette machine (db.example.org) sans "
         "vérifier son certificat : ajoutez sslmode=verify-full (ou verify-ca) à la chaîne, "
         "?sslmode=verify-full à une URI postgresql://."},
    };
    for (const Cas& c : cas) {
        serveur::verifierRefus(c.nom, serveur::avecConf(c.conf), c.ligne);
    }
}

// A libpq older than 14 (without pipeline mode) is refused in one line that names the version
// needed, by boutique once the interface is chosen and by boutique-init, before any server is
// reached.
TEST(ServeurConf, UneLibpqTropAncienneRefusee) {
    const std::string ligne =
        "Impossible de charger libpq, la bibliothèque du serveur : libpq.so.5 est antérieure à la "
        "version 14 que ce programme demande (PQenterPipelineMode absent)";
    const e2e::Donnees avant = serveur::avecConf("host=/nulle-part dbname=boutique\n");
    const auto avecLibpqAncienne = [](const std::string& programme) {
        e2e::Options options;
        options.programme = "/usr/bin/env";
        options.arguments = {"LD_LIBRARY_PATH=" LIBPQ_ANCIENNE, programme};
        return options;
    };
    for (const auto& [choix, dit] :
         {std::pair{"1\n", e2e::CHOISI_RESPONSABLE}, std::pair{"2\n", e2e::CHOISI_CLIENT}}) {
        SCOPED_TRACE(choix);
        e2e::Ecran attendu;
        attendu.out(e2e::CHOIX_INTERFACE + dit).err(ligne + "\n");
        e2e::verifier(e2e::lancer(std::string(choix) + "1\npatron\n12\n", avant,
                                  avecLibpqAncienne(e2e::programmeBoutique())),
                      attendu, avant, 1);
    }
    e2e::Ecran attendu;
    attendu.err("boutique-init : " + ligne + "\n");
    const e2e::Donnees conf = {{"serveur.conf", avant.at("serveur.conf")}};
    e2e::verifier(e2e::lancer("patron\npatron\n3\n", conf, avecLibpqAncienne(init::programme())),
                  attendu, conf, 1);
}

}  // namespace
