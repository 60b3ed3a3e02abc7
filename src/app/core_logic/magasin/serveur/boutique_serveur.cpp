// The shop on a PostgreSQL server: its schema and rights, and the statements that read and write
// its rows. Each value goes apart from the statement's text (executer); the only words put into
// a text are this program's own constants (an isolation level, a role's name).
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/console/format.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"

ReponseServeur reponseDe(pg_conn* connexion, pg_result* resultat) {
    ReponseServeur reponse;
    const ExecStatusType statut =
        resultat != nullptr ? pq().resultStatus(resultat) : PGRES_FATAL_ERROR;
    if (statut == PGRES_COMMAND_OK || statut == PGRES_TUPLES_OK) {
        return reponse;
    }
    reponse.fait = false;
    const char* code =
        resultat != nullptr ? pq().resultErrorField(resultat, PG_DIAG_SQLSTATE) : nullptr;
    reponse.code = code != nullptr ? code : "";
    reponse.message = messageDuServeur(connexion, resultat);
    reponse.connexionPerdue = pq().status(connexion) == CONNECTION_BAD;
    if (silenceDe(connexion).survenu) {
        reponse.sansReponse = reponse.connexionPerdue = true;
        reponse.message =
            "aucune réponse en " + std::to_string(delaiDeReponseMs(connexion) / 1000) + " s.";
    }
    return reponse;
}

bool reelDe(const char* texte, float& valeur) {
    Flux flux;
    ouvrirFlux(flux, std::string_view(texte));
    float v = 0;
    if (convertirReel(flux, v) != Conversion::Reussie || positionFlux(flux) != std::strlen(texte)) {
        return false;
    }
    valeur = v;
    return true;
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
    const ResultatServeur r = executer(connexion, requete, parametres);
    return reponseDe(connexion, r.get());
}

// An array literal of PostgreSQL ({"a","b"}) holding `valeurs`, each one quoted.
std::string tableau(const std::vector<std::string>& valeurs) {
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
    const std::string_view t(texte);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), valeur);
    return r.ec == std::errc{} && r.ptr == t.data() + t.size() && valeur >= minimum &&
           valeur <= maximum;
}

bool entierDe(const char* texte, int& valeur) {
    long long v = 0;
    if (!entierDe(texte, INT32_MIN, INT32_MAX, v)) {
        return false;
    }
    valeur = static_cast<int>(v);
    return true;
}

ReponseServeur valeurIllisible(const char* table, int ligne) {
    return refus(std::string("La table boutique.") + table + " tient à la position " +
                 std::to_string(ligne) + " une valeur qu'aucun fichier ne tiendrait.");
}

// Runs `requete`, the SELECT of the rows of `table`, into `resultat`; `nb` is their count,
// refused past what the tables hold.
ReponseServeur lireLignes(pg_conn* connexion, const char* requete, const char* table,
                          ResultatServeur& resultat, int& nb) {
    resultat = executer(connexion, requete);
    const ReponseServeur reponse = reponseDe(connexion, resultat.get());
    if (!reponse.fait) {
        return reponse;
    }
    nb = pq().ntuples(resultat.get());
    if (nb > TAILLE_MAX) {
        return refus(std::string("La table boutique.") + table + " tient plus de " +
                     std::to_string(TAILLE_MAX) + " lignes.");
    }
    return reponse;
}

