// Test support: what donnee/ holds, as the data-layer tests compare it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "support/console.hpp"

namespace essai {

/// Every entry of donnee/ (hidden ones included) with its content; directories show as
/// "<dossier>".
inline std::map<std::string, std::string> contenuDonnees() {
    std::map<std::string, std::string> entrees;
    std::error_code erreur;
    for (const auto& e : std::filesystem::directory_iterator(DOSSIER_DONNEES, erreur)) {
        const std::string nom = e.path().filename().string();
        entrees[nom] = e.is_directory() ? "<dossier>" : lireFichier(e.path().string());
    }
    return entrees;
}

/// The permission bits of `chemin` (set-id and sticky bits included), 0 when it cannot be read.
inline mode_t droits(const char* chemin) {
    struct stat etat {};
    return ::stat(chemin, &etat) == 0 ? (etat.st_mode & 07777) : 0;
}

}  // namespace essai
