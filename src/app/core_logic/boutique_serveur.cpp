// The shop on a PostgreSQL server: its schema and rights, and the statements that read and write
// its rows. Each value goes apart from the statement's text (executer); the only words put into
// a text are this program's own constants (an isolation level, a role's name).
#include "app/core_logic/boutique_serveur.hpp"

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core_logic/connexion_serveur.hpp"
#include "app/core_logic/flux.hpp"
#include "app/core_logic/format.hpp"
#include "app/core_logic/libpq.hpp"
#include "app/core_logic/mot_de_passe.hpp"

// Turns what libpq gave for one statement into this module's answer. A default ReponseServeur
// stands for success, so the fields are filled in on failure alone. Both the connection and the
// result are needed: the result carries the SQLSTATE, the connection says whether it is still
// usable and whether the wait ran out.
ReponseServeur reponseDe(pg_conn* connexion, pg_result* resultat) {
    ReponseServeur reponse;
    // libpq can give a null pointer instead of a result (no memory, nothing sent); it counts as a
    // fatal error, and the null is tested again before the SQLSTATE is asked for.
    const ExecStatusType statut =
        resultat != nullptr ? pq().resultStatus(resultat) : PGRES_FATAL_ERROR;
    // A SELECT that finds no row is PGRES_TUPLES_OK too: callers that need a row must count with
    // ntuples after testing `fait`.
    if (statut == PGRES_COMMAND_OK || statut == PGRES_TUPLES_OK) {
        return reponse;
    }
    reponse.fait = false;
    const char* code =
        resultat != nullptr ? pq().resultErrorField(resultat, PG_DIAG_SQLSTATE) : nullptr;
    // Failures that libpq finds by itself carry no SQLSTATE. The code is then empty, and
    // comparisons such as the one with "42710" in creerRole are simply false.
    reponse.code = code != nullptr ? code : "";
    reponse.message = messageDuServeur(connexion, resultat);
    reponse.connexionPerdue = pq().status(connexion) == CONNECTION_BAD;
    // Tested last, so that its text replaces whatever libpq said. A silent server counts as a lost
    // connection even if libpq still calls it good. The division drops the part below a second:
    // 2500 ms reads "2 s".
    if (silenceDe(connexion).survenu) {
        reponse.sansReponse = reponse.connexionPerdue = true;
        reponse.message =
            "aucune réponse en " + std::to_string(delaiDeReponseMs(connexion) / 1000) + " s.";
    }
    return reponse;
}

namespace {

// A failure of this program's own making (a value the server holds that no file would).
ReponseServeur refus(std::string message) {
    ReponseServeur reponse;
    reponse.fait = false;
    reponse.message = std::move(message);
    return reponse;
}

// Runs a statement that returns no rows.
ReponseServeur lancer(pg_conn* connexion, const char* requete,
                      std::initializer_list<const char*> parametres = {}) {
    // `r` keeps the result alive until reponseDe has read it; only the answer outlives the call.
    const ResultatServeur r = executer(connexion, requete, parametres);
    return reponseDe(connexion, r.get());
}

// An array literal of PostgreSQL ({"a","b"}) holding `valeurs`, each one quoted.
std::string tableau(const std::vector<std::string>& valeurs) {
    // Inside the quotes, a comma, a brace or the word NULL is plain text; a quote or a backslash
    // takes a backslash before it, so a"b becomes {"a\"b"}. No values give {}, a valid empty
    // array, on which ecrireRegistre relies when it keeps no row.
    std::string t = "{";
    for (std::size_t i = 0; i < valeurs.size(); ++i) {
        if (i > 0) {
            t += ',';
        }
        t += '"';
        for (const char c : valeurs[i]) {
            if (c == '"' || c == '\\') {
                t += '\\';
            }
            t += c;
        }
        t += '"';
    }
    return t + "}";
}

// Makes one array parameter from the first `nb` cells of a column, `texte` turning each cell into
// its text. Arrays made with the same `nb` have the same length, which matters because unnest
// pairs them by rank and fills a shorter one with NULL.
template <typename Colonne, typename Texte>
std::string tableauDe(const Colonne& colonne, int nb, Texte texte) {
    std::vector<std::string> valeurs;
    for (std::size_t i = 0; i < lignesDe(nb); ++i) {
        valeurs.push_back(texte(colonne[i]));
    }
    return tableau(valeurs);
}

std::string entiers(const ColonneInt& colonne, int nb) {
    return tableauDe(colonne, nb, [](int n) { return std::to_string(n); });
}

// Goes through texteDuReel, so that each float read back from the text column is the one that was
// saved.
std::string reels(const ColonneFloat& colonne, int nb) {
    return tableauDe(colonne, nb, texteDuReel);
}

// The positions 0 to nb-1.
std::string positions(int nb) {
    std::vector<std::string> valeurs;
    for (std::size_t i = 0; i < lignesDe(nb); ++i) {
        valeurs.push_back(std::to_string(i));
    }
    return tableau(valeurs);
}

// A whole int of a result, or false.
bool entierDe(const char* texte, long long minimum, long long maximum, long long& valeur) {
    // from_chars takes no leading space and no plus sign, and stops at the first byte that is not
    // a digit: the pointer test therefore refuses "12a", and the error code an empty text or an
    // overflow. A number that parses but lies outside the bounds has already been stored in
    // `valeur` when false is returned.
    const std::string_view t(texte);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), valeur);
    return r.ec == std::errc{} && r.ptr == t.data() + t.size() && valeur >= minimum &&
           valeur <= maximum;
}

