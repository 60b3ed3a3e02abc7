// The shop's store on its PostgreSQL server: the run's connection, the sessions' advisory locks,
// the loads and the saves as transactions of the server, the password as the server keeps it,
// and what a session does when the server fails it; as the door's operations (magasin.hpp).
#pragma once

#include <string>

#include "app/core_logic/magasin/operations.hpp"
#include "app/core_logic/magasin/resultat.hpp"

struct pg_conn;

namespace magasin_serveur {

/// Connects, once, to the server that donnee/serveur.conf names (libpq loaded first), whatever
/// it holds: the run's connection, which this module keeps until its close. Done once connected
/// (a later call too); Serveur (see raisonRetenue) when libpq cannot be loaded, the string is
/// refused (see lireConfigurationServeur), or the server cannot be reached or refuses the
/// connection. REQUIRES: donnee/serveur.conf there (serveurChoisi).
Resultat joindre();

/// Whether joindre connected.
bool joint();

/// The connection that joindre made (null before it, or once closed).
pg_conn* connexionJointe();

/// The server that joindre reached, as the messages name it (its host and database).
const std::string& nom();

/// Opens the store on the shop that the connection reaches: checks what the database holds (a
/// shop of this program's schema) and takes the shared lock of the shop's sessions, waiting at
/// most the files' budget. Done; Serveur (see raisonRetenue) when the database holds no shop
/// this program uses or cannot be read; AReessayer when boutique-init, or any connection that
/// takes the shop's lock exclusively, keeps the shop longer than that (its operations'
/// quiRetient names it). What `ouverture` says the run does next is read in the same exchange.
/// REQUIRES: joindre done.
Resultat ouvrir(Ouverture ouverture = Ouverture::Seule);

/// The operations of the server's store.
const OperationsDuMagasin& operations();

}  // namespace magasin_serveur
