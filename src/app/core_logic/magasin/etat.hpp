// What boutique-init --etat says of the shop of a folder: the facts that the store of donnee/
// gathers, as values that boutique-init's interface prints one a line (dire_etat.hpp), and what
// keeps a till's session from opening there now. Gathering them takes no lock, creates,
// removes or changes nothing on either store, and reads no password. The stores implement it;
// boutique-init calls it through the door.
#pragma once

#include <string>
#include <vector>

#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/resultat.hpp"

/// What an entry of donnee/ is.
enum class SorteDEntree {
    Absente,
    Fichier,    // a regular file
    Dossier,    // a directory
    Lien,       // a symbolic link, which no session follows
    Autre,      // a FIFO, a socket, a device
    Illisible,  // the system cannot say (`erreur`)
};

/// An entry of donnee/ as the system shows it: its kind, its owner and group (by their names, or
/// their numbers when they have none) and its permission bits.
struct EntreeDuDossier {
    const char* chemin = nullptr;  // its path, from the working directory
    SorteDEntree sorte = SorteDEntree::Absente;
    int erreur = 0;
    std::string proprietaire;
    std::string groupe;
    unsigned mode = 0;  // the permission bits, with the set-id and sticky bits
};

/// How the loader of a table reads its file now.
enum class LectureDeTable {
    Entiere,      // whole
    Absente,      // no such file: a session gets an empty table, and its save creates the file
    Impossible,   // the file cannot be opened (`erreur`)
    Interrompue,  // a read failed before its end (`erreur`)
    Illisible,    // a record does not convert: reading stops there (`arret`)
    Deborde,      // a record past TAILLE_MAX: reading stops there (`arret`)
};

/// A table's file: what its loader reads of it (the records a session would get), and its entry.
struct TableDuDossier {
    int enregistrements = 0;
    LectureDeTable lecture = LectureDeTable::Entiere;
    int erreur = 0;
    int arret = 0;           // the record where reading stops (1 for the first)
    int ligne = 0;           // the line of the file where that record begins
    EntreeDuDossier entree;  // with the file's path
};

/// Whether this account may use the lock file of donnee/ as a session does.
enum class AccesAuVerrou {
    Ouvrable,      // there, and this account may read and write it
    ACreer,        // missing, and the first session of this account will create it
    NonCreable,    // missing, and this account may not create it
    Interdit,      // there, and this account may not open it for reading and writing (`erreur`)
    PasUnFichier,  // there, but not a regular file (a link, a directory, a FIFO…)
};

/// What the bytes of the lock file show of the sessions open now, asked without taking any.
struct SessionsDesFichiers {
    /// The lock file could be asked (or is missing: nothing is held); `erreur` otherwise.
    bool lues = false;
    int erreur = 0;
    bool bureau = false;          // the manager's session is open
    std::vector<int> clients;     // the clients being served, in order
    bool tousLesClients = false;  // one lock holds every client's byte (all donnee/ is held)
    /// The data lock stayed held for as long as a session waits for it (ATTENTE_VERROU_MAX).
    bool donneesRetenues = false;
};

/// The shop on the files of donnee/, in the order of the report.
struct RapportDesFichiers {
    std::string dossier;            // donnee/'s path from the root
    EntreeDuDossier entreeDossier;  // donnee/ itself, through a symbolic link
    /// 0 when this account may search and write in donnee/ (as a session's save must); the
    /// system's errno otherwise.
    int accesDossier = 0;
    TableDuDossier tables[2];    // the catalogue, the client register
    EntreeDuDossier motDePasse;  // its entry only: its content is never read
    EntreeDuDossier verrou;
    AccesAuVerrou accesVerrou = AccesAuVerrou::ACreer;
    int erreurVerrou = 0;
    SessionsDesFichiers sessions;
    /// The temporary files that the next save would sweep, by name, sorted; `erreurTemporaires`
    /// when donnee/ cannot be listed.
    std::vector<std::string> temporaires;
    int erreurTemporaires = 0;
};