// Parsed into a wider variable first, so 2147483648 is seen as out of range rather than wrapped,
// and `valeur` keeps its old content on failure.
bool entierDe(const char* texte, int& valeur) {
    long long v = 0;
    if (!entierDe(texte, INT32_MIN, INT32_MAX, v)) {
        return false;
    }
    valeur = static_cast<int>(v);
    return true;
}

// A float as the loaders read it: the whole text, one number, as convertirReel takes it.
bool reelDe(const char* texte, float& valeur) {
    Flux flux;
    ouvrirFlux(flux, std::string_view(texte));
    float v = 0;
    // A conversion may succeed on the start of a text and leave the rest unread. Comparing the
    // position reached with the full length refuses "1.5x", where reading stops after three bytes
    // of four.
    if (convertirReel(flux, v) != Conversion::Reussie || positionFlux(flux) != std::strlen(texte)) {
        return false;
    }
    valeur = v;
    return true;
}

// `ligne` counts from 0 in the result being read.
ReponseServeur valeurIllisible(const char* table, int ligne) {
    return refus(std::string("La table boutique.") + table + " tient à la position " +
                 std::to_string(ligne) + " une valeur qu'aucun fichier ne tiendrait.");
}

// Runs `requete`, the SELECT of the rows of `table`, into `resultat`; `nb` is their count,
// refused past what the tables hold.
ReponseServeur lireLignes(pg_conn* connexion, const char* requete, const char* table,
                          ResultatServeur& resultat, int& nb) {
    // The result goes into the caller's variable because the texts that getvalue returns belong to
    // it: they must stay valid while the caller converts the rows.
    resultat = executer(connexion, requete);
    const ReponseServeur reponse = reponseDe(connexion, resultat.get());
    if (!reponse.fait) {
        return reponse;
    }
    nb = pq().ntuples(resultat.get());
    // Tested before the caller copies a single row, since its loops index the columns up to `nb`.
    // Exactly TAILLE_MAX rows are accepted.
    if (nb > TAILLE_MAX) {
        return refus(std::string("La table boutique.") + table + " tient plus de " +
                     std::to_string(TAILLE_MAX) + " lignes.");
    }
    return reponse;
}

// The tables of a new shop. The one-row tables have a key that can only be true; positions are
// unique at the end of a transaction, so that a save may move rows past one another.
constexpr const char* DDL_TABLES[] = {
    "CREATE SCHEMA IF NOT EXISTS boutique",
    "CREATE TABLE IF NOT EXISTS boutique.etat ("
    " ligne boolean PRIMARY KEY DEFAULT true CHECK (ligne),"
    " version int NOT NULL,"
    " demenagee boolean NOT NULL DEFAULT false,"
    " jeton text NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS boutique.articles ("
    " position int PRIMARY KEY CHECK (position >= 0),"
    " ref int NOT NULL,"
    " poids text NOT NULL,"
    " volume text NOT NULL,"
    " prix text NOT NULL)",
    "CREATE TABLE IF NOT EXISTS boutique.clients ("
    " identite bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " position int NOT NULL CHECK (position >= 0),"
    " numero int NOT NULL,"
    " cagnotte text NOT NULL,"
    " etat int NOT NULL,"
    " CONSTRAINT clients_position_key UNIQUE (position) DEFERRABLE INITIALLY DEFERRED)",
    "CREATE TABLE IF NOT EXISTS boutique.mot_de_passe ("
    " ligne boolean PRIMARY KEY DEFAULT true CHECK (ligne),"
    " chiffre text NOT NULL CHECK (octet_length(chiffre) BETWEEN 1 AND 20),"
    " decalage int NOT NULL)",
};
// A new limit needs more than a new literal in the text above: CREATE TABLE IF NOT EXISTS leaves
// the check of a table already made as it was.
static_assert(MDP_LONGUEUR_MAX == 20, "the password table's check says 20");

