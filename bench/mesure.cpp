// Every measurement of one session, taken in one go: time against the floor, peak memory and
// system calls.
#include "mesure.hpp"

#include "commun.hpp"
#include "comparaison.hpp"

namespace fs = std::filesystem;

namespace banc {

Resultat mesurer(const Options& o, const fs::path& dossier, const std::string& nom,
                 const Session& longue, const Session& courte,
                 const std::optional<std::string>& strace) {
    Resultat r;
    r.nom = nom;
    r.operations = longue.operations;
    r.invites = longue.invites;
    r.octetsEntree = static_cast<long>(longue.entree.size());
    const fs::path entree = dossier / (nom + ".entree");
    const fs::path entreeCourte = dossier / (nom + "-courte.entree");
    ecrireTout(entree, longue.entree);
    ecrireTout(entreeCourte, courte.entree);

    // Comes before the timings, because the reference supplies both the byte count shown in the
    // report and the argument that mesurerTemps needs.
    const Reference reference = faireReference(o, dossier, nom, entree, longue.invites);
    r.octets = reference.octets;
    r.temps = mesurerTemps(o, dossier, nom, entree, reference);
    // The short session's path goes first. Both are plain paths, so swapping them would still
    // compile and would exchange the two peaks.
    r.memoire = mesurerMemoire(o, dossier, nom, entreeCourte, entree);
    // Without strace, appels stays empty, as it does after a failed traced run; the report needs
    // its own flag to tell the two apart.
    if (strace) {
        r.appels = mesurerAppels(o, dossier, entree, *strace);
    }
    return r;
}

}  // namespace banc
