// The shop's store: the one door through which the session loops, the screens, the entry point
// and boutique-init reach what is kept (the catalogue, the client register, the password).
#pragma once

#include <cstddef>
#include <string>

#include "app/core_logic/magasin/resultat.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/tables.hpp"

/// Chooses the store of this run, before anything is loaded: the data files of donnee/, or,
/// when donnee/serveur.conf exists, the server it names, to which the run connects at once.
/// On a server, it then takes the shop's shared lock for the run and reads what the server holds
/// under it. Done on the files and for a shop this program uses; Serveur when the connection
/// string is refused (see lireConfigurationServeur), when the server cannot be reached or
/// refuses the connection, and when it holds no shop, one on an older or a newer schema, or one
/// moved back to the files (signalerServeur says which); AReessayer when boutique-init, or any
/// connection that takes the shop's lock exclusively, holds the shop longer than a run waits
/// (quiRetientLeMagasin names it).
Resultat choisirMagasin();

/// After choisirMagasin gave AReessayer on a server, the sentence that names who held the shop
/// (their application_name, login and server process), without its newline; empty on the files
/// and when the server named no one.
std::string quiRetientLeMagasin();

/// boutique-init's way to the server: connects, as choisirMagasin does, to the server that
/// donnee/serveur.conf names, whatever it holds. Done on the files (no serveur.conf) and once
/// connected; Serveur as choisirMagasin when the string is refused or the server cannot be
/// reached. Connects once: a later call, choisirMagasin's included, uses that connection.
Resultat joindreServeur();

/// Says on standard error, after `prefixe`, in one line, why the server of a Serveur result
/// cannot be used.
void signalerServeur(const char* prefixe);

/// The server that choisirMagasin reached, as the messages name it (its host and database).
std::string serveurDuMagasin();

/// Opens the store for this run (the lock file of donnee/, see preparerVerrous), once: the
/// sessions and the loads open it themselves. Done also when the run goes without locks;
/// Interdit when the lock file exists but this run, which may write in donnee/, may not open it
/// for writing; Echec (errno) when the system refuses the locks.
Resultat ouvrirMagasin();

/// Closes the store at the end of a run: every lock of the run is given back, the connection to
/// the server closed.
void fermerMagasin();

/// When this run has lost its lock file (and so wrote nothing since), says so on standard error
/// unless a save has said it already, and returns true: the run must then end with status 1.
bool signalerMagasinPerdu();

/// Says on standard error, after `prefixe`, why the store refused this account (an Interdit
/// result's `erreur`) and what its owner can do to let it in.
void signalerInterdit(const char* prefixe, int erreur);

/// Opens the store and takes the manager's session for the rest of the run, without waiting.
/// Done (also once the lock file was lost: the saves then refuse); Occupe when another manager
/// session is open; fails as ouvrirMagasin, or Echec (errno).
Resultat prendreSessionResponsable();

/// Opens the store and loads the catalogue and the register as one snapshot (no session
/// replaces either file between the two reads): a session's start. The loaders say what they
/// must (see chargementArticles, charger_clients). Fails as ouvrirMagasin; AReessayer when the
/// store stays busy too long, Echec (errno) when it cannot be locked; on the files, Serveur (see
/// signalerServeur) when the shop has moved to its server since the run began (donnee/serveur.conf
/// there, every data file gone): nothing read then.
Resultat chargerMagasin(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                        ColonneFloat& prix, int& nbArticles, ColonneInt& numClient,
                        ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients);

/// Reads both tables again as one snapshot, printing nothing: each takes what its file holds now
/// (a missing file gives an empty table) and is noted as read whole. A file that cannot be read
/// whole leaves its table as it was and is noted so, so that it is not replaced (see
/// retenirErreurDeChargement). REQUIRES: the store open (a load or a session took it). AReessayer,
/// Echec or Serveur as chargerMagasin, the tables and the notes left as they were.
Resultat relireMagasin(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                       ColonneFloat& prix, int& nbArticles, ColonneInt& numClient,
                       ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients);

/// Looks client `numero` up in the store as it is now and, when it is there, takes its session
/// for the rest of the run: the tables are then those read once the session was held (another
/// session of this client may have saved its kitty meanwhile). Done when the client is held;
/// Occupe when another session serves it; Echec with ENOENT when the register has no such client
/// (before its session was taken, or once it was, which is then given back). Raises
/// MagasinIndisponible when the store cannot be read or locked at all, or has moved to its server
/// (see chargerMagasin).
Resultat prendreClient(int numero, ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                       ColonneFloat& prix, int& nbArticles, ColonneInt& numClient,
                       ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients);

/// Whether another session serves client `numero` now. Only asks; false when the store cannot
/// say.
bool clientServiSurUnAutrePoste(int numero);