// The tables of a new shop as the first version made them; each later version's step (see
// MIGRATIONS) brings them to this one. The one-row tables have a key that can only be true;
// positions are unique at the end of a transaction, so that a save may move rows past one
// another.
constexpr const char* DDL_VERSION_1[] = {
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
static_assert(MDP_LONGUEUR_MAX == 20, "the password table's check says 20");

// Whether a text is one that reelDe reads: the one check of the float columns (version 2),
// written from what it does. Blanks (estBlanc's) may come first; then the whole rest is one
// number as strtof reads it in the C locale, decimal or hexadecimal, of at most 4094 bytes
// (longer, it does not fit convertirReel's window whole); it is refused when it would round to
// infinity (at or above 2^128 - 2^103, half a unit above the largest float), and when it lies
// below the smallest normal float (2^-126) unless it is exactly a float there (a multiple of
// 2^-149: zero, or a subnormal), which strtof reads without ERANGE. The last bound is stricter
// than this machine's strtof, which rounds a value just below 2^-126 up to it without a word
// (the C standard leaves that to each machine: tininess after or before rounding), and reads
// some inexact hexadecimal subnormals without ERANGE too; no text that this program writes lies
// there. Immutable, with its own search_path, so that a till's session can shadow none of the
// names it uses.
constexpr const char* FONCTION_REEL_LISIBLE = R"sql(
CREATE OR REPLACE FUNCTION boutique.reel_lisible(texte text) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    nombre text := ltrim(texte, ' ' || chr(9) || chr(10) || chr(11) || chr(12) || chr(13));
    hexa boolean;
    corps text;
    fin int;
    mantisse text;
    exposant text;
    chiffres text;
    k bigint;
    n numeric;
    d numeric;
    tete int;
    zeros int;
    haut bigint;
BEGIN
    IF length(nombre) > 4094 THEN
        RETURN false;
    ELSIF nombre ~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$' THEN
        hexa := false;
    ELSIF nombre ~ '^[+-]?0[xX]([0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+)([pP][+-]?[0-9]+)?$' THEN
        hexa := true;
    ELSE
        RETURN false;
    END IF;
    corps := substr(ltrim(nombre, '+-'), CASE WHEN hexa THEN 3 ELSE 1 END);
    fin := strpos(lower(corps), CASE WHEN hexa THEN 'p' ELSE 'e' END);
    mantisse := CASE WHEN fin > 0 THEN left(corps, fin - 1) ELSE corps END;
    exposant := CASE WHEN fin > 0 THEN substr(corps, fin + 1) ELSE '' END;
    chiffres := ltrim(replace(mantisse, '.', ''), '0');
    -- Zero, whatever its exponent.
    IF chiffres = '' THEN
        RETURN true;
    END IF;
    -- Past a billion, no digits make up for the exponent: too large or too small.
    IF length(ltrim(ltrim(exposant, '+-'), '0')) > 9 THEN
        RETURN false;
    END IF;
    -- The value is the integer that `chiffres` writes times 10^k (2^k in hexadecimal).
    k := coalesce(nullif(ltrim(exposant, '+'), '')::bigint, 0)
         - CASE WHEN hexa THEN 4 ELSE 1 END * length(split_part(mantisse, '.', 2));
    IF NOT hexa THEN
        -- Outside [10^-45, 10^39), below the smallest float or above the largest.
        IF length(chiffres) + k > 39 OR length(chiffres) + k <= -45 THEN
            RETURN false;
        END IF;
        n := chiffres::numeric;
        IF k >= 0 THEN
            RETURN n * ('1' || repeat('0', k::int))::numeric
                   < 340282356779733661637539395458142568448;
        END IF;
        -- n / d below 2^128 - 2^103, and at or above 2^-126 unless n / d times 2^149 is whole.
        d := ('1' || repeat('0', (-k)::int))::numeric;
        RETURN n < 340282356779733661637539395458142568448 * d
               AND (n * 85070591730234615865843651857942052864 >= d
                    OR mod(n * 713623846352979940529142984724747568191373312, d) = 0);
    END IF;
    -- In hexadecimal, from its bits: the highest is 2^(haut-1); at 2^127, the 25 that lead are
    -- not all set; below 2^-126, the lowest is 2^-149 or above.
    tete := position(left(lower(chiffres), 1) IN '123456789abcdef');
    haut := k + 4 * length(chiffres) - CASE WHEN tete >= 8 THEN 0 WHEN tete >= 4 THEN 1
                                            WHEN tete >= 2 THEN 2 ELSE 3 END;
    IF haut > 128 THEN
        RETURN false;
    ELSIF haut = 128 THEN
        RETURN ('x' || rpad(left(chiffres, 8), 8, '0'))::bit(32)::bigint
               >> (7 - (4 * length(chiffres) + k - haut))::int <> 33554431;
    ELSIF haut >= -125 THEN
        RETURN true;
    END IF;
    zeros := length(chiffres) - length(rtrim(chiffres, '0'));
    tete := position(right(lower(rtrim(chiffres, '0')), 1) IN '123456789abcdef');
    RETURN k + 4 * zeros + CASE WHEN tete % 8 = 0 THEN 3 WHEN tete % 4 = 0 THEN 2
                                WHEN tete % 2 = 0 THEN 1 ELSE 0 END >= -149;
END
$$)sql";
// The longest number that convertirReel's window takes whole, a byte short of the window.
static_assert(TAILLE_BLOC == 4096, "reel_lisible's 4094 is TAILLE_BLOC - 2");

