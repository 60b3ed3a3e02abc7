// The shop's store, as the sessions see it: one door to what is kept (the catalogue, the client
// register, the password), whichever store choisirMagasin chose at the start of the run, the
// files of donnee/ or a PostgreSQL server. Nothing above it asks which; each operation below
// says what both stores do, and where they differ.
#pragma once

#include <cstddef>
#include <string>

#include "app/core_logic/magasin/resultat.hpp"
#include "app/core_logic/tables.hpp"

/// When donnee/serveur.conf exists, starts connecting to the server it names, in the
/// background, while the run reads its first answers: choisirMagasin then waits only for what is
/// left of it, and says as it does now what failed. Writes nothing; nothing on the files (libpq
/// is never loaded).
void joindreEnAvance();

/// Chooses the store of this run, before anything is loaded: the data files of donnee/, or,
/// when donnee/serveur.conf exists, the server it names, to which the run connects at once.
/// On a server, it then takes the shop's shared lock for the run and reads what the server holds
/// under it. Done on the files and for a shop this program uses; Serveur when the connection
/// string is refused (see lireConfigurationServeur), when the server cannot be reached or
/// refuses the connection, and when it holds no shop, one on an older or a newer schema, or one
/// moved back to the files (signalerServeur says which); AReessayer when boutique-init, or any
/// connection that takes the shop's lock exclusively, holds the shop longer than a run waits
/// (quiRetientLeMagasin names it). `ouverture` says what the run does next, which a server reads
/// ahead (see Ouverture).
Resultat choisirMagasin(Ouverture ouverture = Ouverture::Seule);

/// The store that choisirMagasin (or, for boutique-init, joindreServeur) chose: the files until
/// then.
SorteDeMagasin sorteDuMagasin();

/// Names this run's connections to a server after the program and its kind ("boutique caisse",
/// "boutique bureau", "boutique-init"), with the machine's name: what the server shows of them.
/// Nothing on the files.
void nommerLePoste(const char* sorte);

/// After choisirMagasin gave AReessayer on a server, the sentence that names who held the shop
/// (their application_name, login and server process), without its newline; empty on the files
/// and when the server named no one.
std::string quiRetientLeMagasin();

/// Says on standard error, after `prefixe`, in one line, why the server of a Serveur result
/// cannot be used.
void signalerServeur(const char* prefixe);

/// Closes the store at the end of a run: every lock of the run is given back, the connection to
/// the server closed.
void fermerMagasin();

/// Whether, after fermerMagasin, a connection that joindreEnAvance started is still being made
/// (the run ended before it needed the server): the process must then end at once (_Exit, its
/// output flushed), without waiting for the server nor running the libraries' cleanup while
/// the connection's thread still uses them.
bool magasinEnSuspens();

/// When this run has lost its lock file (and so wrote nothing since), says so on standard error
/// unless a save has said it already, and returns true: the run must then end with status 1.
bool signalerMagasinPerdu();

/// Between two of the manager's choices, without waiting on the store: on a server, a connection
/// that the server closed meanwhile is made again at once and the manager's lock taken back;
/// raises MagasinIndisponible when the session may then write nothing more (said by the door's
/// caller, see signalerServeur). Nothing on the files.
void veillerMagasin();

/// When this run keeps its client's save on the till's disk (a server that could not take it),
/// says so on standard error, once, and returns true: the run must then end with status 1.
bool direSauvegardeGardee();

/// Whether this run left no save kept on the till and set none aside (boutique-init --envoyer);
/// always on the files.
bool sauvegardesEnvoyees();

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
Resultat chargerMagasin(Instantane& instantane);

/// Reads both tables again as one snapshot, printing nothing: each takes what its file holds now
/// (a missing file gives an empty table) and is noted as read whole. A file that cannot be read
/// whole leaves its table as it was and is noted so, so that it is not replaced (see
/// retenirErreurDeChargement). REQUIRES: the store open (a load or a session took it). AReessayer,
/// Echec or Serveur as chargerMagasin, the tables and the notes left as they were.
Resultat relireMagasin(Instantane& instantane);

/// Looks client `numero` up in the store as it is now and, when it is there, takes its session
/// for the rest of the run: the tables are then those read once the session was held (another
/// session of this client may have saved its kitty meanwhile). Done when the client is held;
/// Occupe when another session serves it; Echec with ENOENT when the register has no such client
/// (before its session was taken, or once it was, which is then given back). Raises
/// MagasinIndisponible when the store cannot be read or locked at all, or has moved to its server
/// (see chargerMagasin).
Resultat prendreClient(int numero, Instantane& instantane);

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

/// Tells the store what the checkout of client `numero_client` deducted from its kitty (the
/// kitty the cart left minus the one the checkout left): a store that lost its connection
/// meanwhile applies the session's credits and that deduction on the kitty as it finds it then.
void noterDeduction(int numero_client, float montant);

/// Saves the kitty of client `numero_client` from the session's table, the other rows as the
/// store has them (see sauvegarde_cagnotte_client). Done, or Echec (erreur 0: the store has said
/// why).
Resultat sauverCagnotteClient(int numero_client, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, const ColonneInt& etat, int nbClients);

/// Saves the manager's catalogue and register at the quit, the register's rows following their
/// `origine` (see sauvegardeRegistre): a row that comes from a row loaded which the store still
/// holds for that number keeps the kitty the store holds now (a till may have saved it since
/// the load). On the files, the catalogue then the register (see sauvegardArticles,
/// sauvegardeRegistre), both tried and each failure said; on a server in one transaction, both
/// or neither, the failure said once.
SauvegardeResponsable sauverSessionResponsable(const Instantane& instantane,
                                               const ColonneInt& origine);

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
