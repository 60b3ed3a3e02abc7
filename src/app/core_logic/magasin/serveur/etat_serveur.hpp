// What boutique-init --etat reports of the shop on the server that donnee/serveur.conf names
// (see etat.hpp).
#pragma once

#include "app/core_logic/magasin/etat.hpp"

namespace magasin_serveur {

/// Gathers the report of the server's store (see rapportDEtat) on a connection of its own,
/// whose statements may write nothing, as a session would find the shop: who holds it
/// exclusively (waited for as a session waits, at most ATTENTE_VERROU_MAX), what the database
/// holds of it, what this login may do with it, and the sessions open on it. Takes none of the
/// shop's locks, reads no password, sends nothing pending; the run's own connection (joindre)
/// is neither made nor used. The report stops at the first fact that cannot be read, its line
/// in `detail`.
RapportDEtat rapporter();

}  // namespace magasin_serveur
