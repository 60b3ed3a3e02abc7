// What a store does, as a table of its operations: each store (the files of donnee/, a server)
// fills one, and the door (magasin.cpp) calls the one that choisirMagasin chose. Each operation
// keeps the contract of the door's function of the same name (magasin.hpp).
#pragma once

#include <cstddef>
#include <string>

#include "app/core_logic/magasin/etat.hpp"
#include "app/core_logic/magasin/resultat.hpp"
#include "app/core_logic/tables.hpp"

/// The operations of one store.
struct OperationsDuMagasin {
    SorteDeMagasin sorte;
    Resultat (*prendreSessionResponsable)();
    Resultat (*charger)(Instantane& instantane);
    Resultat (*relire)(Instantane& instantane);
    Resultat (*prendreClient)(int numero, Instantane& instantane);
    bool (*clientServiAilleurs)(int numero);
    /// The wait budget of a step made of several operations (see EtapeDuMagasin): begun, ended.
    void (*commencerEtape)();
    void (*finirEtape)();
    void (*rafraichirEtatClient)(int numero_client, const ColonneInt& numClient, ColonneInt& etat,
                                 int nbClients);
    void (*noterDeduction)(int numero_client, float montant);
    Resultat (*sauverCagnotteClient)(int numero_client, const ColonneInt& numClient,
                                     const ColonneFloat& cagnotte, const ColonneInt& etat,
                                     int nbClients);
    SauvegardeResponsable (*sauverSessionResponsable)(const Instantane& instantane,
                                                      const ColonneInt& origine);
    Resultat (*ouvrirInterfaceResponsable)();
    int (*verifierMotDePasse)(char* saisi, std::size_t longueur);
    Resultat (*changerMotDePasse)(char* premier, std::size_t longueurPremier, char* second,
                                  std::size_t longueurSecond, int decalage);
    bool (*signalerPerdu)();
    void (*veiller)();
    /// Who kept the store busy when choisirMagasin gave AReessayer (see quiRetientLeMagasin).
    std::string (*quiRetient)();
    /// Gives back every lock of the run, the lock file's too (boutique-init may hold it while it
    /// prepares a server), then closes what the store opened.
    void (*fermer)();
    /// The client whose save this run keeps on the till's disk (-1: none; see
    /// direSauvegardeGardee).
    int (*sauvegardeGardee)();
    /// Whether this run left no save kept on the till and set none aside (see
    /// sauvegardesEnvoyees).
    bool (*gardeesEnvoyees)();
    /// Gathers the report of boutique-init --etat (see rapportDEtat), from nothing that the run
    /// opened: no connection made, no lock taken before it.
    RapportDEtat (*rapporter)();
};
