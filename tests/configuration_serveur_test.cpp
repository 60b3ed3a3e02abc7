// The choice of the shop's server: what donnee/serveur.conf may hold, every refusal with its
// exact text, and the server beyond this machine that must be checked, as libpq resolves it.
#include "app/core_logic/magasin/serveur/configuration_serveur.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "support/console.hpp"

namespace {

// libpq's variables that choose a server or its checks, cleared for each case: a case that
// needs one sets it.
const char* const VARIABLES[] = {"PGHOST",    "PGHOSTADDR",    "PGSSLMODE",   "PGREQUIRESSL",
                                 "PGSERVICE", "PGSERVICEFILE", "PGSYSCONFDIR"};

struct Configuration : ::testing::Test {
    essai::DossierDeTravail dossier;
    std::vector<std::pair<std::string, std::string>> anciennes;

    Configuration() {
        for (const char* nom : VARIABLES) {
            if (const char* v = std::getenv(nom)) {
                anciennes.emplace_back(nom, v);
            }
            ::unsetenv(nom);
        }
        // A service file of this test's own: one server here, one far away.
        essai::ecrireFichier("services.conf",
                             "[ici]\nhost=/run/postgresql\ndbname=boutique\n"
                             "[loin]\nhost=db.example.org\ndbname=boutique\n");
        ::setenv("PGSYSCONFDIR", dossier.chemin().c_str(), 1);
        ::mkdir("donnee", 0755);
    }
    ~Configuration() override {
        for (const char* nom : VARIABLES) {
            ::unsetenv(nom);
        }
        for (const auto& [nom, valeur] : anciennes) {
            ::setenv(nom.c_str(), valeur.c_str(), 1);
        }
    }
};

struct Cas {
    const char* nom;
    std::string texte;
    RefusServeur refus;
    const char* detail = "";  // what the refusal names (libpq's message, a host), when it does
    std::vector<std::pair<const char*, const char*>> variables = {};
};

void verifierCas(const Cas& c, const std::string& repertoire) {
    for (const auto& [nom, valeur] : c.variables) {
        const std::string v = std::string(valeur) == "<services>" ? repertoire + "/services.conf"
                                                                  : std::string(valeur);
        ::setenv(nom, v.c_str(), 1);
    }
    const ConfigurationServeur obtenue = verifierChaine(c.texte);
    EXPECT_EQ(obtenue.refus, c.refus) << c.nom;
    EXPECT_EQ(obtenue.detail, c.detail) << c.nom;
    if (c.refus == RefusServeur::Aucun) {
        std::string attendue = c.texte;
        if (!attendue.empty() && attendue.back() == '\n') {
            attendue.pop_back();
        }
        EXPECT_EQ(obtenue.chaine, attendue) << c.nom;
    }
    for (const auto& [nom, valeur] : c.variables) {
        ::unsetenv(nom);
    }
}

TEST_F(Configuration, LesFormesAcceptees) {
    const Cas cas[] = {
        {"mots-clés, socket de libpq", "dbname=boutique user=caisse", RefusServeur::Aucun},
        {"fin de ligne finale", "dbname=boutique\n", RefusServeur::Aucun},
        {"dossier de socket", "host=/run/postgresql dbname=boutique", RefusServeur::Aucun},
        {"socket abstraite", "host=@boutique dbname=boutique", RefusServeur::Aucun},
        {"localhost", "host=localhost port=5433 dbname=boutique", RefusServeur::Aucun},
        {"adresse de bouclage", "host=127.0.0.1 dbname=boutique", RefusServeur::Aucun},
        {"IPv6 de bouclage", "host=::1 dbname=boutique", RefusServeur::Aucun},
        {"hostaddr de bouclage sous un nom", "host=db.example.org hostaddr=127.0.0.1",
         RefusServeur::Aucun},
        {"liste d'hôtes ici", "host=/run/postgresql,localhost dbname=boutique",
         RefusServeur::Aucun},
        {"URI sur une socket", "postgresql:///boutique?host=/run/postgresql", RefusServeur::Aucun},
        {"URI localhost", "postgresql://caisse@localhost/boutique", RefusServeur::Aucun},
        {"distant vérifié", "host=db.example.org dbname=boutique sslmode=verify-full",
         RefusServeur::Aucun},
        {"distant, autorité vérifiée", "host=db.example.org sslmode=verify-ca",
         RefusServeur::Aucun},
        {"URI distante vérifiée", "postgresql://db.example.org/boutique?sslmode=verify-full",
         RefusServeur::Aucun},
        {"PGSSLMODE vérifie un hôte distant",
         "host=db.example.org",
         RefusServeur::Aucun,
         "",
         {{"PGSSLMODE", "verify-full"}}},
        {"service ici", "service=ici", RefusServeur::Aucun, "", {{"PGSERVICEFILE", "<services>"}}},
        {"service lointain, vérifié par la chaîne",
         "service=loin sslmode=verify-full",
         RefusServeur::Aucun,
         "",
         {{"PGSERVICEFILE", "<services>"}}},
    };
    for (const Cas& c : cas) {
        verifierCas(c, dossier.chemin());
    }
}

TEST_F(Configuration, LesRefus) {
    const Cas cas[] = {
        {"vide", "", RefusServeur::Vide},
        {"une fin de ligne seule", "\n", RefusServeur::Vide},
        {"des blancs", " \t \n", RefusServeur::Vide},
        {"deux lignes", "dbname=a\ndbname=b\n", RefusServeur::PlusieursLignes},
        {"une ligne vide après", "dbname=a\n\n", RefusServeur::PlusieursLignes},
        {"un octet nul", std::string("dbname=a\0b", 10), RefusServeur::Malformee, "un octet nul"},
        {"un mot seul", "boutique", RefusServeur::Malformee,
         "missing \"=\" after \"boutique\" in connection info string"},
        {"clé inconnue", "dbname=a couleur=bleu", RefusServeur::Malformee,
         "invalid connection option \"couleur\""},
        {"guillemet non fermé", "dbname='a", RefusServeur::Malformee,
         "unterminated quoted string in connection info string"},
        {"URI mal formée", "postgresql://[::1/boutique", RefusServeur::Malformee,
         "end of string reached when looking for matching \"]\" in IPv6 host address in URI: "
         "\"postgresql://[::1/boutique\""},
        {"mot de passe", "dbname=a password=secret", RefusServeur::MotDePasse},
        {"mot de passe vide", "dbname=a password=", RefusServeur::MotDePasse},
        {"mot de passe dans l'URI", "postgresql://caisse:secret@localhost/boutique",
         RefusServeur::MotDePasse},
        {"mot de passe en paramètre d'URI", "postgresql://localhost/boutique?password=secret",
         RefusServeur::MotDePasse},
        {"distant sans sslmode", "host=db.example.org dbname=boutique",
         RefusServeur::SansVerification, "db.example.org"},
        {"distant, chiffré sans vérification", "host=db.example.org sslmode=require",
         RefusServeur::SansVerification, "db.example.org"},
        {"URI distante", "postgresql://192.168.1.10/boutique", RefusServeur::SansVerification,
         "192.168.1.10"},
        {"hostaddr distante sous localhost", "host=localhost hostaddr=10.1.2.3",
         RefusServeur::SansVerification, "10.1.2.3"},
        {"le second hôte distant", "host=/run/postgresql,db.example.org",
         RefusServeur::SansVerification, "db.example.org"},
        {"PGHOST distant",
         "dbname=boutique",
         RefusServeur::SansVerification,
         "db.example.org",
         {{"PGHOST", "db.example.org"}}},
        {"PGHOSTADDR distante",
         "dbname=boutique",
         RefusServeur::SansVerification,
         "10.1.2.3",
         {{"PGHOSTADDR", "10.1.2.3"}}},
        {"service lointain",
         "service=loin",
         RefusServeur::SansVerification,
         "db.example.org",
         {{"PGSERVICEFILE", "<services>"}}},
        {"PGSERVICE lointain",
         "dbname=boutique",
         RefusServeur::SansVerification,
         "db.example.org",
         {{"PGSERVICEFILE", "<services>"}, {"PGSERVICE", "loin"}}},
    };
    for (const Cas& c : cas) {
        verifierCas(c, dossier.chemin());
    }
}

// The file itself: what stands in its place, and a string too long to be one.
TEST_F(Configuration, LeFichier) {
    EXPECT_FALSE(serveurChoisi());
    ConfigurationServeur absent = lireConfigurationServeur(FICHIER_SERVEUR);
    EXPECT_EQ(absent.refus, RefusServeur::Illisible);
    EXPECT_EQ(absent.erreur, ENOENT);

    essai::ecrireFichier(FICHIER_SERVEUR, "host=/run/postgresql dbname=boutique\n");
    EXPECT_TRUE(serveurChoisi());
    const ConfigurationServeur lue = lireConfigurationServeur(FICHIER_SERVEUR);
    EXPECT_EQ(lue.refus, RefusServeur::Aucun);
    EXPECT_EQ(lue.chaine, "host=/run/postgresql dbname=boutique");

    essai::ecrireFichier(FICHIER_SERVEUR,
                         "dbname=" + std::string(CHAINE_SERVEUR_MAX - 7, 'a') + "\n");
    const ConfigurationServeur longue = lireConfigurationServeur(FICHIER_SERVEUR);
    EXPECT_EQ(longue.refus, RefusServeur::Malformee);
    EXPECT_EQ(longue.detail, "plus de 4096 octets");

    ::unlink(FICHIER_SERVEUR);
    ::mkdir(FICHIER_SERVEUR, 0755);
    EXPECT_TRUE(serveurChoisi());
    EXPECT_EQ(lireConfigurationServeur(FICHIER_SERVEUR).erreur, EISDIR);

    ::rmdir(FICHIER_SERVEUR);
    ::symlink("absent", FICHIER_SERVEUR);
    EXPECT_TRUE(serveurChoisi()) << "a dangling link still puts the shop on a server";
    EXPECT_EQ(lireConfigurationServeur(FICHIER_SERVEUR).erreur, ELOOP);
}

TEST_F(Configuration, LesTextes) {
    struct Texte {
        RefusServeur refus;
        int erreur;
        const char* detail;
        const char* attendu;
    };
    const Texte textes[] = {
        {RefusServeur::Illisible, EACCES, "",
         "Impossible de lire donnee/serveur.conf : Permission denied"},
        {RefusServeur::Vide, 0, "",
         "donnee/serveur.conf est vide : il doit tenir une ligne, la chaîne de connexion au "
         "serveur (host=… dbname=… user=…, ou postgresql://…)."},
        {RefusServeur::PlusieursLignes, 0, "",
         "donnee/serveur.conf doit tenir une seule ligne : la chaîne de connexion au serveur."},
        {RefusServeur::Malformee, 0, "un octet nul",
         "donnee/serveur.conf n'est pas une chaîne de connexion valable : un octet nul"},
        {RefusServeur::MotDePasse, 0, "",
         "donnee/serveur.conf contient un mot de passe : retirez-le, et mettez-le dans "
         "~/.pgpass ou dans un fichier de service."},
        {RefusServeur::SansVerification, 0, "db.example.org",
         "donnee/serveur.conf désigne un serveur hors de cette machine (db.example.org) sans "
         "vérifier son certificat : ajoutez sslmode=verify-full (ou verify-ca) à la chaîne, "
         "?sslmode=verify-full à une URI postgresql://."},
    };
    for (const Texte& t : textes) {
        ConfigurationServeur c;
        c.refus = t.refus;
        c.erreur = t.erreur;
        c.detail = t.detail;
        EXPECT_EQ(texteDuRefus(c, FICHIER_SERVEUR), t.attendu);
    }
}

}  // namespace
