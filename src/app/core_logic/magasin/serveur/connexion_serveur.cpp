// The connection to the shop's server through libpq, and the one way statements reach it.
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "app/core_logic/magasin/serveur/nom_application.hpp"

namespace {

using Horloge = std::chrono::steady_clock;

// libpq writes a server's notices (a warning, a note from a statement) on standard error by
// default: the dialogue's screens are the program's own.
void taireAvis(void*, const char*) {}

// What the program keeps of each connection it opened: how to reach its server again, the
// bound of its exchanges, the server's process that serves it, and how its last exchange ended.
struct Suivi {
    std::string chaine;
    int delaiMs = 0;
    std::string processus;  // its pid, empty when unknown
    std::string debut;      // its backend_start, as seconds since the epoch
    std::string demarrage;  // the server's start, as seconds since the epoch
    // A connection made only to end another's process: its own silence ends nothing.
    bool auxiliaire = false;
    // The process and the server's start, to ask with the connection's first exchange.
    bool aDemander = false;
    // The buffers to cover with the next exchange (see couvrirAuProchainEchange).
    bool couvrir = false;
    Silence silence;
};

// The exchanges of this run (see echangesFaits).
long echanges = 0;

// What the process that serves a connection and the server's start are asked with: in a
// transaction of its own, so that the statements that follow it in the same write begin theirs
// as they would alone.
const char* const REQUETE_PROCESSUS =
    "SELECT extract(epoch FROM pg_catalog.pg_postmaster_start_time())::text,"
    " (SELECT extract(epoch FROM backend_start)::text FROM pg_catalog.pg_stat_activity"
    " WHERE pid = pg_catalog.pg_backend_pid())";

// couvrirEchanges's statement: its value is longer than the statement and the values before the
// word, either way.
Requete requeteDeCouverture() {
    return {"SELECT $1::text", {std::string(1024, '-')}};
}

// Never destroyed: a connection kept in a static object may be closed after it would be.
std::map<pg_conn*, Suivi>& suivis() {
    static auto* const tous = new std::map<pg_conn*, Suivi>;
    return *tous;
}

Suivi* suiviDe(pg_conn* connexion) {
    const auto trouve = suivis().find(connexion);
    return trouve != suivis().end() ? &trouve->second : nullptr;
}

// The value of libpq's option `cle` for `connexion` as a whole non-negative int, or `defaut`.
int optionEntiere(pg_conn* connexion, const char* cle, int defaut) {
    const std::string texte = optionDeConnexion(connexion, cle);
    const char* fin = texte.data() + texte.size();
    int lue = 0;
    const auto r = std::from_chars(texte.data(), fin, lue);
    return !texte.empty() && r.ec == std::errc{} && r.ptr == fin && lue >= 0 ? lue : defaut;
}

// Waits until the socket of `connexion` is ready for `evenements`; false once `limite` passed.
bool attendre(pg_conn* connexion, short evenements, Horloge::time_point limite) {
    const int fd = pq().socket(connexion);
    if (fd < 0) {
        return true;  // no socket: libpq's next call says why
    }
    for (;;) {
        const auto reste =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - Horloge::now()).count();
        pollfd attente{fd, evenements, 0};
        const int n =
            ::poll(&attente, 1, static_cast<int>(std::clamp<long long>(reste, 0, INT_MAX)));
        if (n > 0) {
            return true;
        }
        if (n == 0 && reste <= 0) {
            return false;
        }
        if (n < 0 && errno != EINTR) {
            return true;
        }
    }
}

// Sends what libpq holds for `connexion`: true once all of it is with the system, false when the
// connection failed (`silence` false) or `limite` passed first (`silence` true).
bool envoyer(pg_conn* connexion, Horloge::time_point limite, bool& silence) {
    for (;;) {
        const int reste = pq().flush(connexion);
        if (reste <= 0) {
            return reste == 0;
        }
        // The server may be sending meanwhile: what it sends is read, so that it can go on.
        if (!attendre(connexion, POLLIN | POLLOUT, limite)) {
            silence = true;
            return false;
        }
        if (pq().consumeInput(connexion) == 0) {
            return false;
        }
    }
}