// The columns that hold a float, table by table: version 2 checks them with reel_lisible.
struct ColonnesReelles {
    const char* table;
    std::vector<const char*> colonnes;
};
const ColonnesReelles COLONNES_REELLES[] = {
    {"articles", {"poids", "volume", "prix"}},
    {"clients", {"cagnotte"}},
};

// Each column of `t` as `modele` writes it with its name in place of each `@`, joined by
// `separateur`.
std::string pourChaqueColonne(const ColonnesReelles& t, const char* modele,
                              const char* separateur) {
    std::string texte;
    for (const char* colonne : t.colonnes) {
        if (!texte.empty()) {
            texte += separateur;
        }
        for (const char* c = modele; *c != '\0'; ++c) {
            texte += *c == '@' ? std::string(colonne) : std::string(1, *c);
        }
    }
    return texte;
}

// From version 1 to 2: the float columns take only what reelDe reads back. A row that already
// holds another text refuses the step, named as lireTables names it.
ReponseServeur versLaVersion2(pg_conn* connexion) {
    ReponseServeur reponse = lancer(connexion, FONCTION_REEL_LISIBLE);
    for (const ColonnesReelles& t : COLONNES_REELLES) {
        if (!reponse.fait) {
            return reponse;
        }
        const std::string premiere =
            std::string(
                "SELECT rang FROM (SELECT row_number() OVER (ORDER BY position) - 1 AS "
                "rang, ") +
            pourChaqueColonne(t, "@", ", ") + " FROM boutique." + t.table + ") lignes WHERE NOT (" +
            pourChaqueColonne(t, "boutique.reel_lisible(@)", " AND ") + ") ORDER BY rang LIMIT 1";
        const ResultatServeur r = executer(connexion, premiere.c_str());
        reponse = reponseDe(connexion, r.get());
        if (!reponse.fait) {
            return reponse;
        }
        if (pq().ntuples(r.get()) > 0) {
            // The rank of a row among rows of distinct int positions is an int.
            int rang = 0;
            static_cast<void>(entierDe(pq().getvalue(r.get(), 0, 0), rang));
            return valeurIllisible(t.table, rang);
        }
        const std::string contraintes =
            std::string("ALTER TABLE boutique.") + t.table + " " +
            pourChaqueColonne(t, "ADD CONSTRAINT @_lisible CHECK (boutique.reel_lisible(@))", ", ");
        reponse = lancer(connexion, contraintes.c_str());
    }
    return reponse;
}

// The step from each version to the next, the one from version v at MIGRATIONS[v - 1].
constexpr ReponseServeur (*MIGRATIONS[])(pg_conn*) = {versLaVersion2};
static_assert(std::size(MIGRATIONS) == VERSION_SCHEMA - 1, "a step for each version");

// What each role is granted (their names are this program's constants).
std::vector<std::string> droits() {
    const std::string caisse = ROLE_CAISSE;
    const std::string responsable = ROLE_RESPONSABLE;
    return {
        "GRANT USAGE ON SCHEMA boutique TO " + caisse + ", " + responsable,
        "GRANT EXECUTE ON FUNCTION boutique.reel_lisible(text) TO " + caisse + ", " + responsable,
        "GRANT SELECT ON boutique.etat, boutique.articles, boutique.clients TO " + caisse,
        "GRANT UPDATE (cagnotte) ON boutique.clients TO " + caisse,
        "GRANT ALL ON ALL TABLES IN SCHEMA boutique TO " + responsable,
        "GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA boutique TO " + responsable,
    };
}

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
    if (!reponse.fait || existe || !peut) {
        return reponse;
    }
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
        existe = true;
        return reponse;
    }
    return cree.code == "42501" ? reponse : cree;
}

