// The one retried transaction of the shop's server: a transaction that the server refused for
// another transaction's sake is run again, as the caller's policy says (the sessions' or
// boutique-init's).
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/reponse_serveur.hpp"

struct pg_conn;

/// Runs BEGIN with `isolation` ("REPEATABLE READ READ ONLY", "SERIALIZABLE", ...), COMMIT,
/// ROLLBACK on `connexion`. A COMMIT left unanswered once sent is peutEtreFait.
ReponseServeur commencer(pg_conn* connexion, const char* isolation);
ReponseServeur valider(pg_conn* connexion);
void annuler(pg_conn* connexion);

/// BEGIN with `isolation`, as commencer sends it, to run with other statements
/// (executerEnsemble).
Requete requeteDeDebut(const char* isolation);

/// What the COMMIT that gave `resultat` on `connexion` says: peutEtreFait when it got no answer
/// once `envoye` (it had gone whole to the server); a transaction that had failed, which COMMIT
/// ends in a rollback, is refused (25P02).
ReponseServeur reponseDuCommit(pg_conn* connexion, pg_result* resultat, bool envoye);

/// Appends to `lot` a transaction of `isolation`: BEGIN, `requetes`, then COMMIT with the answers
/// to the statements before it asked first (see Requete::reponsesAvant), to run in one exchange
/// with what else `lot` holds. The rank of its BEGIN in `lot`.
std::size_t ajouterTransaction(std::vector<Requete>& lot, const char* isolation,
                               std::vector<Requete> requetes);

/// The outcome of the transaction of `nombre` statements that ajouterTransaction put at `debut`
/// in a lot whose results are `lus`: the first statement that failed, or COMMIT's (see
/// reponseDuCommit: once every other answer came, one that does not come is peutEtreFait).
ReponseServeur issueDeTransaction(pg_conn* connexion, const std::vector<ResultatServeur>& lus,
                                  std::size_t debut, std::size_t nombre);

/// One try of a transaction of `isolation` in one exchange (executerEnsemble): BEGIN (none when
/// `commencee`: a BEGIN ran already), `requetes`, then COMMIT, the answers to the statements
/// before it asked first, under one Sync. Their results in `resultats`, one per statement of
/// `requetes`. The outcome of the first statement that failed (those after it, COMMIT
/// included, were skipped), or COMMIT's (see reponseDuCommit: once every other answer came, one
/// that does not come is peutEtreFait; a write sent whole that got no answer before it is
/// envoyeeEntiere); a transaction that a failure left open is rolled back, but on a connection
/// that is lost.
ReponseServeur essayerEnUneFois(pg_conn* connexion, const char* isolation, bool commencee,
                                std::vector<Requete> requetes,
                                std::vector<ResultatServeur>& resultats);

/// How a transaction that the server refused for another transaction's sake is run again.
struct PolitiqueDeRejeu {
    /// Tries at most (0: as many as `duree` allows).
    int essais;
    /// How long after the first try a try may still begin (zero: no limit but `essais`).
    std::chrono::milliseconds duree;
    /// A pause drawn below a bound that doubles from try to try (PAUSE_REJOUER_MIN to
    /// PAUSE_REJOUER_MAX), so that two sessions that collided do not meet again; none otherwise.
    bool pauses;
    /// Also run again when the server refused a new name made by another run meanwhile
    /// (23505), which the next try finds.
    bool surDoublon;
};

/// The bounds of the pauses between two tries (see PolitiqueDeRejeu::pauses): run again at
/// once, the manager's save, which writes every row of the register, lost to the dozens of
/// kitties saved meanwhile until its tries ran out.
inline constexpr std::chrono::microseconds PAUSE_REJOUER_MIN{500};
inline constexpr std::chrono::microseconds PAUSE_REJOUER_MAX{50000};

/// How many times boutique-init runs a transaction that the server refused for another
/// transaction's sake before it says the failure.
inline constexpr int ESSAIS_TRANSACTION = 5;

/// The sessions': run again on a serialisation failure or a deadlock (40001, 40P01) for the
/// files' budget of a wait (ATTENTE_VERROU_MAX), after growing random pauses.
inline constexpr PolitiqueDeRejeu REJEU_DES_SESSIONS{0, ATTENTE_VERROU_MAX, true, false};
/// boutique-init's: ESSAIS_TRANSACTION tries without a pause, also on 23505.
inline constexpr PolitiqueDeRejeu REJEU_DE_BOUTIQUE_INIT{ESSAIS_TRANSACTION,
                                                         std::chrono::milliseconds{0}, false, true};

/// One try, never run again: the reads and the mark of a return to the files, which say their
/// failure and are rerun whole by hand.
inline constexpr PolitiqueDeRejeu SANS_REJEU{1, std::chrono::milliseconds{0}, false, false};

/// Whether a transaction that gave `r` at try `essai` (from 1), the first try begun at `debut`,
/// is run again under `politique`: never once done, nor after a lost connection, nor after a
/// refusal for its own sake.
bool aRejouerSelon(const PolitiqueDeRejeu& politique, const ReponseServeur& r, int essai,
                   std::chrono::steady_clock::time_point debut);

/// The bound of the pause drawn before try `essai` + 1 under `politique` (zero without pauses).
std::chrono::microseconds bornePause(const PolitiqueDeRejeu& politique, int essai);

/// Sleeps a pause drawn below bornePause(politique, essai).
void pauserAvantDeRejouer(const PolitiqueDeRejeu& politique, int essai);

/// Runs `essai` (one try of a transaction, which gives a ReponseServeur) until aRejouerSelon
/// says that its outcome is not run again under `politique`, with its pauses between two tries.
/// The last try's outcome.
template <typename Essai>
ReponseServeur rejouerSelon(const PolitiqueDeRejeu& politique, Essai&& essai) {
    const auto debut = std::chrono::steady_clock::now();
    for (int rang = 1;; ++rang) {
        ReponseServeur r = essai();
        if (!aRejouerSelon(politique, r, rang, debut)) {
            return r;
        }
        pauserAvantDeRejouer(politique, rang);
    }
}

/// Runs `etapes` (which give a ReponseServeur) in one transaction of `isolation`
/// ("SERIALIZABLE", "REPEATABLE READ READ ONLY"…) on `connexion`: committed when they are done
/// and `ecrire` (made true before each try) is still true, rolled back otherwise; run again as
/// `politique` says (see aRejouerSelon). The last try's outcome.
template <typename Etapes>
ReponseServeur enTransaction(pg_conn* connexion, const char* isolation,
                             const PolitiqueDeRejeu& politique, bool& ecrire, Etapes&& etapes) {
    return rejouerSelon(politique, [&] {
        ecrire = true;
        ReponseServeur r = commencer(connexion, isolation);
        if (r.fait) {
            r = etapes();
        }
        if (r.fait && ecrire) {
            r = valider(connexion);
        } else if (!r.connexionPerdue) {
            annuler(connexion);
        }
        return r;
    });
}