// How a wait for the next result ended.
enum class Attente { Pret, Perdue, Silence };

// Waits until libpq can give the next result without blocking, the connection fails (libpq's
// message then says why, as PQexec's result would), or `limite` passes.
Attente attendreResultat(pg_conn* connexion, Horloge::time_point limite) {
    while (pq().isBusy(connexion) != 0) {
        if (!attendre(connexion, POLLIN, limite)) {
            return Attente::Silence;
        }
        if (pq().consumeInput(connexion) == 0) {
            return Attente::Perdue;
        }
    }
    return Attente::Pret;
}

ConnexionServeur connecter(const std::string& chaine, std::string& message, bool auxiliaire,
                           const char* nomApplication);

// Ends the server's process that served a connection closed for its silence, or found lost,
// from a new connection, so that what it holds (its locks, a commit waiting for a standby) goes
// with it.
// Silent: a server that cannot be reached, or refuses, leaves the process as it is.
void finirLeProcessus(const Suivi& suivi) {
    if (suivi.processus.empty() || suivi.debut.empty()) {
        return;
    }
    std::string message;
    const ConnexionServeur nouvelle = connecter(suivi.chaine, message, true, nomDesConnexions());
    if (nouvelle == nullptr) {
        return;
    }
    terminerProcessus(nouvelle.get(), {suivi.processus, suivi.debut});
}

// Closes `connexion`, whose server did not answer in time: its socket is shut, which libpq then
// finds (the connection counts as lost), and its process is ended. `apresEnvoi` as in Silence.
void fermerSansReponse(pg_conn* connexion, bool apresEnvoi) {
    Suivi* suivi = suiviDe(connexion);
    if (suivi != nullptr) {
        suivi->silence = {true, apresEnvoi};
    }
    const int fd = pq().socket(connexion);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        pq().consumeInput(connexion);
    }
    if (suivi != nullptr && !suivi->auxiliaire) {
        finirLeProcessus(*suivi);
    }
}

// The next result that libpq gives on `connexion` within `limite`, into `resultat` (null at the
// end of a statement's); false when none can come: a silence (the connection then closed) or a
// lost connection (libpq's result, asked for then, would add only that the socket is closed).
bool resultatSuivant(pg_conn* connexion, Horloge::time_point limite, ResultatServeur& resultat) {
    switch (attendreResultat(connexion, limite)) {
        case Attente::Pret:
            break;
        case Attente::Silence:
            fermerSansReponse(connexion, true);
            return false;
        case Attente::Perdue:
            return false;
    }
    resultat.reset(pq().getResult(connexion));
    return true;
}

// Awaits the results of the statement (or the copy) just sent on `connexion`, as PQexec gives
// them: the last one, or the first that asks for a copy. Null when none came in time.
ResultatServeur recevoir(pg_conn* connexion, Horloge::time_point limite) {
    ResultatServeur dernier;
    for (;;) {
        ResultatServeur suivant;
        if (!resultatSuivant(connexion, limite, suivant)) {
            return nullptr;
        }
        if (suivant == nullptr) {
            return dernier;
        }
        dernier = std::move(suivant);
        const ExecStatusType statut = pq().resultStatus(dernier.get());
        if (statut == PGRES_COPY_IN || statut == PGRES_COPY_OUT || statut == PGRES_COPY_BOTH ||
            pq().status(connexion) == CONNECTION_BAD) {
            return dernier;
        }
    }
}

// The bound of an exchange begun now on `connexion`; forgets how the last one ended.
Horloge::time_point debutDEchange(pg_conn* connexion) {
    if (Suivi* suivi = suiviDe(connexion); suivi != nullptr) {
        suivi->silence = {};
    }
    return Horloge::now() + std::chrono::milliseconds(delaiDeReponseMs(connexion));
}