// The significant digits of the longest exact decimal of a subnormal float (m times 2^-149, m
// below 2^23: m times 5^149 has at most 112 digits).
constexpr int CHIFFRES_SOUS_NORMAL = 112;

}  // namespace

std::string texteDuReel(float valeur) {
    char texte[128];
    // Whether the text now in `texte` reads back as `valeur` itself.
    const auto relit = [&] {
        float relu = 0;
        return reelDe(texte, relu) && std::memcmp(&relu, &valeur, sizeof valeur) == 0;
    };
    char* fin = formaterMontant(texte, texte + sizeof texte, static_cast<double>(valeur));
    if (fin != nullptr) {
        *fin = '\0';
        if (relit()) {
            return std::string(texte, fin);
        }
    }
    // The shortest form reads back as the same float, save a subnormal's: reelDe refuses it as
    // an underflow unless it is exact, so every digit of it is written then.
    auto r = std::to_chars(texte, texte + sizeof texte - 1, valeur);
    *r.ptr = '\0';
    if (!relit()) {
        r = std::to_chars(texte, texte + sizeof texte, valeur, std::chars_format::general,
                          CHIFFRES_SOUS_NORMAL);
    }
    return std::string(texte, r.ptr);
}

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
    etat = EtatBoutique::Absente;
    version = 0;
    // The catalogue says whether the table is there whatever this role may read.
    const ResultatServeur table =
        executer(connexion,
                 "SELECT 1 FROM pg_catalog.pg_class c"
                 " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                 " WHERE n.nspname = 'boutique' AND c.relname = 'etat'");
    ReponseServeur reponse = reponseDe(connexion, table.get());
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
        version = 0;
        return refus("La table boutique.etat ne tient pas la version du schéma.");
    }
    if (version > VERSION_SCHEMA) {
        etat = EtatBoutique::Recente;
        return reponse;
    }
    const ResultatServeur marque = executer(connexion, "SELECT demenagee FROM boutique.etat");
    reponse = reponseDe(connexion, marque.get());
    if (!reponse.fait) {
        return reponse;
    }
    if (pq().ntuples(marque.get()) == 1 &&
        std::strcmp(pq().getvalue(marque.get(), 0, 0), "t") == 0) {
        etat = EtatBoutique::Demenagee;
    } else {
        etat = version < VERSION_SCHEMA ? EtatBoutique::Ancienne : EtatBoutique::Courante;
    }
    return reponse;
}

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

ReponseServeur lireProprietaire(pg_conn* connexion, std::string& proprietaire, std::string& role,
                                bool& aSesDroits) {
    proprietaire.clear();
    aSesDroits = false;
    const ResultatServeur r = executer(
        connexion,
        "SELECT current_user, pg_catalog.pg_get_userbyid(c.relowner),"
        " pg_catalog.pg_has_role(c.relowner, 'USAGE')"
        " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
        " WHERE n.nspname = 'boutique' AND c.relkind = 'r'"
        " AND c.relname IN ('etat', 'articles', 'clients', 'mot_de_passe')"
        " ORDER BY 3, c.relname LIMIT 1");
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    if (!reponse.fait) {
        return reponse;
    }
    if (pq().ntuples(r.get()) == 0) {
        aSesDroits = true;
        return reponse;
    }
    role = pq().getvalue(r.get(), 0, 0);
    proprietaire = pq().getvalue(r.get(), 0, 1);
    aSesDroits = std::strcmp(pq().getvalue(r.get(), 0, 2), "t") == 0;
    return reponse;
}

ReponseServeur prendreBoutiqueSeule(pg_conn* connexion, std::chrono::milliseconds attente,
                                    bool& prise) {
    prise = false;
    const std::string delai = std::to_string(attente.count()) + "ms";
    ReponseServeur reponse =
        lancer(connexion, "SELECT set_config('lock_timeout', $1, false)", {delai.c_str()});
    if (!reponse.fait) {
        return reponse;
    }
    const std::string cle = std::to_string(CLE_BOUTIQUE);
    const std::string objet = std::to_string(OBJET_BOUTIQUE);
    reponse = lancer(connexion, "SELECT pg_advisory_lock($1::int, $2::int)",
                     {cle.c_str(), objet.c_str()});
    prise = reponse.fait;
    // lock_not_available: the wait ran out.
    return reponse.code == "55P03" ? ReponseServeur{} : reponse;
}

