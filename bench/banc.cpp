// The whole-program benchmark: boutique on long scripted sessions against the floor of its kind.
//
// For a client run and a manager run it measures, in one go: the time per menu operation of the
// program and of the floor (a program that only reads the same answers and writes the same bytes,
// one write per prompt), their ratio, the system calls per prompt (under strace), and the peak
// memory of a long run and of a short one. Standard input comes from a file and standard output
// goes to a file, as in a scripted use of the program.
#include <fcntl.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sessions.hpp"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string programme = BOUTIQUE_EXE;
    std::string plancher = PLANCHER_EXE;
    std::string exemple = EXEMPLE_DONNEE;
    std::string dossier;  // the working directory; a fresh temporary one by default
    long operations = 100000;
    long courtes = 1000;  // menu operations of the short run
    int repetitions = 5;
    bool garder = false;  // keep the working directory and its files
};

[[noreturn]] void echouer(const std::string& message) {
    std::fprintf(stderr, "boutique-banc : %s\n", message.c_str());
    std::exit(1);
}

void usage() {
    std::printf(
        "usage : boutique-banc [--operations N] [--courtes N] [--repetitions N]\n"
        "                      [--programme CHEMIN] [--plancher CHEMIN] [--exemple DOSSIER]\n"
        "                      [--dossier DOSSIER] [--garder]\n");
}

Options lireOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string nom = argv[i];
        auto valeur = [&]() -> std::string {
            if (i + 1 >= argc) {
                echouer("valeur manquante après " + nom);
            }
            return argv[++i];
        };
        if (nom == "--operations") {
            o.operations = std::stol(valeur());
        } else if (nom == "--courtes") {
            o.courtes = std::stol(valeur());
        } else if (nom == "--repetitions") {
            o.repetitions = std::max(1, std::stoi(valeur()));
        } else if (nom == "--programme") {
            o.programme = valeur();
        } else if (nom == "--plancher") {
            o.plancher = valeur();
        } else if (nom == "--exemple") {
            o.exemple = valeur();
        } else if (nom == "--dossier") {
            o.dossier = valeur();
        } else if (nom == "--garder") {
            o.garder = true;
        } else if (nom == "--aide" || nom == "--help" || nom == "-h") {
            usage();
            std::exit(0);
        } else {
            usage();
            echouer("option inconnue : " + nom);
        }
    }
    return o;
}

std::string lireTout(const fs::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void ecrireTout(const fs::path& chemin, const std::string& contenu) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f << contenu;
    if (!f) {
        echouer("écriture impossible : " + chemin.string());
    }
}

// The references and client numbers of the demo data, read as the program reads its files.
banc::Donnees lireDonnees(const fs::path& exemple) {
    banc::Donnees d;
    std::istringstream articles(lireTout(exemple / "articles.txt"));
    int ref = 0;
    float poids = 0, volume = 0, prix = 0;
    while (articles >> ref >> poids >> volume >> prix) {
        d.references.push_back(ref);
    }
    std::istringstream clients(lireTout(exemple / "client.txt"));
    int num = 0, etat = 0;
    float cagnotte = 0;
    while (clients >> num >> cagnotte >> etat) {
        if (etat == 0) {  // the client run pays from the kitty: an active card
            d.clients.push_back(num);
        }
    }
    return d;
}

// A fresh donnee/ from the demo data, and the benchmark's own password file.
void preparerDonnees(const fs::path& dossier, const fs::path& exemple) {
    const fs::path donnee = dossier / "donnee";
    fs::remove_all(donnee);
    fs::create_directories(donnee);
    fs::copy_file(exemple / "articles.txt", donnee / "articles.txt");
    fs::copy_file(exemple / "client.txt", donnee / "client.txt");
    ecrireTout(donnee / "mdp.txt", banc::FICHIER_MDP);
}

struct Execution {
    double secondes = 0;  // wall-clock time
    double cpu = 0;       // user + system time
    int statut = -1;
};

int ouvrir(const fs::path& chemin, int drapeaux) {
    const int fd = ::open(chemin.c_str(), drapeaux | O_CLOEXEC, 0644);
    if (fd < 0) {
        echouer("ouverture impossible : " + chemin.string() + " : " + std::strerror(errno));
    }
    return fd;
}

// The three streams of a child run and its argument vector, made before the fork.
struct Lancement {
    int fdEntree = -1;
    int fdSortie = -1;
    int fdErreur = -1;
    std::vector<char*> argv;
};

