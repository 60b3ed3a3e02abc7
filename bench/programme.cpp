// One run of the measured program over a scripted session, checked the way a scripted use of
// the program must end.
#include "programme.hpp"

#include "commun.hpp"
#include "donnees.hpp"

namespace fs = std::filesystem;

namespace banc {

namespace {

// Every session ends with the quit through the menu, whose last words are these.
bool finitParAuRevoir(const std::string& sortie) {
    const std::string fin = "Au revoir !\n";
    return sortie.size() >= fin.size() &&
           sortie.compare(sortie.size() - fin.size(), fin.size(), fin) == 0;
}

}  // namespace

Execution lancerProgramme(const Options& o, const fs::path& dossier, const std::string& nom,
                          const fs::path& entree) {
    preparerDonnees(dossier, o.exemple);
    const fs::path sortie = dossier / (nom + ".sortie");
    const fs::path erreur = dossier / (nom + ".erreur");
    const Execution e = executer({o.programme}, dossier, entree, sortie, erreur);
    const std::string texteErreur = lireTout(erreur);
    const bool quitte = finitParAuRevoir(lireTout(sortie));
    if (e.statut != 0 || !texteErreur.empty() || !quitte) {
        echouer("la session " + nom + " a échoué (statut " + std::to_string(e.statut) +
                (quitte ? "" : ", sortie sans « Au revoir ! » à la fin") +
                ") ; sortie d'erreur : " + texteErreur.substr(0, 400) +
                "\n  fichiers gardés dans " + dossier.string());
    }
    return e;
}

}  // namespace banc