/// What the login of a server may do with its shop.
enum class SorteDeRole {
    Bureau,  // read and write all of it, the password included: the manager's office
    Caisse,  // read the catalogue and the register, change kitties: a till
    Aucune,  // neither
};

/// Whether libpq checks the certificate of the server it reaches.
enum class VerificationDuCertificat {
    SansTls,    // no TLS (a Unix socket, or a server that offered none)
    Aucune,     // TLS, its certificate not checked
    Autorite,   // checked against the root certificate, the host's name not
    AvecLeNom,  // checked against the root certificate, with the host's name (verify-full)
};

/// A client being served on a server, and who serves it as the server names them (its
/// application_name, login and process).
struct ClientServi {
    int numero = 0;
    std::string qui;
};

/// A till's save kept on this folder's disk, waiting to be sent (donnee/en-attente/).
struct SauvegardeEnAttente {
    int client = 0;
    long long age = 0;  // seconds since it was kept
};

/// The shop on the server that donnee/serveur.conf names, in the order of the report. Each part
/// is there once its flag is set; the parts after a fact that could not be read are not.
struct RapportDuServeur {
    bool connecte = false;
    std::string serveur;  // its host and database, as the messages name them
    std::string role;     // the login
    bool tls = false;
    std::string protocole;  // TLS's version, when in use
    std::string sslmode;    // the connection's sslmode, as libpq resolved it
    VerificationDuCertificat verification = VerificationDuCertificat::SansTls;
    bool schemaLu = false;
    /// The database holds a shop that this login may not read at all (no right on its schema):
    /// its state and version are unknown, and the login is neither a till nor an office.
    bool schemaInterdit = false;
    EtatBoutique etat = EtatBoutique::Absente;
    int version = 0;        // the schema's version, 0 when there is none
    bool sorteLue = false;  // read only where the shop's tables are known (not Absente, Recente)
    SorteDeRole sorte = SorteDeRole::Aucune;
    bool sessionsLues = false;
    std::string bureau;  // who holds the manager's session, as the server names them; empty: none
    std::vector<ClientServi> clients;  // in order of their numbers
    /// Who holds or awaits the shop's lock exclusively, keeping sessions out (empty: nobody).
    std::string retenue;
    /// The saves kept on this folder, the oldest first.
    std::vector<SauvegardeEnAttente> gardees;
};

/// What keeps a till's session from opening here now.
enum class Empechement {
    Aucun,
    DossierAbsent,       // no donnee/
    PasUnDossier,        // donnee is not a directory
    DossierIllisible,    // the system cannot say what donnee is (`erreur`)
    DossierInterdit,     // this account may not search or write in donnee/ (`erreur`)
    VerrouPasUnFichier,  // the lock file is not a regular file
    VerrouInterdit,      // this account may not open the lock file for writing (`erreur`)
    VerrouIllisible,     // the lock file cannot be asked who holds it (`erreur`)
    DonneesRetenues,     // another session held the data lock as long as a session waits
    ServeurDit,          // the server cannot serve: `detail` is the line that says why
    RoleSansDroit,       // the login may read the shop neither as a till nor as an office
    BoutiqueRetenue,     // a connection holds or awaits the shop exclusively (`retenue`)
};

/// The report of a folder's shop: its store, the facts of that store, and what keeps a till's
/// session from opening there now.
struct RapportDEtat {
    SorteDeMagasin sorte = SorteDeMagasin::Fichiers;
    RapportDesFichiers fichiers;  // on the files
    RapportDuServeur serveur;     // on a server
    Empechement empechement = Empechement::Aucun;
    int erreur = 0;
    std::string detail;

    bool ouvrable() const { return empechement == Empechement::Aucun; }
};

/// Gathers the report of the shop of this folder from its store: the files of donnee/, or,
/// when donnee/serveur.conf exists, the server it names, reached without taking the shop's lock
/// (see RapportDesFichiers, RapportDuServeur). Waits, as a session would, at most
/// ATTENTE_VERROU_MAX for a data lock or an exclusive hold of the shop to end. Takes no lock,
/// creates, removes or changes nothing, reads no password, sends nothing.
RapportDEtat rapportDEtat();
