// The shop's store on the data files of donnee/: the loaders and savers of the tables and of the
// password under the session locks of the lock file, as the door's operations (magasin.hpp),
// and what boutique-init prepares a new shop's files with (preparation.hpp).
#pragma once

#include "app/core_logic/magasin/operations.hpp"

namespace magasin_fichiers {

/// The operations of the files' store.
const OperationsDuMagasin& operations();

}  // namespace magasin_fichiers
