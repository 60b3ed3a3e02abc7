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

// The one value of the state's row that `requete` reads, or the refusal that names `quoi`.
ReponseServeur lireEtat(pg_conn* connexion, const char* requete, const char* quoi,
                        std::string& valeur) {
    const ResultatServeur r = executer(connexion, requete);
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    if (!reponse.fait) {
        return reponse;
    }
    if (pq().ntuples(r.get()) != 1 || pq().getisnull(r.get(), 0, 0) != 0) {
        return refusDuProgramme(std::string("La table boutique.etat ne tient pas ") + quoi + ".");
    }
    valeur = pq().getvalue(r.get(), 0, 0);
    return reponse;
}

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
        return refusDuProgramme("La table boutique.mot_de_passe tient un décalage illisible.");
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
    ReponseServeur reponse = lancerRequete(connexion, "DELETE FROM boutique.articles");
    if (!reponse.fait || nbArticles <= 0) {
        return reponse;
    }
    const std::string p = positions(nbArticles), r = entiers(ref, nbArticles),
                      po = reels(poids, nbArticles), v = reels(volume, nbArticles),
                      x = reels(prix, nbArticles);
    return lancerRequete(
        connexion,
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

ReponseServeur lireIdentite(pg_conn* connexion, std::string& identite) {
    return lireEtat(connexion, "SELECT identite FROM boutique.etat", "l'identité de la boutique",
                    identite);
}

ReponseServeur lireGeneration(pg_conn* connexion, long long& generation) {
    const char* quoi = "la génération de la boutique";
    std::string texte;
    const ReponseServeur reponse =
        lireEtat(connexion, "SELECT generation FROM boutique.etat", quoi, texte);
    if (reponse.fait && !entierDe(texte.c_str(), INT64_MIN, INT64_MAX, generation)) {
        return refusDuProgramme(std::string("La table boutique.etat ne tient pas ") + quoi + ".");
    }
    return reponse;
}

ReponseServeur avancerGeneration(pg_conn* connexion, long long attendue, bool& avancee) {
    const std::string a = std::to_string(attendue);
    const ResultatServeur r = executer(connexion,
                                       "UPDATE boutique.etat SET generation = generation + 1"
                                       " WHERE generation = $1::bigint RETURNING 1",
                                       {a.c_str()});
    const ReponseServeur reponse = reponseDe(connexion, r.get());
    avancee = reponse.fait && pq().ntuples(r.get()) == 1;
    return reponse;
}

ReponseServeur sauvegardeConnue(pg_conn* connexion, const std::string& jeton, bool& connue) {
    return demanderOuiNon(connexion,
                          "SELECT EXISTS (SELECT 1 FROM boutique.sauvegardes WHERE jeton = $1)",
                          {jeton.c_str()}, connue);
}

ReponseServeur noterSauvegarde(pg_conn* connexion, const NoteDeSauvegarde& note) {
    // Each value as text, a null left out (nullopt).
    const auto montant = [](const std::optional<float>& m) {
        return m ? std::optional<std::string>(texteDuReel(reelCommeEcrit(*m))) : std::nullopt;
    };
    const auto valeur = [](const std::optional<std::string>& t) {
        return t ? t->c_str() : nullptr;
    };
    const std::optional<std::string> client =
        note.client != -1 ? std::optional<std::string>(std::to_string(note.client)) : std::nullopt;
    const std::optional<std::string> avant = montant(note.cagnotteAvant);
    const std::optional<std::string> apres = montant(note.cagnotteApres);
    const std::optional<std::string> credits = montant(note.credits);
    const std::optional<std::string> deduction = montant(note.deduction);
    return lancerRequete(connexion,
                         "INSERT INTO boutique.sauvegardes (jeton, client, cagnotte_avant,"
                         " cagnotte_apres, credits, deduction, sorte)"
                         " VALUES ($1, $2::int, $3, $4, $5, $6, $7)",
                         {note.jeton.c_str(), valeur(client), valeur(avant), valeur(apres),
                          valeur(credits), valeur(deduction), note.sorte});
}