// What each role is granted (their names are this program's constants).
std::vector<std::string> droits() {
    // The till role gets no right on boutique.mot_de_passe, and may change one column of
    // boutique.clients, the kitty. "ALL TABLES" and "ALL SEQUENCES" cover what exists when the
    // GRANT runs, so these statements must come after DDL_TABLES.
    const std::string caisse = ROLE_CAISSE;
    const std::string responsable = ROLE_RESPONSABLE;
    return {
        "GRANT USAGE ON SCHEMA boutique TO " + caisse + ", " + responsable,
        "GRANT SELECT ON boutique.etat, boutique.articles, boutique.clients TO " + caisse,
        "GRANT UPDATE (cagnotte) ON boutique.clients TO " + caisse,
        "GRANT ALL ON ALL TABLES IN SCHEMA boutique TO " + responsable,
        "GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA boutique TO " + responsable,
    };
}

// `existe` is false after a failed query as well: test the answer before trusting it.
ReponseServeur roleExiste(pg_conn* connexion, const char* role, bool& existe) {
    const ResultatServeur r =
        executer(connexion, "SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1", {role});
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    existe = reponse.fait && pq().ntuples(r.get()) > 0;
    return reponse;
}

// Creates `role` when missing and this connection may. Another run may create it meanwhile
// (roles belong to the whole cluster): its CREATE is then refused, within a savepoint so that
// the transaction goes on, and the role is there all the same. `existe` says whether it is.
ReponseServeur creerRole(pg_conn* connexion, const char* role, bool peut, bool& existe) {
    ReponseServeur reponse = roleExiste(connexion, role, existe);
    // A missing role that this connection may not create is no failure: the answer is a success
    // with `existe` false, and preparerSchema then hands out the SQL instead.
    if (!reponse.fait || existe || !peut) {
        return reponse;
    }
    // PostgreSQL refuses every statement that follows an error in a transaction until a rollback.
    // The savepoint limits that rollback to the CREATE ROLE and keeps the tables made before it.
    reponse = lancer(connexion, "SAVEPOINT creation_role");
    if (!reponse.fait) {
        return reponse;
    }
    const std::string creation = std::string("CREATE ROLE ") + role + " NOLOGIN";
    const ReponseServeur cree = lancer(connexion, creation.c_str());
    if (cree.fait) {
        existe = true;
        return lancer(connexion, "RELEASE SAVEPOINT creation_role");
    }
    // Without a connection the savepoint cannot be rolled back to; the first error is returned
    // rather than the one a further statement would give.
    if (cree.connexionPerdue) {
        return cree;
    }
    reponse = lancer(connexion, "ROLLBACK TO SAVEPOINT creation_role");
    if (!reponse.fait) {
        return reponse;
    }
    // Created by another run meanwhile (this transaction's snapshot may not show it yet), or
    // refused to this role after all.
    if (cree.code == "42710" || cree.code == "23505") {
        // 42710 says that the object exists already, 23505 that a unique key was hit, which is how
        // two simultaneous creations can collide in the catalogue. Either way the role is there.
        existe = true;
        return reponse;
    }
    // 42501 is a lack of privilege: `reponse`, the successful rollback, is returned with `existe`
    // still false, as if `peut` had been false. Any other error is a real failure and stops the
    // preparation.
    return cree.code == "42501" ? reponse : cree;
}

}  // namespace

// Gives a text that reads back as the very same float. The amount form is preferred when it loses
// nothing; otherwise the shortest exact form is used, as for a third, which becomes 0.33333334.
std::string texteDuReel(float valeur) {
    char texte[64];
    char* fin = formaterMontant(texte, texte + sizeof texte, static_cast<double>(valeur));
    if (fin != nullptr) {
        *fin = '\0';
        float relu = 0;
        // Compares bytes, not values: 0 and -0 are equal for ==, yet their texts differ and the
        // sign would be lost.
        if (reelDe(texte, relu) && std::memcmp(&relu, &valeur, sizeof valeur) == 0) {
            return std::string(texte, fin);
        }
    }
    // to_chars without a precision gives the fewest digits that still identify the float. It
    // writes no zero byte, hence the string built from two pointers.
    const auto r = std::to_chars(texte, texte + sizeof texte, valeur);
    return std::string(texte, r.ptr);
}

