// The one retried transaction of the shop's server: when a try is run again, and its pause.
#include "app/core_logic/magasin/serveur/transaction_serveur.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"

// Decides whether a refused transaction is tried again and how long to wait, and runs transactions
// in either of two ways. Step by step, commencer, the caller's statements and then valider or
// annuler each make their own exchange; in one batch, ajouterTransaction lays out the statements
// and issueDeTransaction or essayerEnUneFois reads their results by rank. Both ways judge COMMIT
// through reponseDuCommit, so a silent COMMIT is told apart from a refused one.
bool aRejouerSelon(const PolitiqueDeRejeu& politique, const ReponseServeur& r, int essai,
                   std::chrono::steady_clock::time_point debut) {
    if (r.fait || r.connexionPerdue ||
        !(r.aRejouer() || (politique.surDoublon && r.code == "23505"))) {
        return false;
    }
    // Tries count from 1: with essais at 5, the fifth failure is final.
    if (politique.essais > 0 && essai >= politique.essais) {
        return false;
    }
    // With essais and duree both zero, nothing but the outcome ends the retries.
    return politique.duree.count() == 0 ||
           std::chrono::steady_clock::now() < debut + politique.duree;
}

std::chrono::microseconds bornePause(const PolitiqueDeRejeu& politique, int essai) {
    if (!politique.pauses) {
        return std::chrono::microseconds{0};
    }
    auto borne = PAUSE_REJOUER_MIN;
    // The bound is 500 µs after try 1, 1000 after try 2, 32000 after try 7, then 50000 from try 8
    // on, where the doubling would give 64000. Stopping at the cap keeps a long run of tries from
    // overflowing.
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

Requete requeteDeDebut(const char* isolation) {
    // The isolation is pasted in as SQL, so it must be a fixed phrase, never outside data.
    return {std::string("BEGIN ISOLATION LEVEL ") + isolation, {}};
}

ReponseServeur commencer(pg_conn* connexion, const char* isolation) {
    return lancerRequete(connexion, requeteDeDebut(isolation).texte.c_str());
}

ReponseServeur reponseDuCommit(pg_conn* connexion, pg_result* resultat, bool envoye) {
    ReponseServeur reponse = reponseDe(connexion, resultat);
    // Without an answer, a COMMIT that was sent may have taken effect; one that never left cannot
    // have.
    reponse.peutEtreFait = reponse.sansReponse && envoye;
    // A transaction that had failed ends in a rollback that COMMIT reports as done.
    if (reponse.fait && std::strcmp(pq().cmdStatus(resultat), "COMMIT") != 0) {
        reponse = refusDuProgramme("La transaction avait échoué : rien n'a été écrit.");
        reponse.code = "25P02";
    }
    return reponse;
}

ReponseServeur valider(pg_conn* connexion) {
    const ResultatServeur r = executer(connexion, "COMMIT");
    // The silence is read after the exchange, as it describes the COMMIT just run.
    return reponseDuCommit(connexion, r.get(), silenceDe(connexion).apresEnvoi);
}

void annuler(pg_conn* connexion) {
    executer(connexion, "ROLLBACK");
}

std::size_t ajouterTransaction(std::vector<Requete>& lot, const char* isolation,
                               std::vector<Requete> requetes) {
    // Added to a lot of 2, three statements put BEGIN at 2, themselves at 3 to 5 and COMMIT at 6;
    // the 2 returned is what issueDeTransaction needs to find that 6.
    const std::size_t debut = lot.size();
    lot.push_back(requeteDeDebut(isolation));
    for (Requete& r : requetes) {
        lot.push_back(std::move(r));
    }
    // The answers before the COMMIT come first: a COMMIT that then gets none was reached.
    lot.push_back({"COMMIT", {}, true});
    return debut;
}

namespace {

// The outcome of the statements of `lus` from `premier` up to the COMMIT at `commit`: the first
// that failed, or COMMIT's (see reponseDuCommit).
ReponseServeur issueJusquAuCommit(pg_conn* connexion, const std::vector<ResultatServeur>& lus,
                                  std::size_t premier, std::size_t commit) {
    ReponseServeur reponse;
    // Stops at the first failure, whose reason would otherwise be hidden by the skipped statements
    // after it.
    for (std::size_t i = premier; i < commit && reponse.fait; ++i) {
        reponse = reponseDe(connexion, lus[i].get());
    }
    return reponse.fait ? reponseDuCommit(connexion, lus[commit].get(), true) : reponse;
}

}  // namespace

ReponseServeur issueDeTransaction(pg_conn* connexion, const std::vector<ResultatServeur>& lus,
                                  std::size_t debut, std::size_t nombre) {
    return issueJusquAuCommit(connexion, lus, debut, debut + nombre + 1);
}

ReponseServeur essayerEnUneFois(pg_conn* connexion, const char* isolation, bool commencee,
                                std::vector<Requete> requetes,
                                std::vector<ResultatServeur>& resultats) {
    // Counted before the vector is moved from.
    const std::size_t nombre = requetes.size();
    std::vector<Requete> lot;
    if (commencee) {
        lot = std::move(requetes);
        lot.push_back({"COMMIT", {}, true});
    } else {
        ajouterTransaction(lot, isolation, std::move(requetes));
    }
    std::vector<ResultatServeur> lus = executerEnsemble(connexion, lot);
    const std::size_t premier = commencee ? 0 : 1;
    // COMMIT's rank: for three statements, 3 when BEGIN ran earlier, 4 when it heads the lot.
    // Reading from 0 makes a failed BEGIN count too.
    ReponseServeur reponse = issueJusquAuCommit(connexion, lus, 0, premier + nombre);
    reponse.envoyeeEntiere =
        reponse.sansReponse && !reponse.peutEtreFait && silenceDe(connexion).apresEnvoi;
    // A refused COMMIT has already closed the transaction; a statement refused before it can leave
    // one open, which would spoil the next BEGIN.
    if (!reponse.fait && !reponse.connexionPerdue &&
        pq().transactionStatus(connexion) != PQTRANS_IDLE) {
        annuler(connexion);
    }
    resultats.clear();
    // Drops the results of BEGIN and COMMIT, so that resultats[i] answers requetes[i] either way.
    for (std::size_t i = 0; i < nombre; ++i) {
        resultats.push_back(std::move(lus[premier + i]));
    }
    return reponse;
}
