// The throwaway PostgreSQL server of these tests (serveur_essai.sh): where its socket is, and
// the connection strings of its roles.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "e2e/execution.hpp"

namespace serveur_essai {

/// The directory of the test server's socket; empty, with a test failure that says why, when no
/// server was started for this run.
inline std::string dossier() {
    std::ifstream etat(ETAT_SERVEUR_ESSAI);
    std::string chemin;
    if (!std::getline(etat, chemin) || chemin.empty()) {
        ADD_FAILURE() << "Pas de serveur PostgreSQL d'essai (" << ETAT_SERVEUR_ESSAI
                      << " manque) : ces tests se lancent par ctest, après le test "
                         "serveur_demarrer, qui dit pourquoi il n'a pas pu démarrer.";
    }
    return chemin;
}

/// A role that the server trusts on its socket, owner of the empty database `vide`.
inline std::string chaineCaisse(const std::string& dossier) {
    return "host=" + dossier + " dbname=vide user=caisse";
}

/// The role whose password the server asks (juste); `passfile` gives it the wrong one.
inline std::string chaineRefusee(const std::string& dossier, const std::string& passfile) {
    return "host=" + dossier + " dbname=vide user=refuse passfile=" + passfile;
}

/// A password file (mode 0600, as libpq wants it) that gives the role refuse a wrong password.
inline std::string fichierMotDePasseFaux() {
    const std::string passfile = e2e::dossierTemporaire() + "/pgpass";
    e2e::ecrireFichier(passfile, "*:*:*:refuse:faux\n");
    ::chmod(passfile.c_str(), 0600);
    return passfile;
}

/// The start of libpq's words for a connection through the socket of `dossier` that failed.
inline std::string echecSurLaSocket(const std::string& dossier) {
    return "connection to server on socket \"" + dossier + "/.s.PGSQL.5432\" failed: ";
}

/// The line that says a connection to the database vide through `dossier` failed, with
/// libpq's `raison`.
inline std::string connexionImpossible(const std::string& dossier, const std::string& raison) {
    return "Connexion impossible au serveur " + dossier +
           " (base vide) : " + echecSurLaSocket(dossier) + raison;
}

/// libpq's reason when no server listens in the socket's directory.
inline const std::string SANS_SERVEUR =
    "No such file or directory; Is the server running locally and accepting connections on that "
    "socket?";

/// libpq's reason when the server refuses the password of `passfile` (fichierMotDePasseFaux).
inline std::string motDePasseRefuse(const std::string& passfile) {
    return "FATAL: password authentication failed for user \"refuse\"; password retrieved from "
           "file \"" +
           passfile + "\"";
}

/// Connects to the test server as caisse; null, with a test failure, when it cannot.
inline ConnexionServeur connecterCaisse(const std::string& dossier) {
    std::string message;
    ConnexionServeur connexion = connecterServeur(chaineCaisse(dossier), message);
    EXPECT_NE(connexion, nullptr) << message;
    return connexion;
}

}  // namespace serveur_essai
