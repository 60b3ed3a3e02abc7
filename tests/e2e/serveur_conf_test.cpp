// A donnee/serveur.conf that cannot be used: every refusal, through boutique's two interfaces and
// boutique-init, before any server is reached (none is needed).
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
