// Time per menu operation: the program's and the floor's, run in turn over the same session.
#include "temps.hpp"

#include <vector>

#include "commun.hpp"
#include "programme.hpp"

namespace fs = std::filesystem;

namespace banc {

// Runs the program and the floor alternately over the same input, so that a drift in the machine's
// speed weighs on both alike, and keeps the median of each of the four series, which one slow run
// barely moves.
Temps mesurerTemps(const Options& o, const fs::path& dossier, const std::string& nom,
                   const fs::path& entree, const Reference& reference) {
    std::vector<double> tempsProgramme, tempsPlancher, cpuProgramme, cpuPlancher;
    for (int i = 0; i < o.repetitions; ++i) {
        const Execution p = lancerProgramme(o, dossier, nom, entree);
        tempsProgramme.push_back(p.secondes);
        cpuProgramme.push_back(p.cpu);
        // Checked at each turn, before the next repetition is given the same dossier and nom.
        verifierSortieProgramme(reference, dossier, nom);
        const Execution f = lancerPlancher(reference, dossier, nom, entree);
        tempsPlancher.push_back(f.secondes);
        cpuPlancher.push_back(f.cpu);
    }
    verifierSortiePlancher(reference, dossier, nom);
    Temps t;
    t.programme = mediane(tempsProgramme);
    t.plancher = mediane(tempsPlancher);
    t.cpuProgramme = mediane(cpuProgramme);
    t.cpuPlancher = mediane(cpuPlancher);
    return t;
}

}  // namespace banc