// The float that `valeur` becomes once written in the amount form and read again. Unlike
// texteDuReel it accepts the loss of digits, which lets a caller compare a value in memory with
// one that went through such a text. A value that cannot be written or read that way comes back
// unchanged.
float reelCommeEcrit(float valeur) {
    char texte[64];
    char* fin = formaterMontant(texte, texte + sizeof texte, static_cast<double>(valeur));
    if (fin == nullptr) {
        return valeur;
    }
    *fin = '\0';
    float relu = valeur;
    return reelDe(texte, relu) ? relu : valeur;
}

ReponseServeur lireEtatBoutique(pg_conn* connexion, EtatBoutique& etat, int& version) {
    // Set before any query, so a failure also leaves Absente and 0: only an answer with `fait`
    // true makes them mean that there is no shop.
    etat = EtatBoutique::Absente;
    version = 0;
    // The catalogue says whether the table is there whatever this role may read.
    const ResultatServeur table =
        executer(connexion,
                 "SELECT 1 FROM pg_catalog.pg_class c"
                 " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                 " WHERE n.nspname = 'boutique' AND c.relname = 'etat'");
    ReponseServeur reponse = reponseDe(connexion, table.get());
    // No row means that the table does not exist. Returning here also avoids a SELECT on a missing
    // table, an error that would spoil the caller's transaction.
    if (!reponse.fait || pq().ntuples(table.get()) == 0) {
        return reponse;
    }
    // The version alone first: a newer schema may hold the rest otherwise.
    const ResultatServeur lue = executer(connexion, "SELECT version FROM boutique.etat");
    reponse = reponseDe(connexion, lue.get());
    if (!reponse.fait) {
        return reponse;
    }
    if (pq().ntuples(lue.get()) != 1 || !entierDe(pq().getvalue(lue.get(), 0, 0), version) ||
        version < 1) {
        // A version below 1 has been parsed into `version` by now; it is cleared so that no caller
        // takes it for a schema number.
        version = 0;
        return refus("La table boutique.etat ne tient pas la version du schéma.");
    }
    // Returns before the next SELECT, whose column a newer schema may lack. `version` keeps the
    // number found, for the caller to report.
    if (version > VERSION_SCHEMA) {
        etat = EtatBoutique::Recente;
        return reponse;
    }
    const ResultatServeur marque = executer(connexion, "SELECT demenagee FROM boutique.etat");
    reponse = reponseDe(connexion, marque.get());
    if (!reponse.fait) {
        return reponse;
    }
    // The mark outranks the age: a shop that was moved out is Demenagee even when its schema is
    // also older than VERSION_SCHEMA. "t" is PostgreSQL's text for true.
    if (pq().ntuples(marque.get()) == 1 &&
        std::strcmp(pq().getvalue(marque.get(), 0, 0), "t") == 0) {
        etat = EtatBoutique::Demenagee;
    } else {
        etat = version < VERSION_SCHEMA ? EtatBoutique::Ancienne : EtatBoutique::Courante;
    }
    return reponse;
}

// Asks the server about rights instead of trying a write. The tables must exist already, since
// has_table_privilege raises an error for an unknown one. `responsable` is false both for a role
// that lacks a right and for a failed query; the answer tells them apart.
ReponseServeur lireDroitResponsable(pg_conn* connexion, bool& responsable) {
    responsable = false;
    const ResultatServeur r =
        executer(connexion,
                 // One right per call: a list of rights asks whether any of them is held.
                 "SELECT has_table_privilege('boutique.mot_de_passe', 'SELECT')"
                 " AND has_table_privilege('boutique.mot_de_passe', 'INSERT')"
                 " AND has_table_privilege('boutique.articles', 'INSERT')"
                 " AND has_table_privilege('boutique.articles', 'DELETE')"
                 " AND has_table_privilege('boutique.clients', 'INSERT')"
                 " AND has_table_privilege('boutique.clients', 'DELETE')");
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    responsable = reponse.fait && pq().ntuples(r.get()) == 1 &&
                  std::strcmp(pq().getvalue(r.get(), 0, 0), "t") == 0;
    return reponse;
}

ReponseServeur commencer(pg_conn* connexion, const char* isolation) {
    const std::string debut = std::string("BEGIN ISOLATION LEVEL ") + isolation;
    return lancer(connexion, debut.c_str());
}

// Ends the transaction and reports three outcomes: done, refused, or unknown. The last one is
// `peutEtreFait`.
ReponseServeur valider(pg_conn* connexion) {
    const ResultatServeur r = executer(connexion, "COMMIT");
    ReponseServeur reponse = reponseDe(connexion, r.get());
    // When the silence began after the COMMIT had left, the server may have committed without
    // being heard. The caller must not take this failure for a proof that nothing was written.
    reponse.peutEtreFait = reponse.sansReponse && silenceDe(connexion).apresEnvoi;
    // A transaction that had failed ends in a rollback that COMMIT reports as done.
    if (reponse.fait && std::strcmp(pq().cmdStatus(r.get()), "COMMIT") != 0) {
        reponse = refus("La transaction avait échoué : rien n'a été écrit.");
        // The code PostgreSQL itself gives to statements in a failed transaction, so callers can
        // treat this case like the others by SQLSTATE.
        reponse.code = "25P02";
    }
    return reponse;
}

// The outcome is ignored on purpose: if the connection is gone, the server rolls the transaction
// back by itself.
void annuler(pg_conn* connexion) {
    executer(connexion, "ROLLBACK");
}

// Reads both tables with two SELECTs. They show one and the same moment only inside a transaction
// at REPEATABLE READ or above; under READ COMMITTED each statement has its own snapshot.
ReponseServeur lireTables(pg_conn* connexion, InstantaneServeur& instantane) {
    // The counts are zeroed first and set at the very end. If a value is refused midway, the
    // columns are partly overwritten but the snapshot counts no rows.
    instantane.nbArticles = 0;
    instantane.nbClients = 0;
    ResultatServeur articles;
    int nbArticles = 0;
    ReponseServeur reponse = lireLignes(
        connexion, "SELECT ref, poids, volume, prix FROM boutique.articles ORDER BY position",
        "articles", articles, nbArticles);
    if (!reponse.fait) {
        return reponse;
    }
    for (int i = 0; i < nbArticles; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!entierDe(pq().getvalue(articles.get(), i, 0), instantane.ref[k]) ||
            !reelDe(pq().getvalue(articles.get(), i, 1), instantane.poids[k]) ||
            !reelDe(pq().getvalue(articles.get(), i, 2), instantane.volume[k]) ||
            !reelDe(pq().getvalue(articles.get(), i, 3), instantane.prix[k])) {
            return valeurIllisible("articles", i);
        }
    }
    ResultatServeur clients;
    int nbClients = 0;
    reponse = lireLignes(
        connexion,
        "SELECT identite, numero, cagnotte, etat FROM boutique.clients ORDER BY position",
        "clients", clients, nbClients);
    if (!reponse.fait) {
        return reponse;
    }
    for (int i = 0; i < nbClients; ++i) {
        const auto k = static_cast<std::size_t>(i);
        long long identite = 0;
        // The server's identity is a bigint, while the snapshot keeps an int: a larger one is
        // refused rather than cut. The minimum is 1 because ecrireRegistre takes 0 for a row that
        // has no identity yet.
        if (!entierDe(pq().getvalue(clients.get(), i, 0), 1, INT32_MAX, identite) ||
            !entierDe(pq().getvalue(clients.get(), i, 1), instantane.numClient[k]) ||
            !reelDe(pq().getvalue(clients.get(), i, 2), instantane.cagnotte[k]) ||
            !entierDe(pq().getvalue(clients.get(), i, 3), instantane.etat[k])) {
            return valeurIllisible("clients", i);
        }
        instantane.identite[k] = static_cast<int>(identite);
    }
    instantane.nbArticles = nbArticles;
    instantane.nbClients = nbClients;
    return reponse;
}

