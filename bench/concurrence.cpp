// Sessions at once: the rounds of the stress test played for their figures.
//
// The program prints nothing about its lock waits, so on the files they are read from outside:
// in each round a few client sessions run under `strace -tt -T -e trace=fcntl`, and a take of
// the data lock (byte 0 of donnee/.verrou) waits from the start of its first F_OFD_SETLK to the
// end of the one that gets it; the program sleeps between its tries. Every take after the load
// counts: a client's quit takes the lock twice (the card state read again, then the save). The
// time from each other client's final answer to its end is measured too, untraced, and on a
// server for every client that was not killed.
//
// A chain's rounds play several shops at once on the server, a thread each; their sessions meet
// at a rendezvous before the quits, so that all are open together when the first quits.
#include "concurrence.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "charge.hpp"
#include "commun.hpp"

namespace banc {

namespace {

// The same rounds from one run of the benchmark to the next.
constexpr std::uint64_t PREMIERE_GRAINE = 1;
// Sessions under strace per round, none of them killed.
constexpr int TRACEES = 8;
// The chain's rounds have seeds of their own.
constexpr std::uint64_t PREMIERE_GRAINE_CHAINE = 1001;

// Where the shops of a chain's round wait for each other before their quits: the last to come
// runs `tous` and lets every one go. A shop that waits past `limite` goes on alone: one whose
// round failed before its sessions were at their menu never comes.
class RendezVous {
  public:
    RendezVous(int attendus, std::chrono::seconds limite, std::function<void()> tous)
        : attendus_(attendus), limite_(limite), tous_(std::move(tous)) {}
    void arriver() {
        std::unique_lock<std::mutex> garde(verrou_);
        if (++venus_ == attendus_) {
            tous_();
            partis_ = true;
            partez_.notify_all();
            return;
        }
        partez_.wait_for(garde, limite_, [this] { return partis_; });
    }

  private:
    const int attendus_;
    const std::chrono::seconds limite_;
    const std::function<void()> tous_;
    std::mutex verrou_;
    std::condition_variable partez_;
    int venus_ = 0;
    bool partis_ = false;
};

// The client connections that the server of `chaine` holds, its own not counted; -1 when it
// cannot say.
int connexionsOuvertes(const std::string& chaine) {
    PGconn* c = PQconnectdb(chaine.c_str());
    int n = -1;
    if (PQstatus(c) == CONNECTION_OK) {
        PGresult* r = PQexec(c,
                             "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client "
                             "backend' AND pid <> pg_backend_pid()");
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
            n = std::atoi(PQgetvalue(r, 0, 0));
        }
        PQclear(r);
    }
    PQfinish(c);
    return n;
}

// One round's figures added to the store's.
void ajouter(Concurrence& c, const concurrence::Ronde& ronde) {
    c.tues += ronde.tuesInactifs + ronde.tuesApresReponse;
    c.perdues += ronde.misesAJourPerdues;
    for (const std::string& e : ronde.echecs) {
        c.echecs.push_back("graine " + std::to_string(ronde.graine) + " : " + e);
    }
    c.sorties.insert(c.sorties.end(), ronde.sorties.begin(), ronde.sorties.end());
    c.attentes.insert(c.attentes.end(), ronde.attentesVerrou.begin(), ronde.attentesVerrou.end());
    c.contestees += ronde.prisesContestees;
}

const char* verdict(bool atteint) {
    return atteint ? "atteint" : "MANQUÉ";
}

std::string msMedianePire(const std::vector<double>& v) {
    return medianeEtPire(v, 2) + " (" + std::to_string(v.size()) + " sessions)";
}

// The first faults of a store's rounds, one line each, and how many more there were.
void rapporterEchecs(const char* magasin, const std::vector<std::string>& echecs) {
    constexpr std::size_t MONTRES = 10;
    for (std::size_t i = 0; i < echecs.size() && i < MONTRES; ++i) {
        std::printf("  ÉCHEC (%s) : %s\n", magasin, echecs[i].c_str());
    }
    if (echecs.size() > MONTRES) {
        std::printf("  ... et %zu autres échecs (%s)\n", echecs.size() - MONTRES, magasin);
    }
}

bool sansDefaut(const Concurrence& c) {
    return c.perdues == 0 && c.echecs.empty();
}

}  // namespace

