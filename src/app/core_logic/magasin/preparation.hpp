// What boutique-init prepares a shop with, through the store: the data files of a new shop,
// the shop on a server (its state, its preparation, its migration), and what a server holds of a
// shop. The stores implement it; boutique-init's dialogue calls it.
#pragma once

#include <string>

#include "app/core_logic/magasin/resultat.hpp"

/// The version of the schema this program reads and writes on a server. A shop on an older one
/// is migrated by boutique-init; a newer one is refused.
inline constexpr int VERSION_SCHEMA = 3;

/// The line, without its line break, that says that the shop of the server `serveur` (as the
/// messages name it) is on the schema `version`, newer than VERSION_SCHEMA, and what to do.
std::string schemaPlusRecent(const std::string& serveur, int version);

/// The start of the line that says that the shop of the server `serveur` is on the schema
/// `version`, older than VERSION_SCHEMA; what to do follows it, as each caller says it.
std::string schemaPlusAncien(const std::string& serveur, int version);

/// The start of the line that says that the shop of the server `serveur` was moved back to the
/// files of another folder (boutique-init --fichiers); what to do follows it, as each caller
/// says it.
std::string boutiqueRamenee(const std::string& serveur);

/// What a database holds of a shop.
enum class EtatBoutique {
    Absente,    // no schema boutique: no shop
    Ancienne,   // a shop on a schema older than VERSION_SCHEMA: boutique-init migrates it
    Courante,   // a shop this program uses
    Recente,    // a shop on a schema newer than this program knows
    Demenagee,  // a shop moved back to the files (boutique-init --fichiers): no session uses it
};

/// Opens the store for this run (the lock file of donnee/, see preparerVerrous), once: the
/// sessions and the loads open it themselves. Done also when the run goes without locks;
/// Interdit when the lock file exists but this run, which may write in donnee/, may not open it
/// for writing; Echec (errno) when the system refuses the locks.
Resultat ouvrirMagasin();

/// boutique-init's way to the server: connects, as choisirMagasin does, to the server that
/// donnee/serveur.conf names, whatever it holds. Done on the files (no serveur.conf) and once
/// connected; Serveur as choisirMagasin when the string is refused or the server cannot be
/// reached. Connects once: a later call, choisirMagasin's included, uses that connection.
Resultat joindreServeur();

/// The server that choisirMagasin reached, as the messages name it (its host and database).
std::string serveurDuMagasin();

/// The places of the file store that a new shop is prepared in, as boutique-init names them.
struct PlacesDuMagasin {
    const char* dossier;    // the data directory
    const char* tables[2];  // the catalogue file and the client file
    const char* motDePasse;
};
const PlacesDuMagasin& placesDuMagasin();

/// Creates the data directory of a new shop. Done when it was made; Echec with EEXIST when it
/// exists already, or with the system's errno.
Resultat creerDossierDuMagasin();

/// Holds the whole store until the run ends, so that no session loads or saves while a new
/// shop is prepared. Done; AReessayer when another session holds it; Interdit (see
/// signalerInterdit); Echec (errno), a lost lock file included.
Resultat reserverMagasin();

/// Creates the table file `chemin` (one of placesDuMagasin().tables) empty. Done, or Echec with
/// the system's errno. REQUIRES: the store reserved (reserverMagasin).
Resultat creerTableVide(const char* chemin);

/// Once a new shop's tables exist: gives the store's lock file their group and rights.
void finirPreparation();

/// Stores the first password of a new shop, with its shift, only if there is none (see
/// creerMotDePasse). Done; Echec with EEXIST when a password is stored already (nothing said);
/// Echec with erreur 0 when it could not be stored (the reason said).
Resultat creerPremierMotDePasse(char* mdp, int decalage);

// ---- boutique-init on the shop's server ----

/// What the server that joindreServeur reached holds of a shop (see lireEtatBoutique), read as
/// one snapshot. Done; Serveur (see signalerServeur) when it cannot be read. REQUIRES: the run
/// is on a server (joindreServeur done and serveurDuMagasin() not empty).
Resultat boutiqueDuServeur(EtatBoutique& etat, int& version);

/// Whether the login of this run may prepare a new shop over the one moved back to the files
/// that the server holds: only a role with the rights of its tables' owner may (see
/// lireProprietaire). Done (a server without tables too); Serveur (see signalerServeur) with
/// the line that names their owner, or when the server refused.
Resultat verifierProprietaire();

/// Prepares a new shop on the server in one transaction: the schema (from nothing, or anew over
/// a shop moved back to the files), empty tables, and the password `mdp` enciphered with
/// `decalage` as the password file holds it; all of it while this run holds the shop alone
/// (see prendreBoutiqueSeule), waiting for it as long as a session waits for its own lock.
/// `sqlRoles` receives the statements an administrator must run when the roles could not be
/// created (see preparerSchema). Done; Occupe when the server holds a shop in use by then
/// (nothing written); Serveur (see signalerServeur) when a session still held the shop, or the
/// server refused or failed, nothing written. `mdp` is left as given.
Resultat preparerBoutiqueServeur(const char* mdp, int decalage, std::string& sqlRoles);

/// Migrates the server's shop from schema `depuis` to VERSION_SCHEMA in one transaction, its
/// rows kept, while this run holds the shop alone as preparerBoutiqueServeur does; `sqlRoles`
/// as preparerBoutiqueServeur. Done; Occupe when the shop is no longer on schema `depuis`
/// (nothing written); Serveur as preparerBoutiqueServeur, and when the login has not the rights
/// of the tables' owner (the line names the owner) or a row holds a value that the new version
/// refuses (the line names the row).
Resultat migrerBoutiqueServeur(int depuis, std::string& sqlRoles);
