// Sessions at once: the rounds of the stress test played for their figures.
//
// The program prints nothing about its lock waits, so they are read from outside: in each
// round a few client sessions run under `strace -tt -T -e trace=fcntl`, and a take of the data
// lock (byte 0 of donnee/.verrou) waits from the start of its first F_OFD_SETLK to the end of the
// one that gets it; the program sleeps between its tries. Every take after the load counts: a
// client's quit takes the lock twice (the card state read again, then the save). The time from
// each other client's final answer to its end is measured too, untraced.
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

}  // namespace

Concurrence mesurerConcurrence(const Options& o, const std::filesystem::path& dossier,
                               const std::optional<std::string>& strace) {
    std::printf("Sessions simultanées (%d rondes)...\n", o.repetitions);
    std::fflush(stdout);
    concurrence::Reglages r;
    r.programme = o.programme;
    r.dossier = dossier;
    r.strace = strace.value_or("");
    r.traces = TRACEES;
    Concurrence c;
    c.avecStrace = strace.has_value();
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

void rapporterConcurrence(const Concurrence& c) {
    std::printf("\nSessions simultanées sur un même donnee/ (%d rondes) :\n", c.rondes);
    std::printf("| mesure | valeur |\n|---|---|\n");
    std::printf("| sessions ouvertes ensemble (clients et responsable) | %d |\n",
                c.ouvertesEnsemble);
    std::printf("| sessions tuées (SIGKILL) | %d |\n", c.tues);
    std::printf("| mises à jour perdues | %d |\n", c.perdues);
    std::printf(
        "| de la réponse finale à la fin, ms, médiane ; pire (%zu sessions) | %.2f ; %.2f |\n",
        c.sorties.size(), concurrence::mediane(c.sorties), concurrence::pire(c.sorties));
    if (c.avecStrace) {
        std::printf(
            "| attente du verrou de données à la sortie, ms, médiane ; pire (%zu prises, %d "
            "trouvant le verrou tenu) | %.3f ; %.3f |\n",
            c.attentes.size(), c.contestees, concurrence::mediane(c.attentes),
            concurrence::pire(c.attentes));
    } else {
        std::printf("| attente du verrou de données à la sortie | non mesurée (strace absent) |\n");
    }
    for (const std::string& e : c.echecs) {
        std::printf("  ÉCHEC : %s\n", e.c_str());
    }
    std::printf("\nObjectif :\n  aucune mise à jour perdue, aucun défaut dans les fichiers : %s\n",
                c.perdues == 0 && c.echecs.empty() ? "atteint" : "MANQUÉ");
}

}  // namespace banc