/// While it lives, the waits of the store's operations share one budget rather than have one
/// each: for a step made of several of them (a client's quit). One at a time.
class EtapeDuMagasin {
  public:
    EtapeDuMagasin();
    ~EtapeDuMagasin();
    EtapeDuMagasin(const EtapeDuMagasin&) = delete;
    EtapeDuMagasin& operator=(const EtapeDuMagasin&) = delete;
};

/// Gives the client's first row the card state that the store holds for it now (see
/// rafraichir_etat_client). The state stays the one the session read at its start when the
/// store cannot say: silent on the files; on a server, said on standard error (a server that
/// does not answer, a failed read, a value no file would hold), and the caller goes on.
void rafraichirEtatClient(int numero_client, const ColonneInt& numClient, ColonneInt& etat,
                          int nbClients);

/// Saves the kitty of client `numero_client` from the session's table, the other rows as the
/// store has them (see sauvegarde_cagnotte_client). Done, or Echec (erreur 0: the store has said
/// why).
Resultat sauverCagnotteClient(int numero_client, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, const ColonneInt& etat, int nbClients);

/// Saves the manager's catalogue (see sauvegardArticles). Done, or Echec (erreur 0: said).
Resultat sauverArticles(const ColonneInt& ref, const ColonneFloat& poids,
                        const ColonneFloat& volume, const ColonneFloat& prix, int nbArticles);

/// Saves the manager's register, rows following their `origine` (see sauvegardeRegistre). Done,
/// or Echec (erreur 0: said).
Resultat sauverRegistre(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                        const ColonneInt& etat, int nbClients, const ColonneInt& origine);

/// What the manager's quit saved: each table, and the outcome to tell apart (see
/// sauvegardeAReproposer).
struct SauvegardeResponsable {
    bool articles = false;
    bool clients = false;
    Resultat resultat;
};

/// Saves the manager's catalogue and register at the quit: on the files as sauverArticles then
/// sauverRegistre (both tried, each failure said); on a server in one transaction, both or
/// neither (the failure said once).
SauvegardeResponsable sauverSessionResponsable(const ColonneInt& ref, const ColonneFloat& poids,
                                               const ColonneFloat& volume, const ColonneFloat& prix,
                                               int nbArticles, const ColonneInt& numClient,
                                               const ColonneFloat& cagnotte, const ColonneInt& etat,
                                               int nbClients, const ColonneInt& origine);

/// Whether a save failed because the shop's server could not be reached (said already, nothing
/// written): the screen may offer it again.
bool sauvegardeAReproposer(const Resultat& resultat);

/// Whether this run may open the manager's interface: always on the files; on a server, Serveur
/// (see signalerServeur) when the run's role is a till's (it may not read the password).
Resultat ouvrirInterfaceResponsable();

/// Checks a typed password of `longueur` bytes against the stored one, as decodageMDP does;
/// returns one of the MDP_ codes. On the files, raises MagasinIndisponible (Serveur) when the
/// password file has gone with the shop to its server (see chargerMagasin).
int verifierMotDePasse(char* saisi, std::size_t longueur);

/// Stores `premier` with the shift when the two typings are equal, as verifModifMDP does. Done,
/// or Echec (erreur 0: the reason is said on standard error).
Resultat changerMotDePasse(char* premier, std::size_t longueurPremier, char* second,
                           std::size_t longueurSecond, int decalage);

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

// ---- Moving a shop between donnee/'s files and a server (boutique-init --serveur, --fichiers).

/// The dialogue that asks a new shop's first password and its shift: it fills `mdp` with the
/// typed word (its zero byte after it) and `decalage`. Raises FinDeSaisie when the input ends.
using SaisieDuMotDePasse = void (*)(char* mdp, int& decalage);

/// Whether a move of the shop to a server was cut off before it ended (its marker is in
/// donnee/avant-serveur/): boutique-init then finishes it, or says why it cannot.
bool demenagementInterrompu();

/// Moves the shop of donnee/ to the server that `chaine` names, or, when `chaine` is null,
/// finishes the move that demenagementInterrompu found; a server that holds a shop already and
/// no data files here only gets donnee/serveur.conf (a new till joins). Asks the password with
/// `saisir` when donnee/mdp.txt is missing. Says on standard output what it did; true when done,
/// false once it has said on standard error why it refused (nothing of the state moved).
bool demenagerVersServeur(const char* chaine, SaisieDuMotDePasse saisir);

/// Brings the shop of the server that donnee/serveur.conf names back into the three data files,
/// marks it moved out there and removes donnee/serveur.conf; finishes such a move cut off before
/// it ended. True when done (said on standard output), false once the refusal is said.
bool ramenerDansFichiers();
