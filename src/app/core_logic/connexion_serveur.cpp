// The connection to the shop's server through libpq, and the one way statements reach it.
#include "app/core_logic/connexion_serveur.hpp"

#include <string>

#include "app/core_logic/libpq.hpp"
#include "app/core_logic/nom_application.hpp"

namespace {

// libpq writes a server's notices (a warning, a note from a statement) on standard error by
// default: the dialogue's screens are the program's own.
void taireAvis(void*, const char*) {}

}  // namespace

void FermerConnexionServeur::operator()(pg_conn* connexion) const {
    pq().finish(connexion);
}

void LibererResultat::operator()(pg_result* resultat) const {
    pq().clear(resultat);
}

ConnexionServeur connecterServeur(const std::string& chaine, std::string& message) {
    const std::string inactivite = std::to_string(KEEPALIVE_INACTIVITE_S);
    const std::string intervalle = std::to_string(KEEPALIVE_INTERVALLE_S);
    const std::string sondes = std::to_string(KEEPALIVE_SONDES);
    const std::string sansAccuse = std::to_string(DELAI_SANS_ACCUSE_MS);
    const std::string delai = std::to_string(DELAI_CONNEXION_S);
    // The string comes last, whole, as the database name that libpq expands: what it says
    // overrides these settings, and it is never taken apart and put together again here.
    const char* const cles[] = {"keepalives",
                                "keepalives_idle",
                                "keepalives_interval",
                                "keepalives_count",
                                "tcp_user_timeout",
                                "connect_timeout",
                                "fallback_application_name",
                                "dbname",
                                nullptr};
    const char* const valeurs[] = {
        "1",           inactivite.c_str(), intervalle.c_str(), sondes.c_str(), sansAccuse.c_str(),
        delai.c_str(), nomDesConnexions(), chaine.c_str(),     nullptr};
    ConnexionServeur connexion(pq().connectdbParams(cles, valeurs, 1));
    if (connexion == nullptr) {
        message = "Connexion impossible au serveur : mémoire épuisée.";
        return nullptr;
    }
    // Set at once: the server says nothing before the session starts that is worth a notice.
    pq().setNoticeProcessor(connexion.get(), taireAvis, nullptr);
    if (pq().status(connexion.get()) != CONNECTION_OK) {
        message = "Connexion impossible au serveur " + nomDuServeur(connexion.get()) + " : " +
                  messageDuServeur(connexion.get());
        return nullptr;
    }
    return connexion;
}

std::string nomDuServeur(pg_conn* connexion) {
    const char* hote = pq().host(connexion);
    const char* base = pq().db(connexion);
    return std::string(hote != nullptr && *hote != '\0' ? hote : "(socket de libpq)") + " (base " +
           (base != nullptr ? base : "") + ")";
}

std::string messageDuServeur(pg_conn* connexion, pg_result* resultat) {
    return surUneLigne(resultat != nullptr ? pq().resultErrorMessage(resultat)
                                           : pq().errorMessage(connexion));
}

std::string surUneLigne(const char* message) {
    std::string ligne;
    bool blanc = false;
    for (const char* c = message; c != nullptr && *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\r' || *c == '\t' || *c == ' ') {
            blanc = true;
            continue;
        }
        if (blanc && !ligne.empty()) {
            ligne += ' ';
        }
        blanc = false;
        ligne += *c;
    }
    return ligne;
}

ResultatServeur executer(pg_conn* connexion, const char* requete,
                         std::initializer_list<const char*> parametres) {
    return ResultatServeur(pq().execParams(connexion, requete, static_cast<int>(parametres.size()),
                                           nullptr, parametres.begin(), nullptr, nullptr, 0));
}

void couvrirEchanges(pg_conn* connexion) {
    // Longer than the statement and the values before the word, either way.
    static const std::string couverture(1024, '-');
    executer(connexion, "SELECT $1::text", {couverture.c_str()});
}
