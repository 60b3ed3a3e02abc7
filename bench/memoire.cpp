// Peak memory: the program's resident set at its exit, after a long session and a short one.
//
// The peak is that of the program's own address space, read from /proc just before it exits
// (VmHWM). ru_maxrss would not do: it keeps the high-water mark of the address space that the
// child had before exec, a copy of this benchmark's own. The child runs under ptrace only to be
// stopped at its exit; nothing else is traced.
#include "memoire.hpp"

#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <vector>

#include "commun.hpp"
#include "donnees.hpp"
#include "lancement.hpp"

namespace fs = std::filesystem;

namespace banc {

namespace {

// VmHWM of a stopped process, in KiB; -1 when /proc does not give it.
long lirePointe(pid_t pid) {
    long pointe = -1;
    std::ifstream etat("/proc/" + std::to_string(pid) + "/status");
    std::string ligne;
    while (std::getline(etat, ligne)) {
        if (ligne.rfind("VmHWM:", 0) == 0) {
            pointe = std::stol(ligne.substr(6));
        }
    }
    return pointe;
}

// In the child: traced, without address randomisation, then the program.
[[noreturn]] void executerTrace(const Lancement& l, const fs::path& dossier) {
    if (!redirigerEnfant(l, dossier) || ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
        ::_exit(126);
    }
    // Without address randomisation the resident set no longer varies by a few dozen
    // pages from one run to the next, so that two runs can be compared page for page.
    ::personality(ADDR_NO_RANDOMIZE);
    ::execv(l.argv[0], l.argv.data());
    ::_exit(127);
}

// Follows the traced child to its end, reading its peak when it stops at its exit.
long suivreJusquALaFin(pid_t pid, int& statutFinal) {
    long pointe = -1;
    int statut = 0;
    bool options = false;
    for (;;) {
        if (::waitpid(pid, &statut, 0) < 0) {
            echouer("waitpid impossible");
        }
        if (WIFEXITED(statut) || WIFSIGNALED(statut)) {
            break;
        }
        int signal = WSTOPSIG(statut);
        if (!options) {
            // The stop that follows the exec.
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            options = true;
            signal = 0;
        } else if (statut >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            pointe = lirePointe(pid);
            signal = 0;
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    statutFinal = statutDeSortie(statut);
    return pointe;
}

long memoireDePointe(const std::vector<std::string>& arguments, const fs::path& dossier,
                     const fs::path& entree, const fs::path& sortie, const fs::path& erreur,
                     int& statutFinal) {
    Lancement l = preparerLancement(arguments, entree, sortie, erreur);
    const pid_t pid = ::fork();
    if (pid < 0) {
        echouer("fork impossible");
    }
    if (pid == 0) {
        executerTrace(l, dossier);
    }
    fermerLancement(l);
    return suivreJusquALaFin(pid, statutFinal);
}

// The peak of one run of the program over `scenario`, from a fresh donnee/.
long pointe(const Options& o, const fs::path& dossier, const std::string& nom,
            const fs::path& scenario) {
    preparerDonnees(dossier, o.exemple);
    int statut = -1;
    const long kio = memoireDePointe({o.programme}, dossier, scenario, dossier / "pointe.sortie",
                                     dossier / "pointe.erreur", statut);
    if (statut != 0 || kio < 0) {
        echouer("mesure de la mémoire impossible (session " + nom + ")");
    }
    return kio;
}

}  // namespace

Memoire mesurerMemoire(const Options& o, const fs::path& dossier, const std::string& nom,
                       const fs::path& entreeCourte, const fs::path& entreeLongue) {
    Memoire m;
    for (int i = 0; i < o.repetitions; ++i) {
        const long kioCourte = pointe(o, dossier, nom, entreeCourte);
        const long kioLongue = pointe(o, dossier, nom, entreeLongue);
        m.courte = std::max(m.courte, kioCourte);
        m.longue = std::max(m.longue, kioLongue);
        m.courteMin = i == 0 ? kioCourte : std::min(m.courteMin, kioCourte);
        m.longueMin = i == 0 ? kioLongue : std::min(m.longueMin, kioLongue);
    }
    return m;
}

}  // namespace banc