ReponseServeur lireMotDePasse(pg_conn* connexion, std::string& chiffre, int& decalage,
                              bool& present) {
    present = false;
    const ResultatServeur r =
        executer(connexion, "SELECT chiffre, decalage FROM boutique.mot_de_passe");
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    // A success with `present` false means that no password is stored; `chiffre` and `decalage`
    // are then left as they were.
    if (!reponse.fait || pq().ntuples(r.get()) == 0) {
        return reponse;
    }
    // The shift is checked before the word is copied, so a refusal leaves no copy of the word in
    // `chiffre`.
    if (!entierDe(pq().getvalue(r.get(), 0, 1), decalage)) {
        return refus("La table boutique.mot_de_passe tient un décalage illisible.");
    }
    // The result's copy is wiped before libpq frees it: freed memory keeps what it held.
    char* lu = pq().getvalue(r.get(), 0, 0);
    chiffre = lu;
    // The length comes from the copy, taken just before. That copy now belongs to the caller, who
    // has to wipe it.
    explicit_bzero(lu, chiffre.size());
    present = true;
    return reponse;
}

ReponseServeur ecrireCatalogue(pg_conn* connexion, const ColonneInt& ref, const ColonneFloat& poids,
                               const ColonneFloat& volume, const ColonneFloat& prix,
                               int nbArticles) {
    // Replaces the whole catalogue. The rows must go first, since positions restart at 0 and are
    // the primary key. Both statements need the caller's transaction: without one, a failed INSERT
    // would leave the catalogue empty.
    ReponseServeur reponse = lancer(connexion, "DELETE FROM boutique.articles");
    if (!reponse.fait || nbArticles <= 0) {
        return reponse;
    }
    // One array per column, all of `nbArticles` items, so that the whole catalogue goes in a
    // single INSERT whatever its size.
    const std::string p = positions(nbArticles), r = entiers(ref, nbArticles),
                      po = reels(poids, nbArticles), v = reels(volume, nbArticles),
                      x = reels(prix, nbArticles);
    return lancer(connexion,
                  "INSERT INTO boutique.articles (position, ref, poids, volume, prix)"
                  " SELECT * FROM unnest($1::int[], $2::int[], $3::text[], $4::text[], $5::text[])",
                  {p.c_str(), r.c_str(), po.c_str(), v.c_str(), x.c_str()});
}

