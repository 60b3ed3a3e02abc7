// The saves of a session on the shop's server: a till's kitty, the manager's tables, a password
// change, each with its token, tried again on a new connection when the old one went, and a
// till's save kept on its disk while the server cannot take it (en_attente.hpp). Internal to the
// server's store: the door reaches them through its operations.
#pragma once

#include <cstddef>

#include "app/core_logic/magasin/resultat.hpp"
#include "app/core_logic/tables.hpp"

namespace magasin_serveur {

void noterDeduction(int numero_client, float montant);
Resultat sauverCagnotteClient(int numero_client, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, const ColonneInt& etat, int nbClients);
SauvegardeResponsable sauverSessionResponsable(const Instantane& t, const ColonneInt& origine);
Resultat changerMotDePasse(char* premier, std::size_t longueurPremier, char* second,
                           std::size_t longueurSecond, int decalage);

/// The client whose quit's save this session keeps on its disk (-1: none).
int sauvegardeGardee();

/// Sends the saves kept on this folder (see envoyer: one that landed is removed and said; one
/// of another shop, older than AGE_MAX_GARDEE_S or of a client removed is set aside, said; one
/// that cannot be sent now stays). REQUIRES: the store opened (its identity read).
void envoyerLesSauvegardesGardees();

/// Sets aside every save kept on this folder for `raison` (the shop moved out), each said.
void mettreDeCoteLesSauvegardesGardees(const char* raison);

/// Whether this run left no save kept here and set none aside.
bool gardeesEnvoyees();

}  // namespace magasin_serveur