// Sends the statement that libpq holds, then awaits its results (see recevoir).
ResultatServeur echanger(pg_conn* connexion, Horloge::time_point limite) {
    ++echanges;
    bool silence = false;
    if (!envoyer(connexion, limite, silence)) {
        if (silence) {
            fermerSansReponse(connexion, false);
        }
        return nullptr;
    }
    return recevoir(connexion, limite);
}

ConnexionServeur connecter(const std::string& chaine, std::string& message, bool auxiliaire,
                           const char* nomApplication) {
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
        delai.c_str(), nomApplication,     chaine.c_str(),     nullptr};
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
    // Every exchange from now on is sent without blocking and awaited with a bound (executer).
    pq().setnonblocking(connexion.get(), 1);
    Suivi& suivi = suivis()[connexion.get()];
    suivi.chaine = chaine;
    suivi.auxiliaire = auxiliaire;
    const int sansAccuseMs = optionEntiere(connexion.get(), "tcp_user_timeout", 0);
    suivi.delaiMs = std::max(sansAccuseMs > 0 ? sansAccuseMs : DELAI_SANS_ACCUSE_MS,
                             static_cast<int>(ATTENTE_VERROU_MAX.count()) + MARGE_REPONSE_MS);
    // The process that serves this connection, and the server's start: what ends the process if
    // the server stops answering, and tells a restart from a lost connection. Asked with the
    // first exchange, which then costs no round trip more.
    suivi.aDemander = !auxiliaire;
    return connexion;
}

}  // namespace

void FermerConnexionServeur::operator()(pg_conn* connexion) const {
    // The buffers that no exchange covered since a secret went through them.
    if (Suivi* suivi = suiviDe(connexion); suivi != nullptr && suivi->couvrir) {
        suivi->couvrir = false;
        if (pq().status(connexion) == CONNECTION_OK) {
            couvrirEchanges(connexion);
        }
    }
    suivis().erase(connexion);
    pq().finish(connexion);
}

void LibererResultat::operator()(pg_result* resultat) const {
    pq().clear(resultat);
}

ConnexionServeur connecterServeur(const std::string& chaine, std::string& message) {
    return connecter(chaine, message, false, nomDesConnexions());
}

ConnexionServeur ouvrirConnexion(const std::string& chaine, std::string& nom, std::string& message,
                                 const char* nomApplication) {
    if (!libpqPrete(message)) {
        return nullptr;
    }
    ConnexionServeur connexion = connecter(
        chaine, message, false, nomApplication != nullptr ? nomApplication : nomDesConnexions());
    if (connexion != nullptr) {
        nom = nomDuServeur(connexion.get());
    }
    return connexion;
}

bool connexionPerdue(pg_conn* connexion) {
    if (connexion == nullptr || pq().status(connexion) != CONNECTION_OK) {
        return true;
    }
    const int fd = pq().socket(connexion);
    pollfd attente{fd, POLLIN, 0};
    if (fd >= 0 && ::poll(&attente, 1, 0) > 0 && pq().consumeInput(connexion) == 0) {
        return true;
    }
    return pq().status(connexion) != CONNECTION_OK;
}

std::string optionDeConnexion(pg_conn* connexion, const char* cle) {
    PQconninfoOption* options = pq().conninfo(connexion);
    std::string valeur;
    for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
        if (std::strcmp(o->keyword, cle) == 0 && o->val != nullptr) {
            valeur = o->val;
        }
    }
    if (options != nullptr) {
        pq().conninfoFree(options);
    }
    return valeur;
}

ProcessusServeur processusDe(pg_conn* connexion) {
    const Suivi* suivi = suiviDe(connexion);
    return suivi != nullptr ? ProcessusServeur{suivi->processus, suivi->debut} : ProcessusServeur{};
}