Concurrence mesurerConcurrence(const Options& o, const std::filesystem::path& dossier,
                               const std::optional<std::string>& strace,
                               const std::string& serveur) {
    std::printf("Sessions simultanées, %s (%d rondes)...\n",
                serveur.empty() ? "sur les fichiers" : "sur le serveur", o.repetitions);
    std::fflush(stdout);
    concurrence::Reglages r;
    r.programme = o.programme;
    r.dossier = dossier;
    r.serveur = serveur;
    Concurrence c;
    if (serveur.empty()) {
        r.strace = strace.value_or("");
        r.traces = TRACEES;
        c.avecStrace = strace.has_value();
    }
    for (int i = 0; i < o.repetitions; ++i) {
        const concurrence::Ronde ronde =
            concurrence::jouerRonde(r, PREMIERE_GRAINE + static_cast<std::uint64_t>(i));
        ++c.rondes;
        c.ouvertesEnsemble = std::max(c.ouvertesEnsemble, ronde.ouvertesEnsemble);
        ajouter(c, ronde);
    }
    return c;
}

Concurrence mesurerChaine(const Options& o, const std::filesystem::path& dossier,
                          const std::string& serveur, int& connexions) {
    std::printf("Sessions simultanées, %d magasins sur le serveur (%d sessions, %d rondes)...\n",
                MAGASINS_CHAINE, SESSIONS_CHAINE, o.repetitions);
    std::fflush(stdout);
    Concurrence c;
    connexions = 0;
    for (int i = 0; i < o.repetitions; ++i) {
        concurrence::Reglages r;
        r.programme = o.programme;
        r.dossier = dossier;
        r.serveur = serveur;
        r.clients = CLIENTS_CHAINE;
        RendezVous rendezVous(MAGASINS_CHAINE, r.limite, [&] {
            connexions = std::max(connexions, connexionsOuvertes(serveur));
        });
        r.avantLesSorties = [&] { rendezVous.arriver(); };
        std::vector<concurrence::Ronde> rondes(MAGASINS_CHAINE);
        std::vector<std::thread> fils;
        for (std::size_t k = 0; k < rondes.size(); ++k) {
            const std::uint64_t graine =
                PREMIERE_GRAINE_CHAINE + static_cast<std::uint64_t>(i * MAGASINS_CHAINE) + k;
            fils.emplace_back([&, k, graine] { rondes[k] = concurrence::jouerRonde(r, graine); });
        }
        int ouvertes = 0;
        for (std::size_t k = 0; k < rondes.size(); ++k) {
            fils[k].join();
            ouvertes += rondes[k].ouvertesEnsemble;
            ajouter(c, rondes[k]);
        }
        ++c.rondes;
        c.ouvertesEnsemble = std::max(c.ouvertesEnsemble, ouvertes);
    }
    return c;
}