// Saves the register in three steps: delete the rows no longer held, update those kept, insert the
// new ones. If the server holds identities 1, 2, 3 and the table gives 3, 0, 1, row 2 is deleted,
// 3 moves to position 0, 1 to position 2, and a new row enters at position 1. The deferred unique
// key allows positions to clash until the commit.
ReponseServeur ecrireRegistre(pg_conn* connexion, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, const ColonneInt& etat,
                              const ColonneInt& identite, int nbClients) {
    const ResultatServeur tenues = executer(connexion, "SELECT identite FROM boutique.clients");
    ReponseServeur reponse = reponseDe(connexion, tenues.get());
    if (!reponse.fait) {
        return reponse;
    }
    std::set<long long> surLeServeur;
    for (int i = 0; i < pq().ntuples(tenues.get()); ++i) {
        long long tenue = 0;
        // Accepts the full 64-bit range, wider than lireTables does: these identities are merely
        // looked up, and none is stored in an int.
        if (!entierDe(pq().getvalue(tenues.get(), i, 0), INT64_MIN, INT64_MAX, tenue)) {
            return valeurIllisible("clients", i);
        }
        surLeServeur.insert(tenue);
    }
    // The rows that keep their identity (the first row to give one the server holds), and the
    // new ones.
    std::set<long long> gardees;
    // The first group describes kept rows and the second new ones. Within a group the vectors grow
    // together, one item per row, as unnest requires.
    std::vector<std::string> gIdentite, gPosition, gNumero, gCagnotte, gEtat;
    std::vector<std::string> nPosition, nNumero, nCagnotte, nEtat;
    for (std::size_t i = 0; i < lignesDe(nbClients); ++i) {
        const long long id = identite[i];
        // The insertion comes last because it has an effect: it must happen only for an identity
        // the server holds. Its `second` is false for a repeat, so of two rows giving 5 the later
        // is saved as new. A row deleted on the server meanwhile is likewise inserted again, under
        // a new identity.
        const bool gardee = id != 0 && surLeServeur.count(id) > 0 && gardees.insert(id).second;
        (gardee ? gPosition : nPosition).push_back(std::to_string(i));
        (gardee ? gNumero : nNumero).push_back(std::to_string(numClient[i]));
        (gardee ? gCagnotte : nCagnotte).push_back(texteDuReel(cagnotte[i]));
        (gardee ? gEtat : nEtat).push_back(std::to_string(etat[i]));
        if (gardee) {
            gIdentite.push_back(std::to_string(id));
        }
    }
    const std::string ids = tableau(gIdentite);
    // With an empty array, "<> ALL" is true for every row: a register that keeps nothing empties
    // the table. This runs before the INSERT, which would otherwise see its own rows deleted.
    reponse = lancer(connexion, "DELETE FROM boutique.clients WHERE identite <> ALL($1::bigint[])",
                     {ids.c_str()});
    if (!reponse.fait) {
        return reponse;
    }
    // Only the rows that change are written: a till that changed another kitty meanwhile is no
    // conflict.
    if (!gIdentite.empty()) {
        const std::string p = tableau(gPosition), n = tableau(gNumero), c = tableau(gCagnotte),
                          e = tableau(gEtat);
        // IS DISTINCT FROM compares whole rows, the kitty as text. A row whose four columns are
        // unchanged is neither rewritten nor locked by this statement.
        reponse = lancer(connexion,
                         "UPDATE boutique.clients c SET position = d.position, numero = d.numero,"
                         " cagnotte = d.cagnotte, etat = d.etat"
                         " FROM unnest($1::bigint[], $2::int[], $3::int[], $4::text[], $5::int[])"
                         " AS d(identite, position, numero, cagnotte, etat)"
                         " WHERE c.identite = d.identite AND (c.position, c.numero, c.cagnotte,"
                         " c.etat) IS DISTINCT FROM (d.position, d.numero, d.cagnotte, d.etat)",
                         {ids.c_str(), p.c_str(), n.c_str(), c.c_str(), e.c_str()});
        if (!reponse.fait) {
            return reponse;
        }
    }
    if (nPosition.empty()) {
        return reponse;
    }
    const std::string p = tableau(nPosition), n = tableau(nNumero), c = tableau(nCagnotte),
                      e = tableau(nEtat);
    // Leaves `identite` out, so the server numbers the rows; sorting by position makes those
    // numbers follow the table's order. They are not given back: the caller's column is const and
    // still holds what it held.
    return lancer(connexion,
                  "INSERT INTO boutique.clients (position, numero, cagnotte, etat)"
                  " SELECT * FROM unnest($1::int[], $2::int[], $3::text[], $4::int[])"
                  " AS d(position, numero, cagnotte, etat) ORDER BY position",
                  {p.c_str(), n.c_str(), c.c_str(), e.c_str()});
}