// Matched on its start too: the same id may have gone to another session's process since.
void terminerProcessus(pg_conn* connexion, const ProcessusServeur& processus) {
    if (processus.pid.empty() || processus.debut.empty()) {
        return;
    }
    // A moment to see it end, so that its locks are free once this returns; a process stopped
    // by a signal is not waited for longer.
    executer(connexion,
             "SELECT pg_catalog.pg_terminate_backend(pid, 250) FROM pg_catalog.pg_stat_activity"
             " WHERE pid = $1::int AND extract(epoch FROM backend_start)::text = $2",
             {processus.pid.c_str(), processus.debut.c_str()});
}

bool processusEnVie(pg_conn* connexion, const ProcessusServeur& processus) {
    if (processus.pid.empty() || processus.debut.empty()) {
        return false;
    }
    const ResultatServeur r =
        executer(connexion,
                 "SELECT 1 FROM pg_catalog.pg_stat_activity"
                 " WHERE pid = $1::int AND extract(epoch FROM backend_start)::text = $2",
                 {processus.pid.c_str(), processus.debut.c_str()});
    return r != nullptr && pq().resultStatus(r.get()) == PGRES_TUPLES_OK &&
           pq().ntuples(r.get()) == 1;
}

bool processusHorsTransaction(pg_conn* connexion, const ProcessusServeur& processus) {
    const ResultatServeur r =
        executer(connexion,
                 "SELECT count(*) = 0 OR bool_and(state IS NOT DISTINCT FROM 'idle')"
                 " FROM pg_catalog.pg_stat_activity"
                 " WHERE pid = $1::int AND extract(epoch FROM backend_start)::text = $2",
                 {processus.pid.c_str(), processus.debut.c_str()});
    return r != nullptr && pq().resultStatus(r.get()) == PGRES_TUPLES_OK &&
           pq().ntuples(r.get()) == 1 && std::strcmp(pq().getvalue(r.get(), 0, 0), "t") == 0;
}

int delaiDeReponseMs(pg_conn* connexion) {
    const Suivi* suivi = suiviDe(connexion);
    return suivi != nullptr && suivi->delaiMs > 0 ? suivi->delaiMs : DELAI_SANS_ACCUSE_MS;
}

Silence silenceDe(pg_conn* connexion) {
    const Suivi* suivi = suiviDe(connexion);
    return suivi != nullptr ? suivi->silence : Silence{};
}

std::string demarrageDuServeur(pg_conn* connexion) {
    const Suivi* suivi = suiviDe(connexion);
    return suivi != nullptr ? suivi->demarrage : std::string();
}

