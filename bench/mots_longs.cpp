// Long words arriving in small pieces: the program's standard input fed one byte per write.
#include "mots_longs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "app/core_logic/console/flux.hpp"  // TAILLE_BLOC, the block the console reads in
#include "commun.hpp"
#include "donnees.hpp"
#include "lancement.hpp"

namespace fs = std::filesystem;

namespace banc {

namespace {

constexpr long MOTS = 300;
// A word and its newline fill one block of the console reader.
constexpr std::size_t OCTETS_MOT = TAILLE_BLOC - 1;

// What the program writes on standard error for that input: the client number prompt refuses
// each word, then the input ends.
const std::string REFUS = "Erreur de saisie, veuillez recommencer : ";
const std::string FIN_DE_SAISIE = "Fin de la saisie : rien n'a été enregistré.\n";

std::string entree() {
    std::string e = "2\n";
    for (long i = 0; i < MOTS; ++i) {
        e.append(OCTETS_MOT, 'a');
        e += '\n';
    }
    return e;
}

std::string erreurAttendue() {
    std::string e;
    for (long i = 0; i < MOTS; ++i) {
        e += REFUS;
    }
    return e + FIN_DE_SAISIE;
}

// Waits until the program has read everything in the pipe; false when it no longer reads (its
// end of the pipe is closed).
bool attendreLaLecture(int fd) {
    for (;;) {
        int restant = 0;
        if (::ioctl(fd, FIONREAD, &restant) != 0 || restant == 0) {
            return true;
        }
        struct pollfd tube = {fd, POLLOUT, 0};
        if (::poll(&tube, 1, 0) > 0 && (tube.revents & POLLERR) != 0) {
            return false;
        }
        ::sched_yield();
    }
}

// One byte per write, each once the one before has been read; stops when the program no longer
// reads, which the check of its standard error then reports.
void ecrireOctetParOctet(int fd, const std::string& octets) {
    for (const char octet : octets) {
        ssize_t n = 0;
        do {
            n = ::write(fd, &octet, 1);
        } while (n < 0 && errno == EINTR);
        if (n != 1 || !attendreLaLecture(fd)) {
            return;
        }
    }
}

double secondes(const struct timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct Passage {
    double utilisateur = 0;
    double systeme = 0;
    double secondes = 0;
};

Passage unPassage(const Options& o, const fs::path& dossier, const std::string& octets) {
    preparerDonnees(dossier, o.exemple);
    int tube[2] = {-1, -1};
    if (::pipe2(tube, O_CLOEXEC) != 0) {
        echouer("pipe impossible");
    }
    const std::vector<std::string> arguments = {o.programme};
    const fs::path erreur = dossier / "mots-longs.erreur";
    Lancement l = preparerLancement(arguments, tube[0], dossier / "mots-longs.sortie", erreur);

    // A program that stops reading must not kill the benchmark with SIGPIPE; it keeps its own.
    struct sigaction ignorer {};
    struct sigaction avant {};
    ignorer.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignorer, &avant);

    const auto debut = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        echouer("fork impossible");
    }
    if (pid == 0) {
        ::sigaction(SIGPIPE, &avant, nullptr);
        if (!redirigerEnfant(l, dossier)) {
            ::_exit(126);
        }
        ::execv(l.argv[0], l.argv.data());
        ::_exit(127);
    }
    fermerLancement(l);
    ecrireOctetParOctet(tube[1], octets);
    ::close(tube[1]);
    int statut = 0;
    struct rusage usage {};
    ::wait4(pid, &statut, 0, &usage);
    const auto fin = std::chrono::steady_clock::now();
    ::sigaction(SIGPIPE, &avant, nullptr);

    const int statutFinal = statutDeSortie(statut);
    const std::string texteErreur = lireTout(erreur);
    if (statutFinal != 1 || texteErreur != erreurAttendue()) {
        echouer("la mesure des mots longs a échoué (statut " + std::to_string(statutFinal) +
                ", attendu 1) ; fin de la sortie d'erreur : " +
                texteErreur.substr(texteErreur.size() -
                                   std::min<std::size_t>(texteErreur.size(), 200)) +
                "\n  fichiers gardés dans " + dossier.string());
    }
    Passage p;
    p.utilisateur = secondes(usage.ru_utime);
    p.systeme = secondes(usage.ru_stime);
    p.secondes = std::chrono::duration<double>(fin - debut).count();
    return p;
}

}  // namespace

MotsLongs mesurerMotsLongs(const Options& o, const fs::path& dossier) {
    const std::string octets = entree();
    std::vector<double> utilisateur, systeme, ecoule;
    for (int i = 0; i < o.repetitions; ++i) {
        const Passage p = unPassage(o, dossier, octets);
        utilisateur.push_back(p.utilisateur);
        systeme.push_back(p.systeme);
        ecoule.push_back(p.secondes);
    }
    MotsLongs m;
    m.mots = MOTS;
    m.octetsMot = static_cast<long>(OCTETS_MOT);
    m.octetsEntree = static_cast<long>(octets.size());
    m.utilisateur = mediane(utilisateur);
    m.systeme = mediane(systeme);
    m.secondes = mediane(ecoule);
    return m;
}

}  // namespace banc