// When several rows share a number, the one with the lowest position counts, the same choice as
// trouver_index_client makes in memory. An unknown number is a success with `trouve` false.
ReponseServeur lireEtatCarte(pg_conn* connexion, int numero, int& etat, bool& trouve) {
    trouve = false;
    const std::string n = std::to_string(numero);
    const ResultatServeur r = executer(
        connexion,
        "SELECT etat FROM boutique.clients WHERE numero = $1::int ORDER BY position LIMIT 1",
        {n.c_str()});
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    if (!reponse.fait || pq().ntuples(r.get()) == 0) {
        return reponse;
    }
    int lu = 0;
    if (pq().getisnull(r.get(), 0, 0) != 0 || !entierDe(pq().getvalue(r.get(), 0, 0), lu)) {
        return refus("La table boutique.clients tient pour le client " + n +
                     " un état de carte qu'aucun fichier ne tiendrait.");
    }
    // Assigned only once the value has been checked, so the caller's card state survives a missing
    // row or a failure.
    etat = lu;
    trouve = true;
    return reponse;
}

// Writes the kitty and nothing else, the one column the till role may update. The inner SELECT
// picks a single row by position, so a second row with the same number keeps its kitty. RETURNING
// gives one row per row updated, which is how `trouve` is known without another query.
ReponseServeur ecrireCagnotte(pg_conn* connexion, int numero, float cagnotte, bool& trouve) {
    trouve = false;
    const std::string n = std::to_string(numero);
    const std::string c = texteDuReel(cagnotte);
    const ResultatServeur r =
        executer(connexion,
                 "UPDATE boutique.clients SET cagnotte = $2 WHERE identite ="
                 " (SELECT identite FROM boutique.clients WHERE numero = $1::int"
                 " ORDER BY position LIMIT 1) RETURNING 1",
                 {n.c_str(), c.c_str()});
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    trouve = reponse.fait && pq().ntuples(r.get()) > 0;
    return reponse;
}

// The table's key admits one row, so the old password must be deleted before the new one is copied
// in. The caller's transaction ties the two together: if the COPY fails, rolling back brings the
// old password back.
ReponseServeur ecrireMotDePasse(pg_conn* connexion, const std::string& chiffre, int decalage) {
    const ReponseServeur reponse = lancer(connexion, "DELETE FROM boutique.mot_de_passe");
    if (!reponse.fait) {
        return reponse;
    }
    // As COPY's data, which no server writes in its log, unlike a statement's parameters
    // (log_statement): the log would keep the enciphered word, which the shift gives back.
    std::string ligne = ligneDeCopie({chiffre, std::to_string(decalage)});
    const ResultatServeur r =
        copier(connexion, "COPY boutique.mot_de_passe (chiffre, decalage) FROM STDIN", ligne);
    // The line holds the enciphered word and its shift; it is wiped whether the COPY succeeded or
    // not.
    explicit_bzero(ligne.data(), ligne.size());
    ReponseServeur insere = reponseDe(connexion, r.get());
    // The server's words for a value it refuses (a check, an encoding) quote the value's bytes:
    // they are not passed on.
    if (!insere.fait && (insere.code.rfind("22", 0) == 0 || insere.code.rfind("23", 0) == 0)) {
        insere.message = "le serveur n'admet pas ce mot de passe (SQLSTATE " + insere.code + ").";
    }
    return insere;
}

