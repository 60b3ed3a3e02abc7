// The comparison with the floor: the program's output of a session, which the floor replays
// (the same input lines read, the same bytes written, one write per prompt), and the checks
// that both keep writing exactly those bytes.
#include "comparaison.hpp"

#include "commun.hpp"
#include "programme.hpp"

namespace fs = std::filesystem;

namespace banc {

Reference faireReference(const Options& o, const fs::path& dossier, const std::string& nom,
                         const fs::path& entree, long invites) {
    lancerProgramme(o, dossier, nom, entree);
    Reference r;
    r.sortie = dossier / (nom + ".reference");
    fs::rename(dossier / (nom + ".sortie"), r.sortie);
    r.octets = fs::file_size(r.sortie);
    r.plancher = {o.plancher, r.sortie.string(), std::to_string(invites)};
    return r;
}

void verifierSortieProgramme(const Reference& reference, const fs::path& dossier,
                             const std::string& nom) {
    if (lireTout(dossier / (nom + ".sortie")) != lireTout(reference.sortie)) {
        echouer("la session " + nom + " ne donne pas deux fois la même sortie");
    }
}

Execution lancerPlancher(const Reference& reference, const fs::path& dossier,
                         const std::string& nom, const fs::path& entree) {
    const Execution f = executer(reference.plancher, dossier, entree, dossier / (nom + ".plancher"),
                                 dossier / (nom + ".plancher.erreur"));
    if (f.statut != 0) {
        echouer("le plancher a échoué sur la session " + nom);
    }
    return f;
}

void verifierSortiePlancher(const Reference& reference, const fs::path& dossier,
                            const std::string& nom) {
    if (lireTout(dossier / (nom + ".plancher")) != lireTout(reference.sortie)) {
        echouer("le plancher n'a pas écrit la même sortie que le programme (" + nom + ")");
    }
}

}  // namespace banc
