// The shop's rows as a PostgreSQL server keeps them: the statements that read and write the
// catalogue, the client register and the manager's password, and the transactions they run
// in. Every statement is parameterised (see executer); the schema is schema_serveur's.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/reponse_serveur.hpp"
#include "app/core_logic/magasin/serveur/schema_serveur.hpp"
#include "app/core_logic/magasin/serveur/transaction_serveur.hpp"
#include "app/core_logic/tables.hpp"

struct pg_conn;
struct pg_result;

// VERSION_SCHEMA and EtatBoutique: see preparation.hpp, which boutique-init reads them from.

/// The whole shop as one consistent read gives it: the tables as the loaders fill them, each
/// client row with its identity, and the password as the file holds it.
struct InstantaneServeur : Instantane {
    /// The identity of each client row: it stays with the row while the register is saved, so
    /// that a row can be followed from a load to a save (see ecrireRegistre).
    ColonneInt identite{};
};

/// Reads the catalogue and the register into `instantane`, in their order, in one exchange.
/// REQUIRES: within a transaction when both must be one consistent read.
ReponseServeur lireTables(pg_conn* connexion, InstantaneServeur& instantane);

/// lireTables's two statements (the catalogue's, the register's), to run with others in one
/// exchange (executerEnsemble), and what their results (null: no answer) give, as lireTables.
std::vector<Requete> requetesDesTables();
ReponseServeur tablesDe(pg_conn* connexion, pg_result* articles, pg_result* clients,
                        InstantaneServeur& instantane);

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

/// ecrireCatalogue's statements, to run with others in one exchange (the insert runs, of no row,
/// when there are none).
std::vector<Requete> requetesDuCatalogue(const ColonneInt& ref, const ColonneFloat& poids,
                                         const ColonneFloat& volume, const ColonneFloat& prix,
                                         int nbArticles);

/// The statements that replace the register by the `nbClients` rows given, in their order,
/// following the rows the server holds when they run: a row whose `suivie` is the identity of a
/// row that the server holds for the row's number takes that row's kitty, as texteDuReel of
/// reelCommeEcrit of the float it holds, and the first such row keeps that identity; every other
/// row keeps its `cagnotte` (texteDuReel) and gets a new identity; the server's rows that no
/// row follows are removed. A row is written only when it changes. REQUIRES: within one
/// transaction, each statement after the one before it.
std::vector<Requete> requetesDuRegistreSuivi(const ColonneInt& numClient,
                                             const ColonneFloat& cagnotte, const ColonneInt& etat,
                                             const ColonneInt& suivie, int nbClients);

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
/// ecrireCagnotte's statement, to run with others, and what its result gives.
Requete requeteDeCagnotte(int numero, float cagnotte);
ReponseServeur cagnotteEcriteDe(pg_conn* connexion, pg_result* resultat, bool& trouve);

/// Stores the enciphered password and its shift, replacing the one stored.
ReponseServeur ecrireMotDePasse(pg_conn* connexion, const std::string& chiffre, int decalage);

/// A till's save after its connection was lost, in one statement on the first row of client
/// `numero` (the row ecrireCagnotte writes): when the row still holds `lu` (its text is the one
/// that writes `lu`, texteDuReel), `fin` is written as ecrireCagnotte writes it; otherwise the
/// row's kitty plus `credits` minus `deduction`, each in cents as the files' writer rounds it
/// (formaterMontant), written as the float that their sum reads back as, even above a ceiling or
/// below zero. `trouve` is false when the register has no row for that number (nothing written,
/// `tenue` and `ecrite` left); `tenue` says whether the row held `lu`; `ecrite` is the kitty
/// written. A row whose kitty in cents passes a bigint is refused (22003), nothing written.
ReponseServeur ecrireCagnotteGardee(pg_conn* connexion, int numero, float lu, float fin,
                                    float credits, float deduction, bool& trouve, bool& tenue,
                                    float& ecrite);

// ---- the shop's identity, its generation, and the saves it keeps (schema version 3) ----

/// Reads the shop's identity, a random text made with its state's row (a new shop, or one
/// prepared anew) or at its migration: another shop in the same database has another one.
/// Refused when the state's row is not there.
ReponseServeur lireIdentite(pg_conn* connexion, std::string& identite);
/// lireIdentite's statement, to run with others, and what its result gives, as lireIdentite.
Requete requeteDeLIdentite();
ReponseServeur identiteDe(pg_conn* connexion, pg_result* resultat, std::string& identite);

/// Reads the shop's generation, which each manager's save raises (avancerGeneration). Refused
/// when the state's row is not there.
ReponseServeur lireGeneration(pg_conn* connexion, long long& generation);
/// lireGeneration's statement, to run with others, and what its result gives.
Requete requeteDeLaGeneration();
ReponseServeur generationDe(pg_conn* connexion, pg_result* resultat, long long& generation);

/// Raises the shop's generation by one if it is still `attendue`, by its statement run alone
/// (requeteDAvancement): `avancee` says whether it was (false, nothing written, when another
/// save raised it meanwhile).
ReponseServeur avancerGeneration(pg_conn* connexion, long long attendue, bool& avancee);

/// avancerGeneration's statement, to run before the others of a save in one exchange: it fails
/// with AVANCEMENT_REFUSE when the generation is not `attendue` (nothing raised), so that the
/// server skips those after it, which then write nothing.
Requete requeteDAvancement(long long attendue);
inline constexpr const char* AVANCEMENT_REFUSE = "22012";

/// What a save notes of itself in boutique.sauvegardes, beside the login, the application's
/// name and the time that the server gives each row.
struct NoteDeSauvegarde {
    std::string jeton;                      // the save's token, unique among all the saves
    const char* sorte = SAUVEGARDE_CAISSE;  // one of the SAUVEGARDE_ kinds (schema_serveur)
    int client = -1;                        // the till's client, -1 (null) for the manager's saves
    std::optional<float> cagnotteAvant;     // the amounts, each null when left empty
    std::optional<float> cagnotteApres;
    std::optional<float> credits;
    std::optional<float> deduction;
};

/// Whether a save of token `jeton` is noted (it landed), as a till's role may ask it.
ReponseServeur sauvegardeConnue(pg_conn* connexion, const std::string& jeton, bool& connue);

/// Notes the save `note`, its amounts written as the other float columns are (texteDuReel of
/// reelCommeEcrit). A token noted already is the server's 23505, which means that the save
/// landed before: it is given as the server said it.
ReponseServeur noterSauvegarde(pg_conn* connexion, const NoteDeSauvegarde& note);
/// noterSauvegarde's statement, to run with others; when `siClientInscrit`, the save is noted
/// only while the register holds a row of its client (a till's save that found none notes
/// nothing), as a statement of the same transaction after the kitty's sees it.
Requete requeteDeNote(const NoteDeSauvegarde& note, bool siClientInscrit = false);

/// A float as the server stores it: the text the data files would hold (two decimals) when
/// that text reads back as the same float, its shortest exact form otherwise (every digit of a
/// subnormal, which reelDe reads only exactly), so that a session on the server reads the very
/// floats the files would give it.
std::string texteDuReel(float valeur);

/// The float that a session reads back from the data files once their writer has written
/// `valeur` (two decimals): what a session's save must store for the next session to read what
/// it would read on the files. `valeur` itself when the writer cannot write it.
float reelCommeEcrit(float valeur);
