// The throwaway PostgreSQL server of these tests (serveur_essai.sh): where its socket is, and
// the connection strings of its roles.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

}  // namespace serveur_essai
