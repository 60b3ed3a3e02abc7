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
#include <optional>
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

namespace {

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

// What `resultat`, the SELECT of the rows of `table`, gave; `nb` is their count, refused past
// what the tables hold.
ReponseServeur lignesDe(pg_conn* connexion, pg_result* resultat, const char* table, int& nb) {
    const ReponseServeur reponse = reponseDe(connexion, resultat);
    if (!reponse.fait) {
        return reponse;
    }
    nb = pq().ntuples(resultat);
    if (nb > TAILLE_MAX) {
        return refusDuProgramme(std::string("La table boutique.") + table + " tient plus de " +
                                std::to_string(TAILLE_MAX) + " lignes.");
    }
    return reponse;
}

// The significant digits of the longest exact decimal of a subnormal float (m times 2^-149, m
// below 2^23: m times 5^149 has at most 112 digits).
constexpr int CHIFFRES_SOUS_NORMAL = 112;

// `valeur` as the files' writer writes an amount (two decimals); empty when it cannot.
std::string montantEcrit(float valeur) {
    char texte[64];
    const char* fin = formaterMontant(texte, texte + sizeof texte, static_cast<double>(valeur));
    return fin != nullptr ? std::string(texte, static_cast<std::size_t>(fin - texte))
                          : std::string();
}

// The one value of the state's row that `r` read, or the refusal that names `quoi`.
ReponseServeur valeurDeLEtat(pg_conn* connexion, pg_result* r, const char* quoi,
                             std::string& valeur) {
    const ReponseServeur reponse = reponseDe(connexion, r);
    if (!reponse.fait) {
        return reponse;
    }
    if (pq().ntuples(r) != 1 || pq().getisnull(r, 0, 0) != 0) {
        return refusDuProgramme(std::string("La table boutique.etat ne tient pas ") + quoi + ".");
    }
    valeur = pq().getvalue(r, 0, 0);
    return reponse;
}

const char* const QUOI_IDENTITE = "l'identité de la boutique";
const char* const QUOI_GENERATION = "la génération de la boutique";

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
    const std::string texte = montantEcrit(valeur);
    float relu = valeur;
    return !texte.empty() && reelDe(texte.c_str(), relu) ? relu : valeur;
}

std::vector<Requete> requetesDesTables() {
    return {
        {"SELECT ref, poids, volume, prix FROM boutique.articles ORDER BY position", {}},
        {"SELECT identite, numero, cagnotte, etat FROM boutique.clients ORDER BY position", {}}};
}

ReponseServeur tablesDe(pg_conn* connexion, pg_result* articles, pg_result* clients,
                        InstantaneServeur& instantane) {
    instantane.nbArticles = 0;
    instantane.nbClients = 0;
    int nbArticles = 0;
    ReponseServeur reponse = lignesDe(connexion, articles, "articles", nbArticles);
    if (!reponse.fait) {
        return reponse;
    }
    for (int i = 0; i < nbArticles; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!entierDe(pq().getvalue(articles, i, 0), instantane.ref[k]) ||
            !reelDe(pq().getvalue(articles, i, 1), instantane.poids[k]) ||
            !reelDe(pq().getvalue(articles, i, 2), instantane.volume[k]) ||
            !reelDe(pq().getvalue(articles, i, 3), instantane.prix[k])) {
            return valeurIllisible("articles", i);
        }
    }
    int nbClients = 0;
    reponse = lignesDe(connexion, clients, "clients", nbClients);
    if (!reponse.fait) {
        return reponse;
    }
    for (int i = 0; i < nbClients; ++i) {
        const auto k = static_cast<std::size_t>(i);
        long long identite = 0;
        if (!entierDe(pq().getvalue(clients, i, 0), 1, INT32_MAX, identite) ||
            !entierDe(pq().getvalue(clients, i, 1), instantane.numClient[k]) ||
            !reelDe(pq().getvalue(clients, i, 2), instantane.cagnotte[k]) ||
            !entierDe(pq().getvalue(clients, i, 3), instantane.etat[k])) {
            return valeurIllisible("clients", i);
        }
        instantane.identite[k] = static_cast<int>(identite);
    }
    instantane.nbArticles = nbArticles;
    instantane.nbClients = nbClients;
    return reponse;
}

ReponseServeur lireTables(pg_conn* connexion, InstantaneServeur& instantane) {
    const std::vector<ResultatServeur> lus = executerEnsemble(connexion, requetesDesTables());
    return tablesDe(connexion, lus[0].get(), lus[1].get(), instantane);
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
        return refusDuProgramme("La table boutique.mot_de_passe tient un décalage illisible.");
    }
    // The result's copy is wiped before libpq frees it: freed memory keeps what it held.
    char* lu = pq().getvalue(r.get(), 0, 0);
    chiffre = lu;
    explicit_bzero(lu, chiffre.size());
    present = true;
    return reponse;
}

