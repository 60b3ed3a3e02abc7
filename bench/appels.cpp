// System calls: the reads and writes of one run of the program, counted under strace.
#include "appels.hpp"

#include <unistd.h>

#include <fstream>
#include <regex>
#include <vector>

#include "donnees.hpp"
#include "lancement.hpp"

namespace fs = std::filesystem;

namespace banc {

namespace {

// The read and write calls of a log written by strace -e trace=read,write, by descriptor.
Appels lireJournal(const fs::path& journal) {
    Appels a;
    std::ifstream f(journal);
    // Captures the call name and its descriptor: `read(0, "", 4096) = 12` gives "read" and "0".
    // The optional leading digits let a line that starts with a process id match too.
    const std::regex appel(R"(^(?:\d+ +)?(read|write)\((\d+),)");
    std::string ligne;
    std::smatch m;
    while (std::getline(f, ligne)) {
        if (!std::regex_search(ligne, m, appel)) {
            continue;
        }
        const bool lecture = m[1] == "read";
        const int fd = std::stoi(m[2]);
        // Reads are split between descriptor 0 and the rest, but a write to a descriptor other
        // than 1 or 2, say 5, is counted nowhere.
        if (lecture) {
            (fd == 0 ? a.lecturesEntree : a.autresLectures)++;
        } else if (fd == 1) {
            a.ecrituresSortie++;
        } else if (fd == 2) {
            a.ecrituresErreur++;
        }
    }
    return a;
}

std::optional<Appels> compterAppels(const std::string& strace,
                                    const std::vector<std::string>& commande,
                                    const fs::path& dossier, const fs::path& entree) {
    const fs::path journal = dossier / "strace.journal";
    // `-s 0` keeps the transferred bytes out of the log, and `signal=none` leaves out signal
    // lines.
    std::vector<std::string> arguments = {
        strace, "-qq",           "-s", "0", "-e", "trace=read,write", "-e", "signal=none",
        "-o",   journal.string()};
    arguments.insert(arguments.end(), commande.begin(), commande.end());
    const Execution e =
        executer(arguments, dossier, entree, dossier / "strace.sortie", dossier / "strace.erreur");
    // strace ends with the status of the program it traced, so a failure of either gives no
    // counts. The log then stays in `dossier`.
    if (e.statut != 0) {
        return std::nullopt;
    }
    const Appels a = lireJournal(journal);
    fs::remove(journal);
    return a;
}

}  // namespace

std::optional<std::string> trouverStrace() {
    for (const char* d : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
        // The first executable path wins; PATH is not searched.
        if (::access(d, X_OK) == 0) {
            return std::string(d);
        }
    }
    return std::nullopt;
}

std::optional<Appels> mesurerAppels(const Options& o, const fs::path& dossier,
                                    const fs::path& entree, const std::string& strace) {
    // Rebuilt before the run, so files left by an earlier session cannot change the counts.
    preparerDonnees(dossier, o.exemple);
    return compterAppels(strace, {o.programme}, dossier, entree);
}

}  // namespace banc