Lancement preparerLancement(const std::vector<std::string>& arguments, const fs::path& entree,
                            const fs::path& sortie, const fs::path& erreur) {
    Lancement l;
    l.fdEntree = ouvrir(entree, O_RDONLY);
    l.fdSortie = ouvrir(sortie, O_WRONLY | O_CREAT | O_TRUNC);
    l.fdErreur = ouvrir(erreur, O_WRONLY | O_CREAT | O_TRUNC);
    for (const auto& a : arguments) {
        l.argv.push_back(const_cast<char*>(a.c_str()));
    }
    l.argv.push_back(nullptr);
    return l;
}

// In the child, before exec: the working directory and the three streams.
bool redirigerEnfant(const Lancement& l, const fs::path& dossier) {
    return ::chdir(dossier.c_str()) == 0 && ::dup2(l.fdEntree, 0) >= 0 &&
           ::dup2(l.fdSortie, 1) >= 0 && ::dup2(l.fdErreur, 2) >= 0;
}

void fermerLancement(const Lancement& l) {
    ::close(l.fdEntree);
    ::close(l.fdSortie);
    ::close(l.fdErreur);
}

// Runs `arguments` in `dossier`, standard input from `entree`, the two streams into files.
// The files are opened before the clock starts, so that only the run itself is timed.
Execution executer(const std::vector<std::string>& arguments, const fs::path& dossier,
                   const fs::path& entree, const fs::path& sortie, const fs::path& erreur) {
    Lancement l = preparerLancement(arguments, entree, sortie, erreur);

    const auto debut = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        echouer("fork impossible");
    }
    if (pid == 0) {
        if (!redirigerEnfant(l, dossier)) {
            ::_exit(126);
        }
        ::execv(l.argv[0], l.argv.data());
        ::_exit(127);
    }
    int statut = 0;
    struct rusage usage {};
    ::wait4(pid, &statut, 0, &usage);
    const auto fin = std::chrono::steady_clock::now();
    fermerLancement(l);

    Execution e;
    e.secondes = std::chrono::duration<double>(fin - debut).count();
    e.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    e.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut);
    return e;
}

// The peak resident set of the program's own address space, read from /proc just before it
// exits (VmHWM), in KiB. ru_maxrss would not do: it keeps the high-water mark of the address
// space that the child had before exec, a copy of this benchmark's own. The child runs under
// ptrace only to be stopped at its exit; nothing else is traced.
long memoireDePointe(const std::vector<std::string>& arguments, const fs::path& dossier,
                     const fs::path& entree, const fs::path& sortie, const fs::path& erreur,
                     int& statutFinal) {
    Lancement l = preparerLancement(arguments, entree, sortie, erreur);
    const pid_t pid = ::fork();
    if (pid < 0) {
        echouer("fork impossible");
    }
    if (pid == 0) {
        if (!redirigerEnfant(l, dossier) || ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(126);
        }
        // Without address randomisation the resident set no longer varies by a few dozen
        // pages from one run to the next, so that two runs can be compared page for page.
        ::personality(ADDR_NO_RANDOMIZE);
        ::execv(l.argv[0], l.argv.data());
        ::_exit(127);
    }
    fermerLancement(l);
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
            std::ifstream etat("/proc/" + std::to_string(pid) + "/status");
            std::string ligne;
            while (std::getline(etat, ligne)) {
                if (ligne.rfind("VmHWM:", 0) == 0) {
                    pointe = std::stol(ligne.substr(6));
                }
            }
            signal = 0;
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    statutFinal = WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut);
    return pointe;
}

// System calls of one run, counted from strace's log.
struct Appels {
    long lecturesEntree = 0;   // read on standard input
    long autresLectures = 0;   // read on anything else (the data files, the shared libraries)
    long ecrituresSortie = 0;  // write on standard output
    long ecrituresErreur = 0;  // write on standard error
};

std::optional<std::string> trouverStrace() {
    for (const char* d : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
        if (::access(d, X_OK) == 0) {
            return std::string(d);
        }
    }
    return std::nullopt;
}

