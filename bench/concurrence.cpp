// Sessions at once: the rounds of the stress test played for their figures.
//
// The program prints nothing about its lock waits, so on the files they are read from outside:
// in each round a few client sessions run under `strace -tt -T -e trace=fcntl`, and a take of
// the data lock (byte 0 of donnee/.verrou) waits from the start of its first F_OFD_SETLK to the
// end of the one that gets it; the program sleeps between its tries. Every take after the load
// counts: a client's quit takes the lock twice (the card state read again, then the save). The
// time from each other client's final answer to its end is measured too, untraced, and on a
// server for every client that was not killed.
#include "concurrence.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "charge.hpp"

namespace banc {

namespace {

// The same rounds from one run of the benchmark to the next.
constexpr std::uint64_t PREMIERE_GRAINE = 1;
// Sessions under strace per round, none of them killed.
constexpr int TRACEES = 8;

const char* verdict(bool atteint) {
    return atteint ? "atteint" : "MANQUÉ";
}

std::string msMedianePire(const std::vector<double>& v) {
    char t[96];
    std::snprintf(t, sizeof t, "%.2f ; %.2f (%zu sessions)", concurrence::mediane(v),
                  concurrence::pire(v), v.size());
    return t;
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
        c.tues += ronde.tuesInactifs + ronde.tuesApresReponse;
        c.perdues += ronde.misesAJourPerdues;
        for (const std::string& e : ronde.echecs) {
            c.echecs.push_back("graine " + std::to_string(ronde.graine) + " : " + e);
        }
        c.sorties.insert(c.sorties.end(), ronde.sorties.begin(), ronde.sorties.end());
        c.attentes.insert(c.attentes.end(), ronde.attentesVerrou.begin(),
                          ronde.attentesVerrou.end());
        c.contestees += ronde.prisesContestees;
    }
    return c;
}

void rapporterConcurrence(const Concurrence& f, const std::optional<Concurrence>& s,
                          const std::optional<ServeurDesRondes>& lequel) {
    std::printf("\nSessions simultanées sur une même boutique (%d rondes par magasin) :\n",
                f.rondes);
    std::printf("| mesure | fichiers (donnee/) | serveur (PostgreSQL) |\n|---|---|---|\n");
    auto ligne = [&](const char* mesure, const std::string& fichiers, const std::string& serveur) {
        std::printf("| %s | %s | %s |\n", mesure, fichiers.c_str(),
                    s ? serveur.c_str() : "non mesuré (--sans-serveur)");
    };
    ligne("sessions ouvertes ensemble (clients et responsable)", std::to_string(f.ouvertesEnsemble),
          s ? std::to_string(s->ouvertesEnsemble) : "");
    ligne("sessions tuées (SIGKILL)", std::to_string(f.tues), s ? std::to_string(s->tues) : "");
    ligne("mises à jour perdues", std::to_string(f.perdues), s ? std::to_string(s->perdues) : "");
    ligne("de la réponse finale d'un client à la fin de son processus, ms, médiane ; pire",
          msMedianePire(f.sorties), s ? msMedianePire(s->sorties) : "");
    std::string attente = "non mesurée (strace absent)";
    if (f.avecStrace) {
        char t[160];
        std::snprintf(t, sizeof t, "%.3f ; %.3f (%zu prises, %d trouvant le verrou tenu)",
                      concurrence::mediane(f.attentes), concurrence::pire(f.attentes),
                      f.attentes.size(), f.contestees);
        attente = t;
    }
    ligne("attente du verrou de données à la sortie, ms, médiane ; pire", attente,
          "sans objet (verrous du serveur)");
    if (lequel) {
        std::printf(
            "Serveur du banc : ses données dans %s (%s), fsync et synchronous_commit activés, "
            "une socket Unix ; chaque ronde dans une base à elle.\n",
            lequel->dossier.c_str(), lequel->systemeDeFichiers.c_str());
    }
    rapporterEchecs("fichiers", f.echecs);
    if (s) {
        rapporterEchecs("serveur", s->echecs);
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
}

}  // namespace banc
