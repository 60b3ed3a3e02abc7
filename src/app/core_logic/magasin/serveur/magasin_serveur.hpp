// The shop's store on its PostgreSQL server, behind the door (magasin.hpp), which alone calls it:
// the sessions' advisory locks, the loads and the saves as transactions of the server, the
// password as the server keeps it, and what a session does when the server fails it.
#pragma once

#include <cstddef>
#include <string>

#include "app/core_logic/magasin/resultat.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/tables.hpp"

namespace magasin_serveur {

/// Opens the store on the shop that `connexion` (made from `chaine`) reaches: checks what the
/// database holds (a shop of this program's schema) and takes the shared lock of the shop's
/// sessions, waiting at most the files' budget. Done; Serveur (see raison) when the database
/// holds no shop this program uses or cannot be read; AReessayer when boutique-init, or any
/// connection that takes the shop's lock exclusively, keeps the shop longer than that (see
/// retenuePar).
Resultat ouvrir(ConnexionServeur& connexion, const std::string& chaine);

/// The line that says why the last Serveur result of this module came (without its newline).
const std::string& raison();

/// The sentence that names who kept the shop's lock when ouvrir gave AReessayer (see
/// texteDesDetenteurs), without its newline; empty when the server named no one.
const std::string& retenuePar();

/// Whether the store of this run is the server (ouvrir was done).
bool actif();

Resultat prendreSessionResponsable();
Resultat ouvrirInterfaceResponsable();
Resultat charger(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume, ColonneFloat& prix,
                 int& nbArticles, ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat,
                 int& nbClients);
Resultat prendreClient(int numero, ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                       ColonneFloat& prix, int& nbArticles, ColonneInt& numClient,
                       ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients);
bool clientServiAilleurs(int numero);
void rafraichirEtatClient(int numero_client, const ColonneInt& numClient, ColonneInt& etat,
                          int nbClients);
Resultat sauverCagnotteClient(int numero_client, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, int nbClients);
Resultat sauverResponsable(const ColonneInt& ref, const ColonneFloat& poids,
                           const ColonneFloat& volume, const ColonneFloat& prix, int nbArticles,
                           const ColonneInt& numClient, const ColonneFloat& cagnotte,
                           const ColonneInt& etat, int nbClients, const ColonneInt& origine);
int verifierMotDePasse(char* saisi, std::size_t longueur);
Resultat changerMotDePasse(char* premier, std::size_t longueurPremier, char* second,
                           std::size_t longueurSecond, int decalage);

/// When the session's locks were lost with its connection (the server restarted), says so on
/// standard error unless a save has said it already, and returns true.
bool signalerPerdu();

/// Forgets the server at the end of a run (the connection itself is the door's).
void fermer();

}  // namespace magasin_serveur