std::optional<Appels> compterAppels(const std::string& strace,
                                    const std::vector<std::string>& commande,
                                    const fs::path& dossier, const fs::path& entree) {
    const fs::path journal = dossier / "strace.journal";
    std::vector<std::string> arguments = {
        strace, "-qq",           "-s", "0", "-e", "trace=read,write", "-e", "signal=none",
        "-o",   journal.string()};
    arguments.insert(arguments.end(), commande.begin(), commande.end());
    const Execution e =
        executer(arguments, dossier, entree, dossier / "strace.sortie", dossier / "strace.erreur");
    if (e.statut != 0) {
        return std::nullopt;
    }
    Appels a;
    std::ifstream f(journal);
    const std::regex appel(R"(^(?:\d+ +)?(read|write)\((\d+),)");
    std::string ligne;
    std::smatch m;
    while (std::getline(f, ligne)) {
        if (!std::regex_search(ligne, m, appel)) {
            continue;
        }
        const bool lecture = m[1] == "read";
        const int fd = std::stoi(m[2]);
        if (lecture) {
            (fd == 0 ? a.lecturesEntree : a.autresLectures)++;
        } else if (fd == 1) {
            a.ecrituresSortie++;
        } else if (fd == 2) {
            a.ecrituresErreur++;
        }
    }
    fs::remove(journal);
    return a;
}

double mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Resultat {
    std::string nom;
    long operations = 0;
    long invites = 0;
    std::uintmax_t octets = 0;
    long octetsEntree = 0;
    double programme = 0;  // median seconds
    double plancher = 0;
    double cpuProgramme = 0;
    double cpuPlancher = 0;
    std::optional<Appels> appels;
    long memoireCourte = 0;     // the largest peak of the short runs, KiB
    long memoireLongue = 0;     // the largest peak of the long runs
    long memoireCourteMin = 0;  // the smallest peaks, which are compared
    long memoireLongueMin = 0;
};

// One run of the program that must succeed as a scripted session does: status 0, nothing on
// standard error. Anything else means the session and the program disagree.
Execution lancerProgramme(const Options& o, const fs::path& dossier, const std::string& nom,
                          const fs::path& entree) {
    preparerDonnees(dossier, o.exemple);
    const fs::path sortie = dossier / (nom + ".sortie");
    const fs::path erreur = dossier / (nom + ".erreur");
    const Execution e = executer({o.programme}, dossier, entree, sortie, erreur);
    const std::string texteErreur = lireTout(erreur);
    // Every session ends with the quit through the menu, whose last words are these.
    const std::string fin = "Au revoir !\n";
    const std::string texteSortie = lireTout(sortie);
    const bool quitte = texteSortie.size() >= fin.size() &&
                        texteSortie.compare(texteSortie.size() - fin.size(), fin.size(), fin) == 0;
    if (e.statut != 0 || !texteErreur.empty() || !quitte) {
        echouer("la session " + nom + " a échoué (statut " + std::to_string(e.statut) +
                (quitte ? "" : ", sortie sans « Au revoir ! » à la fin") +
                ") ; sortie d'erreur : " + texteErreur.substr(0, 400) +
                "\n  fichiers gardés dans " + dossier.string());
    }
    return e;
}

Resultat mesurer(const Options& o, const fs::path& dossier, const std::string& nom,
                 const banc::Session& longue, const banc::Session& courte,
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

    // A first run warms the caches and gives the output the floor replays.
    lancerProgramme(o, dossier, nom, entree);
    const fs::path reference = dossier / (nom + ".reference");
    fs::rename(dossier / (nom + ".sortie"), reference);
    r.octets = fs::file_size(reference);
    const std::vector<std::string> plancher = {o.plancher, reference.string(),
                                               std::to_string(longue.invites)};

    std::vector<double> tempsProgramme, tempsPlancher, cpuProgramme, cpuPlancher;
    for (int i = 0; i < o.repetitions; ++i) {
        const Execution p = lancerProgramme(o, dossier, nom, entree);
        tempsProgramme.push_back(p.secondes);
        cpuProgramme.push_back(p.cpu);
        if (lireTout(dossier / (nom + ".sortie")) != lireTout(reference)) {
            echouer("la session " + nom + " ne donne pas deux fois la même sortie");
        }
        const Execution f = executer(plancher, dossier, entree, dossier / (nom + ".plancher"),
                                     dossier / (nom + ".plancher.erreur"));
        if (f.statut != 0) {
            echouer("le plancher a échoué sur la session " + nom);
        }
        tempsPlancher.push_back(f.secondes);
        cpuPlancher.push_back(f.cpu);
    }
    if (lireTout(dossier / (nom + ".plancher")) != lireTout(reference)) {
        echouer("le plancher n'a pas écrit la même sortie que le programme (" + nom + ")");
    }
    r.programme = mediane(tempsProgramme);
    r.plancher = mediane(tempsPlancher);
    r.cpuProgramme = mediane(cpuProgramme);
    r.cpuPlancher = mediane(cpuPlancher);

    auto pointe = [&](const fs::path& scenario) {
        preparerDonnees(dossier, o.exemple);
        int statut = -1;
        const long kio =
            memoireDePointe({o.programme}, dossier, scenario, dossier / "pointe.sortie",
                            dossier / "pointe.erreur", statut);
        if (statut != 0 || kio < 0) {
            echouer("mesure de la mémoire impossible (session " + nom + ")");
        }
        return kio;
    };
    for (int i = 0; i < o.repetitions; ++i) {
        const long kioCourte = pointe(entreeCourte);
        const long kioLongue = pointe(entree);
        r.memoireCourte = std::max(r.memoireCourte, kioCourte);
        r.memoireLongue = std::max(r.memoireLongue, kioLongue);
        r.memoireCourteMin = i == 0 ? kioCourte : std::min(r.memoireCourteMin, kioCourte);
        r.memoireLongueMin = i == 0 ? kioLongue : std::min(r.memoireLongueMin, kioLongue);
    }
    if (strace) {
        preparerDonnees(dossier, o.exemple);
        r.appels = compterAppels(*strace, {o.programme}, dossier, entree);
    }
    return r;
}