void rendreBoutique(pg_conn* connexion) {
    const std::string cle = std::to_string(CLE_BOUTIQUE);
    const std::string objet = std::to_string(OBJET_BOUTIQUE);
    lancer(connexion, "SELECT pg_advisory_unlock($1::int, $2::int)", {cle.c_str(), objet.c_str()});
}

ReponseServeur commencer(pg_conn* connexion, const char* isolation) {
    const std::string debut = std::string("BEGIN ISOLATION LEVEL ") + isolation;
    return lancer(connexion, debut.c_str());
}

ReponseServeur valider(pg_conn* connexion) {
    const ResultatServeur r = executer(connexion, "COMMIT");
    ReponseServeur reponse = reponseDe(connexion, r.get());
    reponse.peutEtreFait = reponse.sansReponse && silenceDe(connexion).apresEnvoi;
    // A transaction that had failed ends in a rollback that COMMIT reports as done.
    if (reponse.fait && std::strcmp(pq().cmdStatus(r.get()), "COMMIT") != 0) {
        reponse = refus("La transaction avait échoué : rien n'a été écrit.");
        reponse.code = "25P02";
    }
    return reponse;
}

void annuler(pg_conn* connexion) {
    executer(connexion, "ROLLBACK");
}

ReponseServeur lireTables(pg_conn* connexion, InstantaneServeur& instantane) {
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
    if (!reponse.fait || pq().ntuples(r.get()) == 0) {
        return reponse;
    }
    if (!entierDe(pq().getvalue(r.get(), 0, 1), decalage)) {
        return refus("La table boutique.mot_de_passe tient un décalage illisible.");
    }
    // The result's copy is wiped before libpq frees it: freed memory keeps what it held.
    char* lu = pq().getvalue(r.get(), 0, 0);
    chiffre = lu;
    explicit_bzero(lu, chiffre.size());
    present = true;
    return reponse;
}

ReponseServeur ecrireCatalogue(pg_conn* connexion, const ColonneInt& ref, const ColonneFloat& poids,
                               const ColonneFloat& volume, const ColonneFloat& prix,
                               int nbArticles) {
    ReponseServeur reponse = lancer(connexion, "DELETE FROM boutique.articles");
    if (!reponse.fait || nbArticles <= 0) {
        return reponse;
    }
    const std::string p = positions(nbArticles), r = entiers(ref, nbArticles),
                      po = reels(poids, nbArticles), v = reels(volume, nbArticles),
                      x = reels(prix, nbArticles);
    return lancer(connexion,
                  "INSERT INTO boutique.articles (position, ref, poids, volume, prix)"
                  " SELECT * FROM unnest($1::int[], $2::int[], $3::text[], $4::text[], $5::text[])",
                  {p.c_str(), r.c_str(), po.c_str(), v.c_str(), x.c_str()});
}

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
        if (!entierDe(pq().getvalue(tenues.get(), i, 0), INT64_MIN, INT64_MAX, tenue)) {
            return valeurIllisible("clients", i);
        }
        surLeServeur.insert(tenue);
    }
    // The rows that keep their identity (the first row to give one the server holds), and the
    // new ones.
    std::set<long long> gardees;
    std::vector<std::string> gIdentite, gPosition, gNumero, gCagnotte, gEtat;
    std::vector<std::string> nPosition, nNumero, nCagnotte, nEtat;
    for (std::size_t i = 0; i < lignesDe(nbClients); ++i) {
        const long long id = identite[i];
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
    return lancer(connexion,
                  "INSERT INTO boutique.clients (position, numero, cagnotte, etat)"
                  " SELECT * FROM unnest($1::int[], $2::int[], $3::text[], $4::int[])"
                  " AS d(position, numero, cagnotte, etat) ORDER BY position",
                  {p.c_str(), n.c_str(), c.c_str(), e.c_str()});
}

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
    etat = lu;
    trouve = true;
    return reponse;
}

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
    explicit_bzero(ligne.data(), ligne.size());
    ReponseServeur insere = reponseDe(connexion, r.get());
    // The server's words for a value it refuses (a check, an encoding) quote the value's bytes:
    // they are not passed on.
    if (!insere.fait && (insere.code.rfind("22", 0) == 0 || insere.code.rfind("23", 0) == 0)) {
        insere.message = "le serveur n'admet pas ce mot de passe (SQLSTATE " + insere.code + ").";
    }
    return insere;
}