void rapporterConcurrence(const Concurrence& f, const std::optional<Concurrence>& s,
                          const std::optional<Chaine>& ch,
                          const std::optional<ServeurDesRondes>& lequel) {
    std::printf("\nSessions simultanées sur une même boutique (%d rondes par magasin) :\n",
                f.rondes);
    std::printf(
        "| mesure | fichiers (donnee/) | serveur (PostgreSQL) | serveur, %d magasins "
        "ensemble |\n|---|---|---|---|\n",
        MAGASINS_CHAINE);
    auto ligne = [&](const char* mesure, const std::string& fichiers, const std::string& serveur,
                     const std::string& chaine) {
        const char* absent = "non mesuré (--sans-serveur)";
        std::printf("| %s | %s | %s | %s |\n", mesure, fichiers.c_str(),
                    s ? serveur.c_str() : absent, ch ? chaine.c_str() : absent);
    };
    const Concurrence vide;
    const Concurrence& c = ch ? ch->rondes : vide;
    ligne("sessions ouvertes ensemble (clients et responsables)",
          std::to_string(f.ouvertesEnsemble), s ? std::to_string(s->ouvertesEnsemble) : "",
          std::to_string(c.ouvertesEnsemble));
    ligne("connexions que le serveur leur tient, toutes à leur menu", "sans objet", "non comptées",
          ch ? std::to_string(ch->connexions) : "");
    ligne("sessions tuées (SIGKILL)", std::to_string(f.tues), s ? std::to_string(s->tues) : "",
          std::to_string(c.tues));
    ligne("mises à jour perdues", std::to_string(f.perdues), s ? std::to_string(s->perdues) : "",
          std::to_string(c.perdues));
    ligne("de la réponse finale d'un client à la fin de son processus, ms, médiane ; pire",
          msMedianePire(f.sorties), s ? msMedianePire(s->sorties) : "", msMedianePire(c.sorties));
    std::string attente = "non mesurée (strace absent)";
    if (f.avecStrace) {
        attente = medianeEtPire(f.attentes, 3) + " (" + std::to_string(f.attentes.size()) +
                  " prises, " + std::to_string(f.contestees) + " trouvant le verrou tenu)";
    }
    ligne("attente du verrou de données à la sortie, ms, médiane ; pire", attente,
          "sans objet (verrous du serveur)", "sans objet (verrous du serveur)");
    if (lequel) {
        std::printf(
            "Serveur du banc : ses données dans %s (%s), fsync et synchronous_commit activés, "
            "une socket Unix, max_connections = %d ; chaque ronde dans une base à elle ; les %d "
            "magasins ensemble ont chacun %d clients et leur responsable, et attendent tous à "
            "leur menu avant les sorties.\n",
            lequel->dossier.c_str(), lequel->systemeDeFichiers.c_str(), CONNEXIONS_SERVEUR,
            MAGASINS_CHAINE, CLIENTS_CHAINE);
    }
    rapporterEchecs("fichiers", f.echecs);
    if (s) {
        rapporterEchecs("serveur", s->echecs);
    }
    if (ch) {
        rapporterEchecs("magasins ensemble", c.echecs);
    }
    std::printf("\nObjectifs :\n");
    std::printf("  aucune mise à jour perdue, aucun défaut, sur les fichiers : %s\n",
                verdict(sansDefaut(f)));
    if (!s) {
        std::printf("  sur le serveur : non mesuré (--sans-serveur)\n");
        return;
    }
    std::printf("  aucune mise à jour perdue, aucun défaut, sur le serveur : %s\n",
                verdict(sansDefaut(*s)));
    std::printf(
        "  sortie d'un client sur le serveur, médiane au plus %.0f ms : %s\n",
        QUITTER_MEDIANE_MAX_MS,
        verdict(!s->sorties.empty() && concurrence::mediane(s->sorties) <= QUITTER_MEDIANE_MAX_MS));
    std::printf(
        "  sortie d'un client sur le serveur, au pire %.0f ms : %s\n", QUITTER_PIRE_MAX_MS,
        verdict(!s->sorties.empty() && concurrence::pire(s->sorties) <= QUITTER_PIRE_MAX_MS));
    if (ch) {
        std::printf(
            "  aucune mise à jour perdue, aucun défaut, %d sessions ouvertes ensemble sur le "
            "serveur : %s\n",
            SESSIONS_CHAINE,
            verdict(sansDefaut(c) && c.ouvertesEnsemble == SESSIONS_CHAINE &&
                    ch->connexions >= SESSIONS_CHAINE));
    }
}

}  // namespace banc