constexpr double RAPPORT_MAX = 1.5;
constexpr long MEMOIRE_MAX_KIO = 4096;
// "The same" peak for a long and a short run: within four pages, the odd page that the kernel
// maps ahead of a read or not.
constexpr long ECART_MEMOIRE_KIO = 16;

const char* verdict(bool atteint) {
    return atteint ? "atteint" : "MANQUÉ";
}

void rapporter(const Options& o, const std::vector<Resultat>& resultats, bool avecStrace) {
    auto colonne = [&](auto&& texte) {
        std::string ligne;
        for (const auto& r : resultats) {
            ligne += " | " + texte(r);
        }
        return ligne + " |";
    };
    auto nombre = [](double x, int decimales) {
        char t[64];
        std::snprintf(t, sizeof t, "%.*f", decimales, x);
        return std::string(t);
    };
    auto microsParOp = [&](double s, long ops) {
        return nombre(s * 1e6 / static_cast<double>(ops), 2);
    };

    std::printf("\nboutique-banc : %s, médiane de %d passages, sortie standard dans un fichier\n\n",
                o.programme.c_str(), o.repetitions);
    std::printf("| mesure%s\n", colonne([](const Resultat& r) { return r.nom; }).c_str());
    std::printf("|---%s\n", colonne([](const Resultat&) { return std::string("---"); }).c_str());
    std::printf("| opérations de menu%s\n",
                colonne([](const Resultat& r) { return std::to_string(r.operations); }).c_str());
    std::printf("| invites (réponses tapées)%s\n",
                colonne([](const Resultat& r) { return std::to_string(r.invites); }).c_str());
    std::printf("| octets lus / écrits%s\n", colonne([](const Resultat& r) {
                                                 return std::to_string(r.octetsEntree) + " / " +
                                                        std::to_string(r.octets);
                                             }).c_str());
    std::printf("| programme, µs par opération (temps écoulé ; CPU)%s\n",
                colonne([&](const Resultat& r) {
                    return microsParOp(r.programme, r.operations) + " ; " +
                           microsParOp(r.cpuProgramme, r.operations);
                }).c_str());
    std::printf("| plancher, µs par opération (temps écoulé ; CPU)%s\n",
                colonne([&](const Resultat& r) {
                    return microsParOp(r.plancher, r.operations) + " ; " +
                           microsParOp(r.cpuPlancher, r.operations);
                }).c_str());
    std::printf(
        "| rapport programme / plancher%s\n",
        colonne([&](const Resultat& r) { return nombre(r.programme / r.plancher, 2); }).c_str());
    if (avecStrace) {
        std::printf("| write sur la sortie standard (par invite)%s\n",
                    colonne([&](const Resultat& r) {
                        if (!r.appels) {
                            return std::string("échec de strace");
                        }
                        return std::to_string(r.appels->ecrituresSortie) + " (" +
                               nombre(static_cast<double>(r.appels->ecrituresSortie) /
                                          static_cast<double>(r.invites),
                                      5) +
                               ")";
                    }).c_str());
        std::printf("| write sur la sortie d'erreur%s\n",
                    colonne([](const Resultat& r) {
                        return r.appels ? std::to_string(r.appels->ecrituresErreur) : "-";
                    }).c_str());
        std::printf("| read sur l'entrée standard (octets par read)%s\n",
                    colonne([&](const Resultat& r) {
                        if (!r.appels) {
                            return std::string("-");
                        }
                        return std::to_string(r.appels->lecturesEntree) + " (" +
                               nombre(
                                   static_cast<double>(r.octetsEntree) /
                                       static_cast<double>(std::max(1L, r.appels->lecturesEntree)),
                                   0) +
                               ")";
                    }).c_str());
        std::printf("| autres read (bibliothèques, fichiers de données)%s\n",
                    colonne([](const Resultat& r) {
                        return r.appels ? std::to_string(r.appels->autresLectures) : "-";
                    }).c_str());
    }
    auto plage = [](long min, long max) {
        return min == max ? std::to_string(max) : std::to_string(min) + " à " + std::to_string(max);
    };
    std::printf("| mémoire de pointe (VmHWM), session courte (%ld op.), Kio%s\n", o.courtes,
                colonne([&](const Resultat& r) {
                    return plage(r.memoireCourteMin, r.memoireCourte);
                }).c_str());
    std::printf("| mémoire de pointe (VmHWM), session longue (%ld op.), Kio%s\n", o.operations,
                colonne([&](const Resultat& r) {
                    return plage(r.memoireLongueMin, r.memoireLongue);
                }).c_str());

    bool rapport = true, uneEcriture = avecStrace, memoire = true, memeMemoire = true;
    for (const auto& r : resultats) {
        rapport = rapport && r.programme / r.plancher <= RAPPORT_MAX;
        // One write per prompt, and the last one for what follows the last answer.
        uneEcriture = uneEcriture && r.appels && r.appels->ecrituresSortie == r.invites + 1 &&
                      r.appels->ecrituresErreur == 0;
        memoire = memoire && r.memoireLongue < MEMOIRE_MAX_KIO;
        memeMemoire =
            memeMemoire && std::labs(r.memoireLongueMin - r.memoireCourteMin) <= ECART_MEMOIRE_KIO;
    }
    std::printf("\nObjectifs :\n");
    std::printf("  rapport au plancher au plus %.1f : %s\n", RAPPORT_MAX, verdict(rapport));
    if (avecStrace) {
        std::printf("  une écriture par invite (invites + 1 pour l'au revoir) : %s\n",
                    verdict(uneEcriture));
    } else {
        std::printf("  une écriture par invite : non mesuré (strace absent)\n");
    }
    std::printf("  mémoire de pointe sous %ld Kio : %s\n", MEMOIRE_MAX_KIO, verdict(memoire));
    std::printf(
        "  la même mémoire pour une session longue que pour une courte (à %ld Kio près) : %s\n",
        ECART_MEMOIRE_KIO, verdict(memeMemoire));
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = lireOptions(argc, argv);
    if (::access(o.programme.c_str(), X_OK) != 0) {
        echouer("programme introuvable : " + o.programme);
    }
    const banc::Donnees donnees = lireDonnees(o.exemple);

    fs::path dossier = o.dossier;
    const bool temporaire = dossier.empty();
    if (temporaire) {
        // In memory when the machine has /dev/shm: on a disk file system, the program's fsync at
        // its save would also push the benchmark's own ~90 MB of captured output to the disk
        // (ext4 writes a transaction's data before its journal), a cost that is the capture's,
        // not the program's.
        std::error_code pasDeShm;
        const fs::path base =
            fs::is_directory("/dev/shm", pasDeShm) && ::access("/dev/shm", W_OK) == 0
                ? fs::path("/dev/shm")
                : fs::temp_directory_path();
        std::string modele = (base / "boutique-banc.XXXXXX").string();
        if (::mkdtemp(modele.data()) == nullptr) {
            echouer("dossier temporaire impossible");
        }
        dossier = modele;
    } else {
        fs::create_directories(dossier);
    }
    const auto strace = trouverStrace();

    std::vector<Resultat> resultats;
    std::printf("Session client (%ld opérations)...\n", o.operations);
    std::fflush(stdout);
    resultats.push_back(mesurer(o, dossier, "client", banc::sessionClient(o.operations, donnees),
                                banc::sessionClient(o.courtes, donnees), strace));
    std::printf("Session responsable (%ld opérations)...\n", o.operations);
    std::fflush(stdout);
    resultats.push_back(mesurer(o, dossier, "responsable",
                                banc::sessionResponsable(o.operations, donnees),
                                banc::sessionResponsable(o.courtes, donnees), strace));
    rapporter(o, resultats, strace.has_value());

    if (o.garder || !temporaire) {
        std::printf("\nFichiers gardés dans %s\n", dossier.c_str());
    } else {
        fs::remove_all(dossier);
    }
    return 0;
}