namespace {

// Runs `echange` on `connexion`; when it finds the connection lost (the server's end, a cut
// line), the server's process that served it is ended too, as after a silence: a line cut
// between this machine and the server may leave it running, with the session's locks, until its
// own keepalives give up.
template <typename Echange>
auto surveiller(pg_conn* connexion, Echange&& echange) {
    const bool ouverte = pq().status(connexion) == CONNECTION_OK;
    auto resultat = echange(debutDEchange(connexion));
    const Suivi* suivi = suiviDe(connexion);
    if (ouverte && pq().status(connexion) == CONNECTION_BAD && suivi != nullptr &&
        !suivi->auxiliaire && !suivi->silence.survenu) {
        finirLeProcessus(*suivi);
    }
    return resultat;
}

// Sends a COPY … FROM STDIN and its data, and awaits its outcome, within `limite`.
ResultatServeur copierDans(pg_conn* connexion, const char* requete, const std::string& donnees,
                           Horloge::time_point limite) {
    if (pq().sendQueryParams(connexion, requete, 0, nullptr, nullptr, nullptr, nullptr, 0) == 0) {
        return nullptr;
    }
    ResultatServeur demande = echanger(connexion, limite);
    if (demande == nullptr || pq().resultStatus(demande.get()) != PGRES_COPY_IN) {
        return demande;
    }
    // In non-blocking mode, data that does not fit libpq's buffer is refused (0) until the
    // buffer is sent.
    const auto mettre = [&](const auto& appel) {
        for (;;) {
            const int mis = appel();
            if (mis != 0) {
                return mis > 0;
            }
            bool silence = false;
            if (!envoyer(connexion, limite, silence)) {
                if (silence) {
                    fermerSansReponse(connexion, false);
                }
                return false;
            }
        }
    };
    if (!mettre([&] {
            return pq().putCopyData(connexion, donnees.data(), static_cast<int>(donnees.size()));
        }) ||
        !mettre([&] { return pq().putCopyEnd(connexion, nullptr); })) {
        // libpq's failure, or the server's silence, is what the outcome says.
        return nullptr;
    }
    return echanger(connexion, limite);
}

// Awaits, within `limite`, the results of the first `envoyees` statements of a pipeline sent on
// `connexion` into `resultats`, then its Sync: each statement's result, then the null that ends
// it. Stops at a silence (the connection then closed) or a lost connection, the results not come
// left null. Whether the whole pipeline was read.
bool recevoirEnsemble(pg_conn* connexion, Horloge::time_point limite,
                      std::vector<ResultatServeur>& resultats, std::size_t envoyees) {
    for (std::size_t i = 0; i < envoyees; ++i) {
        for (ResultatServeur r; resultatSuivant(connexion, limite, r);) {
            if (r == nullptr) {
                break;
            }
            resultats[i] = std::move(r);
            if (pq().status(connexion) == CONNECTION_BAD) {
                return false;
            }
        }
        if (pq().status(connexion) != CONNECTION_OK || resultats[i] == nullptr) {
            return false;
        }
    }
    ResultatServeur synchro;
    return resultatSuivant(connexion, limite, synchro) && synchro != nullptr &&
           pq().resultStatus(synchro.get()) == PGRES_PIPELINE_SYNC;
}

// Writes `requetes` on `connexion` in pipeline mode, closed by one Sync, and awaits their results
// within `limite` (see executerEnsemble).
std::vector<ResultatServeur> echangerEnsemble(pg_conn* connexion,
                                              const std::vector<Requete>& requetes,
                                              Horloge::time_point limite) {
    std::vector<ResultatServeur> resultats(requetes.size());
    if (pq().enterPipelineMode(connexion) == 0) {
        return resultats;
    }
    // Those that libpq took: a statement it refuses (libpq's message says why) ends the list.
    std::size_t envoyees = 0;
    std::vector<const char*> valeurs;
    for (const Requete& r : requetes) {
        valeurs.clear();
        for (const std::optional<std::string>& v : r.valeurs) {
            valeurs.push_back(v ? v->c_str() : nullptr);
        }
        if ((r.reponsesAvant && pq().sendFlushRequest(connexion) == 0) ||
            pq().sendQueryParams(connexion, r.texte.c_str(), static_cast<int>(valeurs.size()),
                                 nullptr, valeurs.data(), nullptr, nullptr, 0) == 0) {
            break;
        }
        ++envoyees;
    }
    if (pq().pipelineSync(connexion) == 0) {
        // A connection that is gone stays so: libpq's message says why, with nothing added. One
        // that keeps statements it could not close with a Sync is closed, so that no later
        // exchange reads their results as its own.
        if (pq().status(connexion) == CONNECTION_OK && pq().exitPipelineMode(connexion) == 0) {
            fermerSansReponse(connexion, false);
        }
        return resultats;
    }
    ++echanges;
    bool silence = false;
    bool lus = false;
    if (envoyer(connexion, limite, silence)) {
        lus = recevoirEnsemble(connexion, limite, resultats, envoyees);
    } else if (silence) {
        fermerSansReponse(connexion, false);
    }
    // A pipeline read whole leaves nothing to read: libpq goes back to one statement at a time.
    // One that could not be is on a connection that is lost, or closed now, so that no later
    // statement ever waits behind what it left.
    if (!(lus && pq().exitPipelineMode(connexion) == 1) &&
        pq().status(connexion) == CONNECTION_OK) {
        fermerSansReponse(connexion, true);
    }
    return resultats;
}

}  // namespace

