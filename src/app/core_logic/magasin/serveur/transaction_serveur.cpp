// The one retried transaction of the shop's server: when a try is run again, and its pause.
#include "app/core_logic/magasin/serveur/transaction_serveur.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"

bool aRejouerSelon(const PolitiqueDeRejeu& politique, const ReponseServeur& r, int essai,
                   std::chrono::steady_clock::time_point debut) {
    if (r.fait || r.connexionPerdue ||
        !(r.aRejouer() || (politique.surDoublon && r.code == "23505"))) {
        return false;
    }
    if (politique.essais > 0 && essai >= politique.essais) {
        return false;
    }
    return politique.duree.count() == 0 ||
           std::chrono::steady_clock::now() < debut + politique.duree;
}

std::chrono::microseconds bornePause(const PolitiqueDeRejeu& politique, int essai) {
    if (!politique.pauses) {
        return std::chrono::microseconds{0};
    }
    auto borne = PAUSE_REJOUER_MIN;
    for (int i = 1; i < essai && borne < PAUSE_REJOUER_MAX; ++i) {
        borne = std::min(borne * 2, PAUSE_REJOUER_MAX);
    }
    return borne;
}

void pauserAvantDeRejouer(const PolitiqueDeRejeu& politique, int essai) {
    const auto borne = bornePause(politique, essai);
    if (borne.count() == 0) {
        return;
    }
    // Drawn apart for each process, so that two sessions that collided do not meet again.
    static std::minstd_rand hasard(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<long>(0, static_cast<long>(borne.count()))(hasard)));
}

ReponseServeur commencer(pg_conn* connexion, const char* isolation) {
    const std::string debut = std::string("BEGIN ISOLATION LEVEL ") + isolation;
    return lancerRequete(connexion, debut.c_str());
}

ReponseServeur valider(pg_conn* connexion) {
    const ResultatServeur r = executer(connexion, "COMMIT");
    ReponseServeur reponse = reponseDe(connexion, r.get());
    reponse.peutEtreFait = reponse.sansReponse && silenceDe(connexion).apresEnvoi;
    // A transaction that had failed ends in a rollback that COMMIT reports as done.
    if (reponse.fait && std::strcmp(pq().cmdStatus(r.get()), "COMMIT") != 0) {
        reponse = refusDuProgramme("La transaction avait échoué : rien n'a été écrit.");
        reponse.code = "25P02";
    }
    return reponse;
}

void annuler(pg_conn* connexion) {
    executer(connexion, "ROLLBACK");
}
