// The stress test: rounds of a few dozen client sessions and one manager session open at once
// on one donnee/, some clients killed, every file checked after each round (see charge.hpp).
//
//   boutique-concurrence BOUTIQUE [--rondes N] [--graine N] [--clients N] [--limite SECONDES]
//                        [--serveur CHAINE | --serveur-essai ETAT]
//
// With --serveur, each round's shop is on the PostgreSQL server that CHAINE names (key=value,
// a role that may create databases), in a database of its own; --serveur-essai ETAT takes the
// server that the tests' throwaway server left the socket of in ETAT, as its superuser.
// Without --graine, the seeds are drawn at random and printed; --graine N replays the round of
// that seed (one round unless --rondes says more, the next ones with the following seeds).
// --limite bounds each round (60 s by default): past it, every session left is killed and the
// round fails.
// Exits 1 on any fault, 2 on a wrong command line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "charge.hpp"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage : boutique-concurrence BOUTIQUE [--rondes N] [--graine N] [--clients N]\n"
                 "                            [--limite SECONDES] [--serveur CHAINE | "
                 "--serveur-essai ETAT]\n");
    std::exit(2);
}

fs::path dossierDeBase() {
    const char* tmp = std::getenv("TMPDIR");
    std::string modele =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/boutique-concurrence-XXXXXX";
    if (::mkdtemp(modele.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return modele;
}

// The tests' throwaway server (tests/serveur/serveur_essai.sh): its socket's directory is the
// first line of `etat`, its superuser essai.
std::string serveurEssai(const std::string& etat) {
    std::ifstream f(etat);
    std::string dossier;
    if (!std::getline(f, dossier) || dossier.empty()) {
        std::fprintf(stderr,
                     "Pas de serveur PostgreSQL d'essai (%s manque) : ce test se lance par ctest, "
                     "après le test serveur_demarrer, qui dit pourquoi il n'a pas pu démarrer.\n",
                     etat.c_str());
        std::exit(1);
    }
    return "host=" + dossier + " user=essai dbname=postgres";
}

std::string tues(const concurrence::Ronde& r) {
    return std::to_string(r.tuesInactifs + r.tuesApresReponse) + " tuées (" +
           std::to_string(r.tuesInactifs) + " à leur invite, " +
           std::to_string(r.tuesApresReponse) + " après leur réponse finale" +
           (r.tuesTrop > 0 ? ", " + std::to_string(r.tuesTrop) + " finie(s) avant leur signal"
                           : std::string()) +
           ")";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
    }
    concurrence::Reglages reglages;
    reglages.programme = argv[1];
    int rondes = 5;
    bool rondesDonnees = false;
    std::uint64_t graine = std::random_device{}();
    bool graineDonnee = false;
    std::string optionServeur;  // for the line that replays a failed round
    for (int i = 2; i < argc; ++i) {
        const std::string nom = argv[i];
        if (i + 1 >= argc) {
            usage();
        }
        const std::string valeur = argv[++i];
        if (nom == "--rondes") {
            rondes = std::max(1, std::stoi(valeur));
            rondesDonnees = true;
        } else if (nom == "--graine") {
            graine = std::stoull(valeur);
            graineDonnee = true;
        } else if (nom == "--clients") {
            reglages.clients = std::stoi(valeur);
        } else if (nom == "--limite") {
            reglages.limite = std::chrono::seconds(std::max(1, std::stoi(valeur)));
        } else if (nom == "--serveur") {
            reglages.serveur = valeur;
            optionServeur = " --serveur '" + valeur + "'";
        } else if (nom == "--serveur-essai") {
            reglages.serveur = serveurEssai(valeur);
            optionServeur = " --serveur '" + reglages.serveur + "'";
        } else {
            usage();
        }
    }
    if (graineDonnee && !rondesDonnees) {
        rondes = 1;
    }
    const fs::path base = dossierDeBase();
    reglages.dossier = base;

    int echecs = 0;
    int ouvertes = 0;
    int tuesEnTout = 0;
    int perdues = 0;
    std::vector<double> sorties;
    for (int i = 0; i < rondes; ++i) {
        const concurrence::Ronde r =
            concurrence::jouerRonde(reglages, graine + static_cast<std::uint64_t>(i));
        std::printf(
            "ronde %d/%d, graine %llu : %d sessions ouvertes ensemble, %s, %d mise(s) à jour "
            "perdue(s) ; de la réponse finale à la fin de la session : médiane %.1f ms, pire "
            "%.1f ms\n",
            i + 1, rondes, static_cast<unsigned long long>(r.graine), r.ouvertesEnsemble,
            tues(r).c_str(), r.misesAJourPerdues, concurrence::mediane(r.sorties),
            concurrence::pire(r.sorties));
        for (const std::string& e : r.echecs) {
            std::printf("  ÉCHEC : %s\n", e.c_str());
        }
        if (!r.echecs.empty()) {
            ++echecs;
            std::printf("  pour rejouer : %s %s%s --graine %llu ; boutique gardée dans %s\n",
                        argv[0], argv[1], optionServeur.c_str(),
                        static_cast<unsigned long long>(r.graine), r.gardee.c_str());
        }
        ouvertes = std::max(ouvertes, r.ouvertesEnsemble);
        tuesEnTout += r.tuesInactifs + r.tuesApresReponse;
        perdues += r.misesAJourPerdues;
        sorties.insert(sorties.end(), r.sorties.begin(), r.sorties.end());
        std::fflush(stdout);
    }
    std::printf(
        "bilan : %d rondes, %d sessions ouvertes ensemble, %d sessions tuées, %d mise(s) à "
        "jour perdue(s), %d ronde(s) en échec ; la sauvegarde sous contention (de la réponse "
        "finale à la fin de la session, %zu sessions) : médiane %.1f ms, pire %.1f ms\n",
        rondes, ouvertes, tuesEnTout, perdues, echecs, sorties.size(),
        concurrence::mediane(sorties), concurrence::pire(sorties));
    if (echecs == 0) {
        std::error_code ignore;
        fs::remove_all(base, ignore);
    }
    return echecs == 0 && perdues == 0 ? 0 : 1;
}
