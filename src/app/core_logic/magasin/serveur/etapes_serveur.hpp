// The steps of the server store's operations: each runs its statements on the session's
// connection, made whole again when it is gone (see session_serveur.hpp), and says in one line
// what became of it when it fails. Internal to the server's store.
#pragma once

#include <string>

#include "app/core_logic/magasin/resultat.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/sauvegarde_responsable.hpp"
#include "app/core_logic/magasin/serveur/session_serveur.hpp"
#include "app/core_logic/magasin/serveur/transaction_serveur.hpp"

namespace magasin_serveur {

inline constexpr const char* LECTURE_SEULE = "REPEATABLE READ READ ONLY";
inline constexpr const char* SERIALISABLE = "SERIALIZABLE";
// A client's quit: one statement that looks up the first row of its number and writes that
// row's kitty. Under SERIALIZABLE the lookup scans the register, so that tills saving distinct
// clients at once abort one another; under REPEATABLE READ they never meet, and the save keeps
// the outcome of some order of the sessions all the same. Another till writes only the kitty of
// a row of another number, which the lookup does not read. The manager's save writes the
// kitty's row only when that row changes (its order, number, state, or its removal): both
// write it then, and the one that comes second is aborted (40001) and run again on the new rows,
// so that the till finds the row the register then has. When the manager's save leaves the row
// alone, the row it would write is that row as it found it, and the till's kitty stands: the
// outcome of the till's save before the manager's.
inline constexpr const char* CAGNOTTE = "REPEATABLE READ";

// How many times a step makes its connection again before it says the server lost.
inline constexpr int REPRISES_MAX = 3;

// What the session keeps of its saves besides the session itself.
struct Sauvegardes {
    // The identity of each row of the register as the last load read it: the manager's save
    // follows its rows by them.
    IdentitesChargees identitesChargees;
    // The register's generation as the manager's last load read it.
    long long generation = 0;
    // The client's kitty as read once its lock was held, and what the checkout deducted.
    float cagnotteLue = 0;
    float deduction = 0;
    // The quit's save, kept across its tries: its token, and whether one was tried.
    std::string jetonDuDepart;
    bool departTente = false;
    // The quit's save is kept on this folder's disk (en_attente.hpp) until it lands.
    bool gardee = false;
    // Saves kept here that this run set aside, or could not send.
    int misesDeCote = 0;
};

/// What the session keeps of its saves.
Sauvegardes& sauvegardes();

/// Whether a statement failed because the connection itself is gone.
bool connexionCoupee(const ReponseServeur& r);

// Runs `etape` (which gives a ReponseServeur) on the session's connection: made whole again
// first when it is gone (retablir), and `etape` run again when it finds it gone. How the last
// reconnection ended is in `reprise` (Faite when none was needed), with its line in `message`;
// `etape`'s outcome otherwise.
template <typename Etape>
ReponseServeur avecReprise(Reprise& reprise, std::string& message, Etape&& etape) {
    ReponseServeur r;
    reprise = Reprise::Faite;
    for (int essai = 0;; ++essai) {
        if (coupee()) {
            reprise = retablir(message);
            if (reprise != Reprise::Faite) {
                r = ReponseServeur{};
                r.fait = false;
                r.connexionPerdue = true;
                r.message = message;
                return r;
            }
        }
        r = etape();
        if (!connexionCoupee(r) || essai + 1 >= REPRISES_MAX) {
            return r;
        }
    }
}

// Runs `corps` in one transaction of `isolation` under the sessions' policy (see
// REJEU_DES_SESSIONS), on the session's connection made whole again when it is gone; `ecrire`
// false from `corps` rolls it back (see ::enTransaction).
template <typename Corps>
ReponseServeur enTransaction(Reprise& reprise, std::string& message, const char* isolation,
                             bool& ecrire, Corps&& corps) {
    return avecReprise(reprise, message, [&] {
        return ::enTransaction(connexion(), isolation, REJEU_DES_SESSIONS, ecrire, corps);
    });
}

/// What a read gives once its reconnection and its statements are done (see apresLecture).
Resultat apresLecture(Reprise reprise, const std::string& message, const ReponseServeur& r);

/// What a save gives when its reconnection did not end whole, once said.
Resultat apresReprise(Reprise reprise, const std::string& message);

/// What a save gives, once said when the server did not do it.
Resultat apresEcriture(Reprise reprise, const std::string& message, const ReponseServeur& r);

/// `r` for a save of token `jeton` whose whole write got no answer (envoyeeEntiere): asked of
/// the server on a new connection, once the process that served the write is ended or idle
/// outside a transaction, so that it can no longer run it. Done when the save landed; `r` as it
/// is (nothing saved) when it did not; maybe done (peutEtreFait) when the server cannot tell.
/// `r` itself otherwise. `connue` is set when it was found landed, and left as it is otherwise.
ReponseServeur verifierLArrivee(const std::string& jeton, ReponseServeur r, bool& connue);

/// The token of a save already tried looked up: `connue` when it landed.
ReponseServeur chercherJeton(const std::string& jeton, bool dejaTentee, bool& connue);

/// The token's row of a save, within its transaction (a token there already: landed).
ReponseServeur noter(const NoteDeSauvegarde& note, bool& connue, bool& ecrire);

}  // namespace magasin_serveur
