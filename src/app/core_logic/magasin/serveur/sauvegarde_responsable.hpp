// The manager's save on the shop's server, as one try of its transaction makes it: each row of
// the register followed from the session's last load to the rows the server holds now by its
// identity, so that a kitty that a till saved since the load stands, then both tables written.
#pragma once

#include "app/core_logic/magasin/serveur/reponse_serveur.hpp"
#include "app/core_logic/tables.hpp"

struct pg_conn;

/// The identity of each row of the register as the session's last load read it (see
/// InstantaneServeur), and how many rows it read: the manager's save follows its rows by them.
struct IdentitesChargees {
    ColonneInt identite{};
    int nb = 0;
};

/// One try of the manager's save of `t`: reads the register as the server holds it now; a row of
/// `t` whose `origine` is a row loaded (see `chargees`) that the server still holds for the row's
/// number takes the kitty the server has now and keeps that row's identity, every other row keeps
/// its own kitty and gets a new identity; then replaces the catalogue and the register by the
/// rows of `t`, every amount as the files' writer leaves it (see reelCommeEcrit).
/// REQUIRES: within one transaction, so that both tables are written or neither. The answer of
/// the first statement that fails, written or not.
ReponseServeur ecrireSauvegardeResponsable(pg_conn* connexion, const Instantane& t,
                                           const ColonneInt& origine,
                                           const IdentitesChargees& chargees);
