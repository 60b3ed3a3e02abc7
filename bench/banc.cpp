// The whole-program benchmark: boutique on long scripted sessions against the floor of its kind.
//
// For a client run and a manager run it measures, in one go: the time per menu operation of the
// program and of the floor (a program that only reads the same answers and writes the same bytes,
// one write per prompt), their ratio, the system calls per prompt (under strace), and the peak
// memory of a long run and of a short one. Standard input comes from a file and standard output
// goes to a file, as in a scripted use of the program. Then the CPU time of the program on long
// words that a pipe brings one byte per write (--sans-mots-longs skips it). Last, the stress
// test's rounds, on the files and on a PostgreSQL server that the benchmark starts for them, there
// with 46 sessions on one shop and with 200 on four shops at once; and, on that server, short
// sessions timed answer by answer, straight and through a relay that puts a fixed distance
// between the program and the server (--sans-serveur skips the server).
//
// Each part in its own file: options (the command line), donnees (the demo data), lancement
// (running a child), programme (a checked run of the program), comparaison (the floor's
// reference output), temps, memoire and appels (the measurements), mesure (all of them for one
// session), mots_longs (the long words in small pieces), rapport (the table and the
// objectives); sessions writes what the runs type; concurrence plays the rounds, serveur starts
// and stops the server, distance times the answers at a distance.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "appels.hpp"
#include "commun.hpp"
#include "concurrence.hpp"
#include "distance.hpp"
#include "donnees.hpp"
#include "mesure.hpp"
#include "mots_longs.hpp"
#include "options.hpp"
#include "rapport.hpp"
#include "serveur.hpp"
#include "sessions.hpp"

namespace fs = std::filesystem;

namespace {

// A fresh temporary directory, in memory when the machine has /dev/shm: on a disk file system,
// the program's fsync at its save would also push the benchmark's own ~90 MB of captured output
// to the disk (ext4 writes a transaction's data before its journal), a cost that is the
// capture's, not the program's.
fs::path dossierTemporaire() {
    std::error_code pasDeShm;
    const fs::path base = fs::is_directory("/dev/shm", pasDeShm) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string modele = (base / "boutique-banc.XXXXXX").string();
    if (::mkdtemp(modele.data()) == nullptr) {
        banc::echouer("dossier temporaire impossible");
    }
    return modele;
}

}  // namespace

int main(int argc, char** argv) {
    const banc::Options o = banc::lireOptions(argc, argv);
    if (::access(o.programme.c_str(), X_OK) != 0) {
        banc::echouer("programme introuvable : " + o.programme);
    }
    const banc::Donnees donnees = banc::lireDonnees(o.exemple);

    const bool temporaire = o.dossier.empty();
    const fs::path dossier = temporaire ? dossierTemporaire() : fs::path(o.dossier);
    if (!temporaire) {
        fs::create_directories(dossier);
    }
    const auto strace = banc::trouverStrace();

    std::vector<banc::Resultat> resultats;
    std::printf("Session client (%ld opérations)...\n", o.operations);
    std::fflush(stdout);
    resultats.push_back(banc::mesurer(o, dossier, "client",
                                      banc::sessionClient(o.operations, donnees),
                                      banc::sessionClient(o.courtes, donnees), strace));
    std::printf("Session responsable (%ld opérations)...\n", o.operations);
    std::fflush(stdout);
    resultats.push_back(banc::mesurer(o, dossier, "responsable",
                                      banc::sessionResponsable(o.operations, donnees),
                                      banc::sessionResponsable(o.courtes, donnees), strace));
    std::optional<banc::MotsLongs> motsLongs;
    if (o.motsLongs) {
        std::printf("Mots longs en petits morceaux...\n");
        std::fflush(stdout);
        motsLongs = banc::mesurerMotsLongs(o, dossier);
    }
    const banc::Concurrence concurrence = banc::mesurerConcurrence(o, dossier, strace);
    std::optional<banc::Concurrence> surServeur;
    std::optional<banc::Chaine> chaine;
    std::optional<banc::Distance> distance;
    std::optional<banc::ServeurDesRondes> lequel;
    if (o.serveur) {
        const banc::ServeurBanc serveur(o.baseServeur, banc::CONNEXIONS_SERVEUR);
        lequel = banc::ServeurDesRondes{serveur.dossier(), serveur.systemeDeFichiers()};
        surServeur = banc::mesurerConcurrence(o, dossier, strace, serveur.chaine());
        chaine.emplace();
        chaine->rondes = banc::mesurerChaine(o, dossier, serveur.chaine(), chaine->connexions);
        distance = banc::mesurerDistance(o, dossier, serveur);
    }
    banc::rapporter(o, resultats, strace.has_value(), motsLongs);
    banc::rapporterConcurrence(concurrence, surServeur, chaine, lequel);
    if (distance) {
        banc::rapporterDistance(*distance);
    }

    if (o.garder || !temporaire) {
        std::printf("\nFichiers gardés dans %s\n", dossier.c_str());
    } else {
        fs::remove_all(dossier);
    }
    return 0;
}
