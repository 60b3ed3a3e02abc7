// The shop as a PostgreSQL server keeps it: the schema `boutique` of one database (its version,
// the catalogue, the client register, the manager's password), the two group roles, and the
// statements that read and write it. Every statement is parameterised (see executer).
#pragma once

#include <chrono>
#include <string>

#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/tables.hpp"

struct pg_conn;
struct pg_result;

// VERSION_SCHEMA and EtatBoutique: see preparation.hpp, which boutique-init reads them from.

/// The group roles: a till's may read the catalogue, the register and the version and change
/// kitties; the manager's may read and write all of the shop.
inline constexpr const char* ROLE_CAISSE = "boutique_caisse";
inline constexpr const char* ROLE_RESPONSABLE = "boutique_responsable";

/// What a statement or a transaction of the server gave.
struct ReponseServeur {
    bool fait = true;
    std::string code;     // the SQLSTATE when the server refused, empty otherwise
    std::string message;  // libpq's message on one line (see messageDuServeur) when not done

    /// The connection itself is gone (the server stopped, the network cut): nothing was done.
    bool connexionPerdue = false;
    /// The server did not answer within the exchange's bound (see executer): the connection
    /// was closed, so it counts as gone too.
    bool sansReponse = false;
    /// A COMMIT had gone whole to the server when it stopped answering (see valider): the
    /// transaction may have been done.
    bool peutEtreFait = false;
    /// A serialisation failure or a deadlock (40001, 40P01): the transaction may be run again.
    bool aRejouer() const { return code == "40001" || code == "40P01"; }
    /// The role of this connection may not do it (42501).
    bool droitRefuse() const { return code == "42501"; }
};

/// What `resultat` (null: libpq could not allocate one) says of the statement just run on
/// `connexion`.
ReponseServeur reponseDe(pg_conn* connexion, pg_result* resultat);

/// Reads what the database of `connexion` holds of a shop; `version` is the schema's version
/// (0 when Absente).
ReponseServeur lireEtatBoutique(pg_conn* connexion, EtatBoutique& etat, int& version);

/// Whether the role of `connexion` may do the manager's work on the shop (read the password,
/// write the catalogue and the register's rows): false for a till's role. REQUIRES: a shop
/// there (EtatBoutique other than Absente); a role without any right on it gets 42501.
ReponseServeur lireDroitResponsable(pg_conn* connexion, bool& responsable);

/// The whole shop as one consistent read gives it: the tables as the loaders fill them, each
/// client row with its identity, and the password as the file holds it.
struct InstantaneServeur : Instantane {
    /// The identity of each client row: it stays with the row while the register is saved, so
    /// that a row can be followed from a load to a save (see ecrireRegistre).
    ColonneInt identite{};
};

/// Runs BEGIN with `isolation` ("REPEATABLE READ READ ONLY", "SERIALIZABLE", ...), COMMIT,
/// ROLLBACK on `connexion`. A COMMIT left unanswered once sent is peutEtreFait.
ReponseServeur commencer(pg_conn* connexion, const char* isolation);
ReponseServeur valider(pg_conn* connexion);
void annuler(pg_conn* connexion);

/// How many times boutique-init runs a transaction that the server refused for another
/// transaction's sake before it says the failure.
inline constexpr int ESSAIS_TRANSACTION = 5;

/// Runs `etapes` (which give a ReponseServeur) in one SERIALIZABLE transaction on `connexion`:
/// committed when they are done and `ecrire` (made true before each try) is still true, rolled
/// back otherwise; run again, ESSAIS_TRANSACTION times at most, when the server refused it for
/// another transaction's sake: a conflict (see aRejouer), or the same new name (a schema) made by
/// another run meanwhile (23505). A transaction whose connection was lost is not run again.
template <typename Etapes>
ReponseServeur enUneTransaction(pg_conn* connexion, bool& ecrire, Etapes&& etapes) {
    for (int essai = 1;; ++essai) {
        ecrire = true;
        ReponseServeur r = commencer(connexion, "SERIALIZABLE");
        if (r.fait) {
            r = etapes();
        }
        if (r.fait && ecrire) {
            r = valider(connexion);
        } else if (!r.connexionPerdue) {
            annuler(connexion);
        }
        if (r.fait || r.connexionPerdue || !(r.aRejouer() || r.code == "23505") ||
            essai == ESSAIS_TRANSACTION) {
            return r;
        }
    }
}

/// Reads the catalogue and the register into `instantane`, in their order. REQUIRES: within a
/// transaction when both must be one consistent read.
ReponseServeur lireTables(pg_conn* connexion, InstantaneServeur& instantane);

/// Reads the stored password: the enciphered word (at most MDP_LONGUEUR_MAX bytes) and its
/// shift, as the password file holds them. `present` is false when the shop has none yet. No
/// copy is left but `chiffre`, which the caller wipes, and the connection's buffers (see
/// couvrirEchanges).
ReponseServeur lireMotDePasse(pg_conn* connexion, std::string& chiffre, int& decalage,
                              bool& present);

/// Replaces the catalogue by the `nbArticles` rows given, in their order. REQUIRES: within a
/// transaction (the manager's save writes catalogue and register in one).
ReponseServeur ecrireCatalogue(pg_conn* connexion, const ColonneInt& ref, const ColonneFloat& poids,
                               const ColonneFloat& volume, const ColonneFloat& prix,
                               int nbArticles);

