// A database of its own for each test on the test server, and the statements a test runs on it
// directly (libpq linked), beside the program's own.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <string>

#include "app/core_logic/connexion_serveur.hpp"
#include "serveur/serveur_essai.hpp"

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

}  // namespace base_essai
