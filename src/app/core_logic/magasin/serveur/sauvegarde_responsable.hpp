// The manager's save on the shop's server, as the statements of one write: the catalogue
// replaced, then each row of the register followed from the session's last load to the rows the
// server holds now by its identity, on the server itself, so that a kitty that a till saved since
// the load stands without a read of its own.
#pragma once

#include <vector>

#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/tables.hpp"

/// The identity of each row of the register as the session's last load read it (see
/// InstantaneServeur), and how many rows it read: the manager's save follows its rows by them.
struct IdentitesChargees {
    ColonneInt identite{};
    int nb = 0;
};

/// The statements of the manager's save of `t`, to run in one transaction (both tables are
/// written or neither), in one exchange with what else it holds: the catalogue replaced by the
/// rows of `t`; then the register: a row of `t` whose `origine` is a row loaded (see `chargees`)
/// that the server still holds for the row's number takes the kitty the server holds now, and
/// the first such row keeps that row's identity; every other row keeps its own kitty and gets a
/// new identity; the rows the server holds that no row of `t` follows are removed. Every amount
/// as the files' writer leaves it (see reelCommeEcrit), on the server too for the kitties it
/// keeps. A row is written only when it changes: a till that saved another kitty meanwhile is no
/// conflict.
std::vector<Requete> requetesDeLaSauvegardeResponsable(const Instantane& t,
                                                       const ColonneInt& origine,
                                                       const IdentitesChargees& chargees);