/// Replaces the register by the `nbClients` rows given, in their order. A row whose
/// `identite` is that of a row the server holds keeps it; a row with identity 0 gets a new
/// one. REQUIRES: within a transaction.
ReponseServeur ecrireRegistre(pg_conn* connexion, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, const ColonneInt& etat,
                              const ColonneInt& identite, int nbClients);

/// Reads the card state of the first row of client `numero` into `etat`; `trouve` is false when
/// the register has no row for that number (`etat` is left then). A value that no file would
/// hold is refused, `etat` left as it was.
ReponseServeur lireEtatCarte(pg_conn* connexion, int numero, int& etat, bool& trouve);

/// Gives the first row of client `numero` the kitty `cagnotte`; `trouve` is false when the
/// register has no row for that number (nothing is written then).
ReponseServeur ecrireCagnotte(pg_conn* connexion, int numero, float cagnotte, bool& trouve);

/// Stores the enciphered password and its shift, replacing the one stored.
ReponseServeur ecrireMotDePasse(pg_conn* connexion, const std::string& chiffre, int decalage);

/// A float as the server stores it: the text the data files would hold (two decimals) when
/// that text reads back as the same float, its shortest exact form otherwise (every digit of a
/// subnormal, which reelDe reads only exactly), so that a session on the server reads the very
/// floats the files would give it.
std::string texteDuReel(float valeur);

/// A float of a text the server holds, as the loaders read one: the whole text is one number
/// as convertirReel takes it (blanks before it, none after). False, `valeur` left as it was,
/// for any other text: one that is not a number, not finite, out of a float's range, or so
/// small that it would lose its precision. The schema's check (reel_lisible) refuses each of
/// those too.
bool reelDe(const char* texte, float& valeur);

/// The float that a session reads back from the data files once their writer has written
/// `valeur` (two decimals): what a session's save must store for the next session to read what
/// it would read on the files. `valeur` itself when the writer cannot write it.
float reelCommeEcrit(float valeur);

/// Creates the shop's schema in the database of `connexion`, or migrates a shop of schema
/// `depuis` (0: none) to VERSION_SCHEMA; creates the two group roles when this connection may
/// (CREATEROLE or superuser), and grants them the tables. From 0 the shop is new: the tables of
/// this version, empty, no password, no mark (the tables of a shop moved out are kept, emptied,
/// and brought from their version to this one); from an older version the rows are kept, and a
/// row that the new version's checks refuse refuses the migration (its table and position named
/// as lireTables names them); from VERSION_SCHEMA the shop is kept and only the roles and
/// grants are made again. When a role is missing and cannot be created, `sqlRoles` receives the
/// statements an administrator must run (the roles and all the grants); it is empty otherwise.
/// REQUIRES: within a transaction (a savepoint keeps it going when another run creates a role
/// meanwhile); only the owner of the tables may alter them (see lireProprietaire), and no
/// session should be using the shop (see prendreBoutiqueSeule).
ReponseServeur preparerSchema(pg_conn* connexion, int depuis, std::string& sqlRoles);

/// The role that owns the shop's tables (`proprietaire`, empty when there are none) and whether
/// the role of `connexion` (`role`, current_user) has its rights: it is that role, a member that
/// inherits them, or a superuser, as altering or dropping the tables needs. When they have
/// several owners, the first (by table name) of those whose rights it lacks.
ReponseServeur lireProprietaire(pg_conn* connexion, std::string& proprietaire, std::string& role,
                                bool& aSesDroits);

/// Takes (CLE_BOUTIQUE, OBJET_BOUTIQUE) exclusively for the session of `connexion`, waiting at
/// most `attente` for the sessions that hold it shared: the connection's lock_timeout is set to
/// `attente` (as a session sets its own), so that its later statements wait no longer for a
/// lock either. `prise` is false when it was still held after that wait. Held until
/// rendreBoutique, or the end of the connection.
ReponseServeur prendreBoutiqueSeule(pg_conn* connexion, std::chrono::milliseconds attente,
                                    bool& prise);
void rendreBoutique(pg_conn* connexion);

/// Marks the shop as moved back to the files: every session refuses it from then on.
/// REQUIRES: within a transaction.
ReponseServeur marquerDemenagee(pg_conn* connexion);

/// The mark that a move of a shop from the files left on the server (empty: none), written in
/// the move's transaction, so that a move that was cut off can be recognised and finished.
ReponseServeur lireJetonDeDemenagement(pg_conn* connexion, std::string& jeton);
ReponseServeur ecrireJetonDeDemenagement(pg_conn* connexion, const std::string& jeton);

/// Advisory locks of the shop's sessions, in PostgreSQL's two-key form, each held by the
/// connection of the session that takes it (freed when its process dies): (CLE_BOUTIQUE,
/// OBJET_BOUTIQUE) shared by every session for its whole run and exclusive while boutique-init
/// moves the shop back to the files, migrates it or prepares one; (CLE_BOUTIQUE, OBJET_RESPONSABLE)
/// the manager's session; (CLE_CLIENT, n) the session of client n.
inline constexpr int CLE_BOUTIQUE = 0x626f7574;  // "bout"
inline constexpr int CLE_CLIENT = 0x626f7563;    // "bouc"
inline constexpr int OBJET_BOUTIQUE = 0;
inline constexpr int OBJET_RESPONSABLE = 1;
