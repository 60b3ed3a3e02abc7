// What boutique-init and the sessions say of a shop on another version of the schema, or moved
// back to the files.
#include "app/core_logic/magasin/preparation.hpp"

#include <string>

namespace {

// The line's start for a shop of schema `version`, `comparaison` ("plus récent"…) than this
// program's.
std::string schema(const std::string& serveur, int version, const char* comparaison) {
    return "La boutique du serveur " + serveur + " a un schéma " + comparaison + " (version " +
           std::to_string(version) + ") que ce programme (version " +
           std::to_string(VERSION_SCHEMA) + ")";
}

}  // namespace

std::string schemaPlusRecent(const std::string& serveur, int version) {
    return schema(serveur, version, "plus récent") + " : installez le boutique qui la tient.";
}

std::string schemaPlusAncien(const std::string& serveur, int version) {
    return schema(serveur, version, "plus ancien");
}

std::string boutiqueRamenee(const std::string& serveur) {
    return "La boutique du serveur " + serveur +
           " a été ramenée dans les fichiers d'un autre dossier (boutique-init --fichiers)";
}
