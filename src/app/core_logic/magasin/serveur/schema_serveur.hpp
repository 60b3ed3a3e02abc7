// The shop's schema on its server: the schema `boutique` of one database (its version, its
// tables and their checks, the two group roles and their rights), what a database holds of a
// shop, the shop's advisory locks, and the marks of a move.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/reponse_serveur.hpp"

/// The group roles: a till's may read the catalogue, the register and the shop's state, change
/// kitties and note its saves (reading back their tokens only); the manager's may read and write
/// all of the shop.
inline constexpr const char* ROLE_CAISSE = "boutique_caisse";
inline constexpr const char* ROLE_RESPONSABLE = "boutique_responsable";

/// The kinds of a save, as boutique.sauvegardes names them (its check lists them): a till's
/// kitty, the manager's tables, a password change.
inline constexpr const char* SAUVEGARDE_CAISSE = "caisse";
inline constexpr const char* SAUVEGARDE_BUREAU = "bureau";
inline constexpr const char* SAUVEGARDE_MOT_DE_PASSE = "mot de passe";

/// Reads what the database of `connexion` holds of a shop; `version` is the schema's version
/// (0 when Absente).
ReponseServeur lireEtatBoutique(pg_conn* connexion, EtatBoutique& etat, int& version);

/// lireEtatBoutique's three statements, to run together in one exchange (executerEnsemble), and
/// what their results give, as lireEtatBoutique: `resultat(i)` gives the i-th's when the reading
/// comes to it (a shop that is not there, or of a newer schema, makes the next ones fail, and
/// they are not read then).
std::vector<Requete> requetesDeLEtat();
ReponseServeur etatDe(pg_conn* connexion, const std::function<pg_result*(std::size_t)>& resultat,
                      EtatBoutique& etat, int& version);

/// Whether the role of `connexion` may do the manager's work on the shop (read the password,
/// write the catalogue and the register's rows): false for a till's role. REQUIRES: a shop
/// there (EtatBoutique other than Absente); a role without any right on it gets 42501.
ReponseServeur lireDroitResponsable(pg_conn* connexion, bool& responsable);
/// lireDroitResponsable's statement, to run with others; its result is read by ouiNonDe.
Requete requeteDuDroitResponsable();

/// Whether the role of `connexion` may do a till's work on the shop (read the shop's state, the
/// catalogue and the register, change kitties): true for the manager's role too. REQUIRES: a
/// shop there (EtatBoutique other than Absente).
ReponseServeur lireDroitCaisse(pg_conn* connexion, bool& caisse);

/// The line, without its line break, that says why a session cannot use what the database of
/// the server `serveur` (as the messages name it) holds, `etat` on the schema `version`, and
/// what to do; empty for a shop this program uses (Courante).
std::string ligneDeLaBoutique(const std::string& serveur, EtatBoutique etat, int version);

/// The line, without its line break, that says that what the server `serveur` holds of a shop
/// could not be read, with the server's `message`.
std::string lectureImpossible(const std::string& serveur, const std::string& message);

/// Creates the shop's schema in the database of `connexion`, or migrates a shop of schema
/// `depuis` (0: none) to VERSION_SCHEMA; creates the two group roles when this connection may
/// (CREATEROLE or superuser), and grants them the tables. From 0 the shop is new: the tables of
/// this version, empty, no password, no mark, a new identity (the tables of a shop moved out are
/// kept, emptied but for the saves noted, which stay, and brought from their version to this
/// one); from an older version the rows are kept, and a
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

/// Tries the advisory lock (`cle`, `objet`) for the session of `connexion`, shared or
/// exclusive, without waiting: `pris` says whether it is held now.
ReponseServeur essayerVerrouConsultatif(pg_conn* connexion, int cle, int objet, bool partage,
                                        bool& pris);
/// Gives back the advisory lock (`cle`, `objet`) that the session of `connexion` holds
/// exclusively.
void rendreVerrouConsultatif(pg_conn* connexion, int cle, int objet);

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

/// 32 random hexadecimal digits: a token that no other run draws (a move's, a session's).
std::string jetonAuHasard();
