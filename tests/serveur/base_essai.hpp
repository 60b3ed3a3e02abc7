// A database of its own for each test on the test server, and the statements a test runs on it
// directly (libpq linked), beside the program's own.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "e2e/execution.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/processus.hpp"

namespace base_essai {

/// A name that no other test, nor another run of this one, gives its database or its role.
inline std::string nomUnique(const std::string& prefixe) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string nom = prefixe + "_" + test->name() + "_" + std::to_string(::getpid());
    for (char& c : nom) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return nom;
}

/// The connection string of `role` to `base` through the socket of `dossier`.
inline std::string chaine(const std::string& dossier, const std::string& base,
                          const std::string& role = "essai") {
    return "host=" + dossier + " dbname=" + base + " user=" + role;
}

/// Connects with `chaine`; null, with a test failure, when it cannot.
inline ConnexionServeur connecter(const std::string& chaine) {
    std::string message;
    ConnexionServeur connexion = connecterServeur(chaine, message);
    EXPECT_NE(connexion, nullptr) << message;
    return connexion;
}

/// Runs `requete` and expects it done; its result.
inline ResultatServeur sql(PGconn* connexion, const std::string& requete) {
    ResultatServeur r = executer(connexion, requete.c_str());
    const ExecStatusType statut = PQresultStatus(r.get());
    EXPECT_TRUE(statut == PGRES_COMMAND_OK || statut == PGRES_TUPLES_OK)
        << requete << " : " << messageDuServeur(connexion, r.get());
    return r;
}

/// The first value of the first row that `requete` gives ("<aucune>" without one).
inline std::string valeur(PGconn* connexion, const std::string& requete) {
    const ResultatServeur r = sql(connexion, requete);
    return PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "<aucune>";
}

/// Runs `requete` until it gives `attendu`, within essai::DELAI_INVITE: true once it did. A run
/// that has ended gives its locks back only when its server process ends, a moment later.
inline bool attendreValeur(PGconn* connexion, const std::string& requete,
                           const std::string& attendu) {
    const auto limite = std::chrono::steady_clock::now() + essai::DELAI_INVITE;
    while (valeur(connexion, requete) != attendu) {
        if (std::chrono::steady_clock::now() >= limite) {
            return false;
        }
        ::usleep(1000);
    }
    return true;
}

/// Creates, as the superuser essai, the database `base` owned by `proprietaire` (a login role
/// made for it unless it is essai); its connection string for the owner.
inline std::string creerBase(const std::string& dossier, const std::string& base,
                             const std::string& proprietaire = "essai") {
    const ConnexionServeur essai = connecter(chaine(dossier, "postgres"));
    if (essai == nullptr) {
        return "";
    }
    if (proprietaire != "essai") {
        sql(essai.get(), "CREATE ROLE " + proprietaire + " LOGIN");
    }
    sql(essai.get(), "CREATE DATABASE " + base + " OWNER " + proprietaire);
    return chaine(dossier, base, proprietaire);
}

/// What preparerSchema gives an administrator to run when no role of the shop exists and the
/// connection may create none.
inline const std::string SQL_ROLES =
    "CREATE ROLE boutique_caisse NOLOGIN;\n"
    "CREATE ROLE boutique_responsable NOLOGIN;\n"
    "GRANT USAGE ON SCHEMA boutique TO boutique_caisse, boutique_responsable;\n"
    "GRANT EXECUTE ON FUNCTION boutique.reel_lisible(text) TO boutique_caisse, "
    "boutique_responsable;\n"
    "GRANT SELECT ON boutique.etat, boutique.articles, boutique.clients TO "
    "boutique_caisse;\n"
    "GRANT UPDATE (cagnotte) ON boutique.clients TO boutique_caisse;\n"
    "GRANT SELECT (jeton), INSERT (jeton, client, cagnotte_avant, cagnotte_apres, credits, "
    "deduction, sorte) ON boutique.sauvegardes TO boutique_caisse;\n"
    "GRANT ALL ON ALL TABLES IN SCHEMA boutique TO boutique_responsable;\n"
    "GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA boutique TO "
    "boutique_responsable;\n";

/// A server of the test's own (serveur_essai.sh), for what concerns the whole server (its
/// roles), or its TLS (`tls`: it listens on 127.0.0.1 too, TLS only, with a certificate for
/// localhost): started by the constructor, stopped by the destructor. `dossier` is its socket's
/// directory, empty (with a test failure) when it could not start.
class ServeurPropre {
  public:
    explicit ServeurPropre(bool tls = false) : etat_(e2e::dossierTemporaire() + "/etat") {
        // exec: the script's parent is this test, whose end stops the server in any case.
        const std::string demarrer = std::string("exec ") + SCRIPT_SERVEUR_ESSAI + " demarrer " +
                                     etat_ + (tls ? " tls" : "") + " >/dev/null";
        EXPECT_EQ(std::system(demarrer.c_str()), 0) << demarrer;
        std::istringstream lu(e2e::lireFichier(etat_).value_or(""));
        std::getline(lu, dossier);
        std::getline(lu, port);
        std::getline(lu, autorite);
        EXPECT_FALSE(dossier.empty());
    }
    ~ServeurPropre() {
        const std::string arreter = std::string(SCRIPT_SERVEUR_ESSAI) + " arreter " + etat_;
        EXPECT_EQ(std::system(arreter.c_str()), 0) << arreter;
    }
    ServeurPropre(const ServeurPropre&) = delete;
    ServeurPropre& operator=(const ServeurPropre&) = delete;

    std::string dossier;
    /// With TLS: the port it listens on (its socket's too), and the certificate of the
    /// authority that signed its own, as sslrootcert takes it. Empty otherwise.
    std::string port;
    std::string autorite;

  private:
    std::string etat_;
};

}  // namespace base_essai