std::vector<Requete> requetesDuCatalogue(const ColonneInt& ref, const ColonneFloat& poids,
                                         const ColonneFloat& volume, const ColonneFloat& prix,
                                         int nbArticles) {
    return {{"DELETE FROM boutique.articles", {}},
            {"INSERT INTO boutique.articles (position, ref, poids, volume, prix)"
             " SELECT * FROM unnest($1::int[], $2::int[], $3::text[], $4::text[], $5::text[])",
             {positions(nbArticles), entiers(ref, nbArticles), reels(poids, nbArticles),
              reels(volume, nbArticles), reels(prix, nbArticles)}}};
}

ReponseServeur ecrireCatalogue(pg_conn* connexion, const ColonneInt& ref, const ColonneFloat& poids,
                               const ColonneFloat& volume, const ColonneFloat& prix,
                               int nbArticles) {
    const std::vector<ResultatServeur> r =
        executerEnsemble(connexion, requetesDuCatalogue(ref, poids, volume, prix, nbArticles));
    const ReponseServeur reponse = reponseDe(connexion, r[0].get());
    return reponse.fait ? reponseDe(connexion, r[1].get()) : reponse;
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
    reponse =
        lancerRequete(connexion, "DELETE FROM boutique.clients WHERE identite <> ALL($1::bigint[])",
                      {ids.c_str()});
    if (!reponse.fait) {
        return reponse;
    }
    // Only the rows that change are written: a till that changed another kitty meanwhile is no
    // conflict.
    if (!gIdentite.empty()) {
        const std::string p = tableau(gPosition), n = tableau(gNumero), c = tableau(gCagnotte),
                          e = tableau(gEtat);
        reponse =
            lancerRequete(connexion,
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
    return lancerRequete(connexion,
                         "INSERT INTO boutique.clients (position, numero, cagnotte, etat)"
                         " SELECT * FROM unnest($1::int[], $2::int[], $3::text[], $4::int[])"
                         " AS d(position, numero, cagnotte, etat) ORDER BY position",
                         {p.c_str(), n.c_str(), c.c_str(), e.c_str()});
}

namespace {

// An expression of the text that the files' writer leaves for the float that `x`, an expression
// of type real, holds, as formaterMontant writes it: its cents rounded half to even (a float's
// double times 100 is exact; round on a double is rint), or, past 9e16, every digit of the whole
// number that it is, from its double split into a whole part below 2^42 and a power of two, which
// a numeric holds exactly.
std::string montantEcritSql(const std::string& x) {
    return "(SELECT CASE WHEN abs(m.x::float8) < 9e16"
           " THEN round(round(m.x::float8 * 100)::bigint::numeric / 100, 2)::text"
           " ELSE round((m.x::float8 / power(2::float8, m.k))::bigint::numeric"
           " * power(2::numeric, m.k))::text || '.00' END"
           " FROM (SELECT r.x, greatest(0, floor(log(2::numeric,"
           " greatest(abs(r.x::float8), 1)::numeric))::int - 40) AS k"
           " FROM (SELECT (" +
           x + ")::real AS x) r) m)";
}

// The text that a kitty of the register, `cagnotte`, an expression of type text, becomes once
// read back and written as the files' writer writes it, as texteDuReel(reelCommeEcrit) of the
// float it holds: its two decimals read back as a float, then written with two decimals again.
std::string cagnotteCommeEcriteSql(const std::string& cagnotte) {
    return montantEcritSql(montantEcritSql(cagnotte));
}

}  // namespace

std::vector<Requete> requetesDuRegistreSuivi(const ColonneInt& numClient,
                                             const ColonneFloat& cagnotte, const ColonneInt& etat,
                                             const ColonneInt& suivie, int nbClients) {
    const std::string p = positions(nbClients), n = entiers(numClient, nbClients),
                      c = reels(cagnotte, nbClients), e = entiers(etat, nbClients),
                      s = entiers(suivie, nbClients);
    // The server's row that each row follows: the one of its identity that the server holds for
    // its number (none for a row of identity 0, which none has).
    const std::string kept = cagnotteCommeEcriteSql("tenue.cagnotte");
    return {
        // The rows that no row follows.
        {"DELETE FROM boutique.clients c WHERE NOT EXISTS (SELECT 1 FROM"
         " unnest($1::bigint[], $2::int[]) AS d(identite, numero)"
         " WHERE d.identite = c.identite AND d.numero = c.numero)",
         {s, n}},
        // Each row followed keeps its identity for the first row that follows it, with its
        // kitty as the server holds it now.
        {"UPDATE boutique.clients c SET position = d.position, numero = d.numero,"
         " cagnotte = d.cagnotte, etat = d.etat"
         " FROM (SELECT DISTINCT ON (d.identite) d.identite, d.position, d.numero, d.etat, " +
             kept +
             " AS cagnotte FROM unnest($1::bigint[], $2::int[], $3::int[], $4::int[])"
             " WITH ORDINALITY AS d(identite, position, numero, etat, rang)"
             " JOIN boutique.clients tenue ON tenue.identite = d.identite"
             " AND tenue.numero = d.numero ORDER BY d.identite, d.rang) AS d"
             " WHERE c.identite = d.identite AND (c.position, c.numero, c.cagnotte, c.etat)"
             " IS DISTINCT FROM (d.position, d.numero, d.cagnotte, d.etat)",
         {s, p, n, e}},
        // The others are new rows: those that follow none with their own kitty, those that
        // follow a row another row kept with that row's.
        {"INSERT INTO boutique.clients (position, numero, cagnotte, etat)"
         " SELECT d.position, d.numero, CASE WHEN tenue.identite IS NULL THEN d.cagnotte ELSE " +
             kept +
             " END, d.etat FROM unnest($1::bigint[], $2::int[], $3::int[], $4::text[],"
             " $5::int[]) WITH ORDINALITY AS d(identite, position, numero, cagnotte, etat, rang)"
             " LEFT JOIN boutique.clients tenue ON tenue.identite = d.identite"
             " AND tenue.numero = d.numero"
             " WHERE tenue.identite IS NULL OR EXISTS (SELECT 1 FROM"
             " unnest($1::bigint[], $3::int[]) WITH ORDINALITY AS a(identite, numero, rang)"
             " WHERE a.identite = d.identite AND a.numero = d.numero AND a.rang < d.rang)"
             " ORDER BY d.position",
         {s, p, n, c, e}},
    };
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
        return refusDuProgramme("La table boutique.clients tient pour le client " + n +
                                " un état de carte qu'aucun fichier ne tiendrait.");
    }
    etat = lu;
    trouve = true;
    return reponse;
}

Requete requeteDeCagnotte(int numero, float cagnotte) {
    return {
        "UPDATE boutique.clients SET cagnotte = $2 WHERE identite ="
        " (SELECT identite FROM boutique.clients WHERE numero = $1::int"
        " ORDER BY position LIMIT 1) RETURNING 1",
        {std::to_string(numero), texteDuReel(cagnotte)}};
}

ReponseServeur cagnotteEcriteDe(pg_conn* connexion, pg_result* resultat, bool& trouve) {
    const ReponseServeur reponse = reponseDe(connexion, resultat);
    trouve = reponse.fait && pq().ntuples(resultat) > 0;
    return reponse;
}

ReponseServeur ecrireCagnotte(pg_conn* connexion, int numero, float cagnotte, bool& trouve) {
    const std::vector<ResultatServeur> r =
        executerEnsemble(connexion, {requeteDeCagnotte(numero, cagnotte)});
    return cagnotteEcriteDe(connexion, r[0].get(), trouve);
}

ReponseServeur ecrireMotDePasse(pg_conn* connexion, const std::string& chiffre, int decalage) {
    const ReponseServeur reponse = lancerRequete(connexion, "DELETE FROM boutique.mot_de_passe");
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

ReponseServeur ecrireCagnotteGardee(pg_conn* connexion, int numero, float lu, float fin,
                                    float credits, float deduction, bool& trouve, bool& tenue,
                                    float& ecrite) {
    trouve = false;
    const std::string n = std::to_string(numero);
    const std::string l = texteDuReel(lu);
    const std::string f = texteDuReel(fin);
    // 64 bytes hold any float's two decimals: never empty.
    const std::string c = montantEcrit(credits);
    const std::string d = montantEcrit(deduction);
    // The row is locked as it is read, so that the kitty compared and summed is the one that
    // the update replaces. Cents as formaterMontant rounds them: a float's double times 100
    // (exact) rounded half to even (round on a double is rint), an amount's two decimals times
    // 100. Their sum is written with two decimals and read back as a float (reel), which is
    // written as texteDuReel writes it: its two decimals, which read back as it.
    const ResultatServeur r = executer(
        connexion,
        "WITH ligne AS (SELECT identite, cagnotte FROM boutique.clients WHERE numero = $1::int"
        " ORDER BY position LIMIT 1 FOR UPDATE),"
        " somme AS (SELECT identite, cagnotte = $2 AS tenue,"
        " CASE WHEN cagnotte = $2 THEN NULL"
        " ELSE round((round(cagnotte::real::float8 * 100)::bigint"
        " + $4::numeric * 100 - $5::numeric * 100) / 100, 2)::text::real END AS reel"
        " FROM ligne)"
        " UPDATE boutique.clients c SET cagnotte = CASE WHEN s.tenue THEN $3"
        " ELSE round(round(s.reel::float8 * 100)::bigint / 100.0, 2)::text END"
        " FROM somme s WHERE c.identite = s.identite RETURNING s.tenue, c.cagnotte",
        {n.c_str(), l.c_str(), f.c_str(), c.c_str(), d.c_str()});
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    if (!reponse.fait || pq().ntuples(r.get()) == 0) {
        return reponse;
    }
    float lue = 0;
    if (!reelDe(pq().getvalue(r.get(), 0, 1), lue)) {
        return refusDuProgramme("La table boutique.clients tient pour le client " + n +
                                " une cagnotte qu'aucun fichier ne tiendrait.");
    }
    trouve = true;
    tenue = std::strcmp(pq().getvalue(r.get(), 0, 0), "t") == 0;
    ecrite = lue;
    return reponse;
}

Requete requeteDeLIdentite() {
    return {"SELECT identite FROM boutique.etat", {}};
}

ReponseServeur identiteDe(pg_conn* connexion, pg_result* resultat, std::string& identite) {
    return valeurDeLEtat(connexion, resultat, QUOI_IDENTITE, identite);
}

ReponseServeur lireIdentite(pg_conn* connexion, std::string& identite) {
    const ResultatServeur r = executer(connexion, requeteDeLIdentite().texte.c_str());
    return identiteDe(connexion, r.get(), identite);
}

Requete requeteDeLaGeneration() {
    return {"SELECT generation FROM boutique.etat", {}};
}

ReponseServeur generationDe(pg_conn* connexion, pg_result* resultat, long long& generation) {
    std::string texte;
    const ReponseServeur reponse = valeurDeLEtat(connexion, resultat, QUOI_GENERATION, texte);
    if (reponse.fait && !entierDe(texte.c_str(), INT64_MIN, INT64_MAX, generation)) {
        return refusDuProgramme(std::string("La table boutique.etat ne tient pas ") +
                                QUOI_GENERATION + ".");
    }
    return reponse;
}

ReponseServeur lireGeneration(pg_conn* connexion, long long& generation) {
    const ResultatServeur r = executer(connexion, requeteDeLaGeneration().texte.c_str());
    return generationDe(connexion, r.get(), generation);
}

ReponseServeur avancerGeneration(pg_conn* connexion, long long attendue, bool& avancee) {
    const std::vector<ResultatServeur> r =
        executerEnsemble(connexion, {requeteDAvancement(attendue)});
    const ReponseServeur reponse = reponseDe(connexion, r[0].get());
    avancee = reponse.fait;
    return reponse.code == AVANCEMENT_REFUSE ? ReponseServeur{} : reponse;
}

Requete requeteDAvancement(long long attendue) {
    // A division by zero when no row was raised.
    static_assert(std::string_view(AVANCEMENT_REFUSE) == "22012", "a division by zero");
    return {
        "WITH avancee AS (UPDATE boutique.etat SET generation = generation + 1"
        " WHERE generation = $1::bigint RETURNING 1) SELECT 1 / count(*) FROM avancee",
        {std::to_string(attendue)}};
}

ReponseServeur sauvegardeConnue(pg_conn* connexion, const std::string& jeton, bool& connue) {
    return demanderOuiNon(connexion,
                          "SELECT EXISTS (SELECT 1 FROM boutique.sauvegardes WHERE jeton = $1)",
                          {jeton.c_str()}, connue);
}

Requete requeteDeNote(const NoteDeSauvegarde& note, bool siClientInscrit) {
    // Each value as text, a null left out (nullopt).
    const auto montant = [](const std::optional<float>& m) {
        return m ? std::optional<std::string>(texteDuReel(reelCommeEcrit(*m))) : std::nullopt;
    };
    const std::optional<std::string> client =
        note.client != -1 ? std::optional<std::string>(std::to_string(note.client)) : std::nullopt;
    return {siClientInscrit ? "INSERT INTO boutique.sauvegardes (jeton, client, cagnotte_avant,"
                              " cagnotte_apres, credits, deduction, sorte)"
                              " SELECT $1, $2::int, $3, $4, $5, $6, $7 WHERE EXISTS"
                              " (SELECT 1 FROM boutique.clients WHERE numero = $2::int)"
                            : "INSERT INTO boutique.sauvegardes (jeton, client, cagnotte_avant,"
                              " cagnotte_apres, credits, deduction, sorte)"
                              " VALUES ($1, $2::int, $3, $4, $5, $6, $7)",
            {note.jeton, client, montant(note.cagnotteAvant), montant(note.cagnotteApres),
             montant(note.credits), montant(note.deduction), std::string(note.sorte)}};
}

ReponseServeur noterSauvegarde(pg_conn* connexion, const NoteDeSauvegarde& note) {
    const std::vector<ResultatServeur> r = executerEnsemble(connexion, {requeteDeNote(note)});
    return reponseDe(connexion, r[0].get());
}
