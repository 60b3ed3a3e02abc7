// What a statement of the shop's server gave, and the helpers that every statement of the shop
// goes through beside executer: a statement without rows, a refusal of this program's own, and
// the values of a result read as the loaders read theirs.
#pragma once

#include <initializer_list>
#include <string>

struct pg_conn;
struct pg_result;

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
    /// A write that held its transaction's COMMIT had gone whole to the server when it stopped
    /// answering, before the answers that come ahead of the COMMIT's: the transaction may have
    /// been done all the same, which only the server can tell (see verifierLArrivee).
    bool envoyeeEntiere = false;
    /// A serialisation failure or a deadlock (40001, 40P01): the transaction may be run again.
    bool aRejouer() const { return code == "40001" || code == "40P01"; }
    /// The role of this connection may not do it (42501).
    bool droitRefuse() const { return code == "42501"; }
};

/// What `resultat` (null: libpq could not allocate one) says of the statement just run on
/// `connexion`.
ReponseServeur reponseDe(pg_conn* connexion, pg_result* resultat);

/// Runs `requete`, a statement that returns no rows, with its values apart (see executer).
ReponseServeur lancerRequete(pg_conn* connexion, const char* requete,
                             std::initializer_list<const char*> parametres = {});

/// Runs `requete`, a statement that gives one boolean, with its values apart (see executer):
/// `oui` when it gave one row whose first value is true.
ReponseServeur demanderOuiNon(pg_conn* connexion, const char* requete,
                              std::initializer_list<const char*> parametres, bool& oui);

/// The outcome of `resultat`, a statement's that gives one boolean, as demanderOuiNon reads it.
ReponseServeur ouiNonDe(pg_conn* connexion, pg_result* resultat, bool& oui);

/// A failure of this program's own making (a value the server holds that no file would), said
/// by `message`.
ReponseServeur refusDuProgramme(std::string message);

/// A whole int of a result between `minimum` and `maximum`, or false.
bool entierDe(const char* texte, long long minimum, long long maximum, long long& valeur);
/// A whole int of a result, or false.
bool entierDe(const char* texte, int& valeur);

/// A float of a text the server holds, as the loaders read one: the whole text is one number
/// as convertirReel takes it (blanks before it, none after). False, `valeur` left as it was,
/// for any other text: one that is not a number, not finite, out of a float's range, or so
/// small that it would lose its precision. The schema's check (reel_lisible) refuses each of
/// those too.
bool reelDe(const char* texte, float& valeur);

/// The refusal of a row of `table` at position `ligne` whose value no file would hold.
ReponseServeur valeurIllisible(const char* table, int ligne);
