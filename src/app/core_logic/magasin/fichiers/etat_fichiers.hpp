// What boutique-init --etat reports of the shop on the files of donnee/ (see etat.hpp).
#pragma once

#include "app/core_logic/magasin/etat.hpp"

namespace magasin_fichiers {

/// Gathers the report of the files' store (see rapportDEtat): donnee/ and this account's access
/// to it, each table as its loader reads it now, the password file and the lock file by their
/// entries alone, the sessions that the lock file's bytes show, the temporary files that the
/// next save would sweep. Stops after donnee/ itself when it is not a directory.
RapportDEtat rapporter();

}  // namespace magasin_fichiers
