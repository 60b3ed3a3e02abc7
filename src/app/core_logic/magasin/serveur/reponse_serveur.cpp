// What a statement of the shop's server gave, and the helpers every statement goes through.
#include "app/core_logic/magasin/serveur/reponse_serveur.hpp"

#include <libpq-fe.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"

// The success statuses are a command done and rows returned; whatever else libpq reports, a null
// result included, becomes a refusal. The result is only read here: the caller keeps it and frees
// it.
ReponseServeur reponseDe(pg_conn* connexion, pg_result* resultat) {
    ReponseServeur reponse;
    const ExecStatusType statut =
        resultat != nullptr ? pq().resultStatus(resultat) : PGRES_FATAL_ERROR;
    if (statut == PGRES_COMMAND_OK || statut == PGRES_TUPLES_OK) {
        return reponse;
    }
    reponse.fait = false;
    // libpq gives no SQLSTATE for an error it raised itself, such as a cut line; the code then
    // stays empty, so neither aRejouer nor droitRefuse holds.
    const char* code =
        resultat != nullptr ? pq().resultErrorField(resultat, PG_DIAG_SQLSTATE) : nullptr;
    reponse.code = code != nullptr ? code : "";
    reponse.message = messageDuServeur(connexion, resultat);
    reponse.connexionPerdue = pq().status(connexion) == CONNECTION_BAD;
    // Comes last because it overrides what libpq said: the wait that ran out is the cause to show,
    // and callers that test connexionPerdue must send nothing more on this connection.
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
    // The position reached must be the text's end: "12.5 " converts, but stops at 4 of 5 and is
    // refused.
    if (convertirReel(flux, v) != Conversion::Reussie || positionFlux(flux) != std::strlen(texte)) {
        return false;
    }
    valeur = v;
    return true;
}

// A failure of this program's own making (a value the server holds that no file would).
ReponseServeur refusDuProgramme(std::string message) {
    // With no code and connexionPerdue false, callers take it neither for a transaction to run
    // again nor for a lost connection.
    ReponseServeur reponse;
    reponse.fait = false;
    reponse.message = std::move(message);
    return reponse;
}

ReponseServeur ouiNonDe(pg_conn* connexion, pg_result* resultat, bool& oui) {
    const ReponseServeur reponse = reponseDe(connexion, resultat);
    // The order matters: a null or failed result is never asked for its rows. No row, or an SQL
    // NULL (read as an empty text), gives false with `fait` still true, so only `fait` tells a
    // "no" from a refusal.
    oui = reponse.fait && pq().ntuples(resultat) == 1 &&
          std::strcmp(pq().getvalue(resultat, 0, 0), "t") == 0;
    return reponse;
}

ReponseServeur demanderOuiNon(pg_conn* connexion, const char* requete,
                              std::initializer_list<const char*> parametres, bool& oui) {
    const ResultatServeur r = executer(connexion, requete, parametres);
    return ouiNonDe(connexion, r.get(), oui);
}

ReponseServeur lancerRequete(pg_conn* connexion, const char* requete,
                             std::initializer_list<const char*> parametres) {
    const ResultatServeur r = executer(connexion, requete, parametres);
    return reponseDe(connexion, r.get());
}

// A whole int of a result, or false.
bool entierDe(const char* texte, long long minimum, long long maximum, long long& valeur) {
    const std::string_view t(texte);
    // from_chars takes no leading blank or plus sign. `valeur` may be written even when the answer
    // is false: "12a" leaves 12 in it.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), valeur);
    return r.ec == std::errc{} && r.ptr == t.data() + t.size() && valeur >= minimum &&
           valeur <= maximum;
}

bool entierDe(const char* texte, int& valeur) {
    long long v = 0;
    // Bounded while still a long long, before the cast: 2147483648 parses but exceeds INT32_MAX,
    // so it is refused and `valeur` stays as it was.
    if (!entierDe(texte, INT32_MIN, INT32_MAX, v)) {
        return false;
    }
    valeur = static_cast<int>(v);
    return true;
}

ReponseServeur valeurIllisible(const char* table, int ligne) {
    return refusDuProgramme(std::string("La table boutique.") + table + " tient à la position " +
                            std::to_string(ligne) + " une valeur qu'aucun fichier ne tiendrait.");
}