std::vector<ResultatServeur> executerEnsemble(pg_conn* connexion,
                                              const std::vector<Requete>& requetes) {
    const auto seules = [&](const std::vector<Requete>& lot) {
        return surveiller(connexion, [&](Horloge::time_point limite) {
            return echangerEnsemble(connexion, lot, limite);
        });
    };
    Suivi* suivi = suiviDe(connexion);
    // What this module asks itself goes first in the same write, in a transaction of its own, so
    // that the statements after it begin theirs as they would alone: the cover first, where the
    // buffers begin, then the process and the server's start. Only between two transactions.
    std::vector<Requete> lot;
    if (suivi != nullptr && (suivi->couvrir || suivi->aDemander) &&
        pq().transactionStatus(connexion) == PQTRANS_IDLE) {
        lot.push_back({"BEGIN", {}});
        if (suivi->couvrir) {
            lot.push_back(requeteDeCouverture());
        }
        if (suivi->aDemander) {
            lot.push_back({REQUETE_PROCESSUS, {}});
        }
        lot.push_back({"COMMIT", {}});
    }
    if (lot.empty()) {
        return seules(requetes);
    }
    const std::size_t avant = lot.size();
    const bool processus = suivi->aDemander;
    suivi->couvrir = false;
    lot.insert(lot.end(), requetes.begin(), requetes.end());
    std::vector<ResultatServeur> resultats = seules(lot);
    // No answer: the connection is gone, and so are the statements' answers.
    if (resultats[avant - 1] == nullptr) {
        return std::vector<ResultatServeur>(requetes.size());
    }
    suivi = suiviDe(connexion);
    suivi->aDemander = false;
    pg_result* lu = resultats[avant - 2].get();
    if (pq().resultStatus(resultats[avant - 1].get()) != PGRES_COMMAND_OK) {
        // A server that refuses them (one that does not let a role see its own process): the
        // statements, skipped after them, go alone, once their transaction is rolled back.
        if (pq().transactionStatus(connexion) != PQTRANS_INERROR) {
            return seules(requetes);
        }
        std::vector<Requete> apresAnnulation = {{"ROLLBACK", {}}};
        apresAnnulation.insert(apresAnnulation.end(), requetes.begin(), requetes.end());
        resultats = seules(apresAnnulation);
        resultats.erase(resultats.begin());
        return resultats;
    }
    if (processus && pq().ntuples(lu) == 1) {
        suivi->demarrage = pq().getvalue(lu, 0, 0);
        suivi->debut = pq().getvalue(lu, 0, 1);
        suivi->processus = std::to_string(pq().backendPID(connexion));
        // Known only now: a silence later in this same exchange could not end it then.
        if (silenceDe(connexion).survenu && !suivi->auxiliaire) {
            finirLeProcessus(*suivi);
        }
    }
    resultats.erase(resultats.begin(), resultats.begin() + static_cast<std::ptrdiff_t>(avant));
    return resultats;
}

long echangesFaits() {
    return echanges;
}

ResultatServeur executer(pg_conn* connexion, const char* requete,
                         std::initializer_list<const char*> parametres) {
    Requete seule{requete, {}};
    for (const char* p : parametres) {
        seule.valeurs.push_back(p != nullptr ? std::optional<std::string>(p) : std::nullopt);
    }
    std::vector<ResultatServeur> resultats = executerEnsemble(connexion, {seule});
    return std::move(resultats.front());
}

ResultatServeur copier(pg_conn* connexion, const char* requete, const std::string& donnees) {
    return surveiller(connexion, [&](Horloge::time_point limite) {
        return copierDans(connexion, requete, donnees, limite);
    });
}

void couvrirEchanges(pg_conn* connexion) {
    executerEnsemble(connexion, {requeteDeCouverture()});
}

void couvrirAuProchainEchange(pg_conn* connexion) {
    if (Suivi* suivi = suiviDe(connexion); suivi != nullptr) {
        suivi->couvrir = true;
    }
}