// Brings the schema to VERSION_SCHEMA, then sets up roles and rights. `depuis` 0 starts an empty
// shop; the current version leaves the rows alone and redoes only the roles and grants. It must
// run in a transaction, as creerRole sets savepoints. A success with `sqlRoles` filled means that
// the rights are still to be granted, by someone allowed to run that SQL.
ReponseServeur preparerSchema(pg_conn* connexion, int depuis, std::string& sqlRoles) {
    sqlRoles.clear();
    // Refused before the first statement, so the database is untouched.
    if (depuis < 0 || depuis > VERSION_SCHEMA) {
        return refus("Aucune migration ne mène du schéma " + std::to_string(depuis) +
                     " au schéma " + std::to_string(VERSION_SCHEMA) + ".");
    }
    ReponseServeur reponse;
    if (depuis == 0) {
        // A new shop: the tables made, or those of a shop moved out emptied, and its mark gone.
        for (const char* ddl : DDL_TABLES) {
            // The schema comes first in the list, because the tables are created inside it.
            reponse = lancer(connexion, ddl);
            if (!reponse.fait) {
                return reponse;
            }
        }
        for (const char* vider :
             {"DELETE FROM boutique.articles", "DELETE FROM boutique.clients",
              "DELETE FROM boutique.mot_de_passe", "DELETE FROM boutique.etat"}) {
            reponse = lancer(connexion, vider);
            if (!reponse.fait) {
                return reponse;
            }
        }
        const std::string version = std::to_string(VERSION_SCHEMA);
        // Gives the version alone: the defaults clear the moved-out mark and the token. The old
        // row must be gone by now, since the key allows just one.
        reponse = lancer(connexion, "INSERT INTO boutique.etat (version) VALUES ($1::int)",
                         {version.c_str()});
        if (!reponse.fait) {
            return reponse;
        }
    }
    // Migrations from each older version would come here, one step at a time; version 1 is the
    // first.

    const ResultatServeur pouvoir = executer(connexion,
                                             "SELECT rolsuper OR rolcreaterole FROM "
                                             "pg_catalog.pg_roles WHERE rolname = current_user");
    reponse = reponseDe(connexion, pouvoir.get());
    if (!reponse.fait) {
        return reponse;
    }
    // A superuser may create roles without holding CREATEROLE, hence the OR in the query. This is
    // a first guess: creerRole still copes with a refusal.
    const bool peut = pq().ntuples(pouvoir.get()) == 1 &&
                      std::strcmp(pq().getvalue(pouvoir.get(), 0, 0), "t") == 0;
    bool caisse = false, responsable = false;
    reponse = creerRole(connexion, ROLE_CAISSE, peut, caisse);
    if (!reponse.fait) {
        return reponse;
    }
    reponse = creerRole(connexion, ROLE_RESPONSABLE, peut, responsable);
    if (!reponse.fait) {
        return reponse;
    }
    // One missing role is enough to grant nothing: some of the statements name both, and a GRANT
    // to an unknown role would fail and abort the transaction that holds the new tables.
    if (!caisse || !responsable) {
        for (const char* role : {ROLE_CAISSE, ROLE_RESPONSABLE}) {
            // Compares pointers, not letters: `role` is one of the two constants in the list
            // above.
            if (role == ROLE_CAISSE ? !caisse : !responsable) {
                sqlRoles += std::string("CREATE ROLE ") + role + " NOLOGIN;\n";
            }
        }
        for (const std::string& droit : droits()) {
            // Added after the CREATE ROLE lines, so that the text can be run from top to bottom.
            sqlRoles += droit + ";\n";
        }
        return reponse;
    }
    for (const std::string& droit : droits()) {
        // Granting a right that is already held changes nothing, so preparing the same shop again
        // is no error.
        reponse = lancer(connexion, droit.c_str());
        if (!reponse.fait) {
            return reponse;
        }
    }
    return reponse;
}

// From then on lireEtatBoutique answers Demenagee. The rows stay in place until preparerSchema is
// called with 0, which empties the tables and writes a fresh state row.
ReponseServeur marquerDemenagee(pg_conn* connexion) {
    return lancer(connexion, "UPDATE boutique.etat SET demenagee = true");
}

// The token is cleared before the query, so it is empty after a failure and when the state table
// has no row; the answer alone tells a failure from an absence.
ReponseServeur lireJetonDeDemenagement(pg_conn* connexion, std::string& jeton) {
    jeton.clear();
    const ResultatServeur r = executer(connexion, "SELECT jeton FROM boutique.etat");
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    if (reponse.fait && pq().ntuples(r.get()) > 0) {
        jeton = pq().getvalue(r.get(), 0, 0);
    }
    return reponse;
}

// An UPDATE that matches no row is still a success: the token is kept only if preparerSchema has
// written the state row before.
ReponseServeur ecrireJetonDeDemenagement(pg_conn* connexion, const std::string& jeton) {
    return lancer(connexion, "UPDATE boutique.etat SET jeton = $1", {jeton.c_str()});
}