ReponseServeur preparerSchema(pg_conn* connexion, int depuis, std::string& sqlRoles) {
    sqlRoles.clear();
    if (depuis < 0 || depuis > VERSION_SCHEMA) {
        return refus("Aucune migration ne mène du schéma " + std::to_string(depuis) +
                     " au schéma " + std::to_string(VERSION_SCHEMA) + ".");
    }
    ReponseServeur reponse;
    // The version of the tables that the steps below start from.
    int tables = depuis;
    if (depuis == 0) {
        // A new shop: the first version's tables made, or those of a shop moved out kept and
        // emptied (a row that another run wrote meanwhile conflicts, and that run wins), and its
        // mark gone. The tables kept are then brought to this version from theirs.
        EtatBoutique avant = EtatBoutique::Absente;
        reponse = lireEtatBoutique(connexion, avant, tables);
        if (!reponse.fait) {
            return reponse;
        }
        if (avant == EtatBoutique::Recente) {
            return refus("Aucune migration ne mène du schéma " + std::to_string(tables) +
                         " au schéma " + std::to_string(VERSION_SCHEMA) + ".");
        }
        tables = std::max(tables, 1);
        for (const char* ddl : DDL_VERSION_1) {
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
    }
    // One step at a time, from the version of the tables to this one.
    for (int version = tables; version < VERSION_SCHEMA; ++version) {
        reponse = MIGRATIONS[version - 1](connexion);
        if (!reponse.fait) {
            return reponse;
        }
    }
    const std::string version = std::to_string(VERSION_SCHEMA);
    if (depuis == 0) {
        reponse = lancer(connexion, "INSERT INTO boutique.etat (version) VALUES ($1::int)",
                         {version.c_str()});
    } else if (depuis < VERSION_SCHEMA) {
        reponse =
            lancer(connexion, "UPDATE boutique.etat SET version = $1::int", {version.c_str()});
    }
    if (!reponse.fait) {
        return reponse;
    }

    const ResultatServeur pouvoir = executer(connexion,
                                             "SELECT rolsuper OR rolcreaterole FROM "
                                             "pg_catalog.pg_roles WHERE rolname = current_user");
    reponse = reponseDe(connexion, pouvoir.get());
    if (!reponse.fait) {
        return reponse;
    }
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
    if (!caisse || !responsable) {
        for (const char* role : {ROLE_CAISSE, ROLE_RESPONSABLE}) {
            if (role == ROLE_CAISSE ? !caisse : !responsable) {
                sqlRoles += std::string("CREATE ROLE ") + role + " NOLOGIN;\n";
            }
        }
        for (const std::string& droit : droits()) {
            sqlRoles += droit + ";\n";
        }
        return reponse;
    }
    for (const std::string& droit : droits()) {
        reponse = lancer(connexion, droit.c_str());
        if (!reponse.fait) {
            return reponse;
        }
    }
    return reponse;
}

ReponseServeur marquerDemenagee(pg_conn* connexion) {
    return lancer(connexion, "UPDATE boutique.etat SET demenagee = true");
}

ReponseServeur lireJetonDeDemenagement(pg_conn* connexion, std::string& jeton) {
    jeton.clear();
    const ResultatServeur r = executer(connexion, "SELECT jeton FROM boutique.etat");
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    if (reponse.fait && pq().ntuples(r.get()) > 0) {
        jeton = pq().getvalue(r.get(), 0, 0);
    }
    return reponse;
}

ReponseServeur ecrireJetonDeDemenagement(pg_conn* connexion, const std::string& jeton) {
    return lancer(connexion, "UPDATE boutique.etat SET jeton = $1", {jeton.c_str()});
}
