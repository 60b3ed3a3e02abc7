// Runs a built program in a fresh working directory with a scripted standard input.
#include "e2e/execution.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "support/e2e_serveur.hpp"
#include "support/processus.hpp"

namespace e2e {

namespace {

// Removes every directory made by dossierTemporaire when the test program ends.
struct Nettoyage {
    // Full paths, added by dossierTemporaire only once mkdtemp has made the directory, so nothing
    // else is ever handed to remove_all.
    std::vector<std::string> dossiers;
    ~Nettoyage() {
        for (const auto& d : dossiers) {
            std::error_code ignore;
            // The error_code overload reports a failure instead of throwing. An exception leaving
            // a destructor would end the program, and one directory that resists must not keep the
            // later ones from being removed.
            std::filesystem::remove_all(d, ignore);
        }
    }
};

// Built on first use and destroyed when the program exits normally, which is when the directories
// go. A test program killed by a signal leaves them behind.
Nettoyage& nettoyage() {
    static Nettoyage n;
    return n;
}

}  // namespace

std::string programmeBoutique() {
    return BOUTIQUE_EXE;
}

std::string dossierTemporaire() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place with characters that
    // make the name unique, so the string has to be writable and afterwards holds the real path.
    std::string modele =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/boutique-test-XXXXXX";
    if (::mkdtemp(modele.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp a échoué";
        // ADD_FAILURE marks the test as failed but does not stop it, so the caller still receives
        // a path; this one is not recorded for removal.
        return "/nonexistent";
    }
    nettoyage().dossiers.push_back(modele);
    return modele;
}

std::optional<std::string> lireFichier(const std::string& chemin) {
    std::optional<std::string> duServeur;
    // True means the server's answer stands, even when that answer is an empty optional; the file
    // on disk is then not looked at.
    if (e2e_serveur::fichierDuServeur(chemin, duServeur)) {
        return duServeur;
    }
    std::ifstream f(chemin, std::ios::binary);
    if (!f) {
        return std::nullopt;
    }
    std::ostringstream tout;
    // An empty file inserts no character and sets failbit on `tout`, yet str() still gives "". An
    // empty file is thus told apart from an unreadable one, which gave nullopt above.
    tout << f.rdbuf();
    return tout.str();
}

void ecrireFichier(const std::string& chemin, const std::string& contenu) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f << contenu;
}

Donnees lireDossier(const std::string& dossier) {
    // The name in donnee/ of the hidden file on which sessions lock it.
    const std::string verrou = std::filesystem::path(FICHIER_VERROU).filename().string();
    Donnees fichiers;
    std::error_code erreur;
    // With the error_code, a missing `dossier` gives an iterator already at its end, so the result
    // is an empty map and not an exception. Runs made without donnee/ count on this.
    for (const auto& entree : std::filesystem::directory_iterator(dossier, erreur)) {
        const std::string nom = entree.path().filename().string();
        if (nom == verrou) {
            continue;  // the sessions' lock file: it never holds data
        }
        // An entry that cannot be opened, such as a dangling link, keeps its name in the map with
        // this marker, so it still counts when the entries are compared or numbered.
        fichiers[nom] = lireFichier(entree.path().string()).value_or("<illisible>");
    }
    e2e_serveur::remplacerParLeServeur(dossier, fichiers);
    return fichiers;
}

std::string empreinte(const std::string& dossier) {
    std::vector<std::string> lignes;
    std::error_code erreur;
    // The loop is written out because a range-for would advance with the operator that throws.
    // Links to directories are listed but not entered, which is the iterator's default.
    for (auto it = std::filesystem::recursive_directory_iterator(dossier, erreur);
         it != std::filesystem::recursive_directory_iterator(); it.increment(erreur)) {
        const std::string chemin = it->path().string();
        struct stat etat {};
        // lstat describes a link itself and not its target, so a link put in place of a file
        // changes the line.
        if (::lstat(chemin.c_str(), &etat) != 0) {
            lignes.push_back(chemin + " <lstat>");
            continue;
        }
        std::ostringstream ligne;
        // Dropping the `dossier` prefix lets two directories be compared. st_mode carries the kind
        // and the rights together: a plain file with rights 0644 shows as 100644. std::dec puts
        // the later numbers back in decimal.
        ligne << chemin.substr(dossier.size()) << " " << std::oct << etat.st_mode << std::dec << " "
              << etat.st_uid << ":" << etat.st_gid << " " << etat.st_size << " "
              << etat.st_mtim.tv_sec << "." << etat.st_mtim.tv_nsec;
        // Only regular files are opened: a FIFO could block the read, and a link would bring in
        // its target's content.
        if (S_ISREG(etat.st_mode)) {
            std::ifstream f(chemin, std::ios::binary);
            ligne << " " << f.rdbuf();
        }
        lignes.push_back(ligne.str());
    }
    // Directory iteration has no defined order; without the sort, two identical trees could give
    // different texts.
    std::sort(lignes.begin(), lignes.end());
    std::string tout;
    for (const std::string& l : lignes) {
        tout += l + "\n";
    }
    return tout;
}

Donnees lireDonneeEtAvantServeur(const std::string& travail) {
    Donnees tout;
    // lireDossier also lists the subdirectory avant-serveur as an entry of donnee/. It is dropped
    // here and its files are added below under their prefixed names; when it does not exist, the
    // second loop adds nothing.
    for (const auto& [nom, texte] : lireDossier(travail + "/donnee")) {
        if (nom != "avant-serveur") {
            tout[nom] = texte;
        }
    }
    for (const auto& [nom, texte] : lireDossier(travail + "/donnee/avant-serveur")) {
        tout["avant-serveur/" + nom] = texte;
    }
    return tout;
}

void preparerDonnees(const std::string& dossier, const Donnees& donnees) {
    std::filesystem::create_directories(dossier + "/donnee");
    for (const auto& [nom, contenu] : donnees) {
        ecrireFichier(dossier + "/donnee/" + nom, contenu);
    }
    // A test that writes its own serveur.conf is about that file: its shop stays where it is.
    if (e2e_serveur::actif() && donnees.count("serveur.conf") == 0) {
        // Has to follow the writes above, since it receives only the directory and works from what
        // is there.
        e2e_serveur::placer(dossier);
    }
}

int executer(const std::string& dossier, const std::string& programme,
             const std::vector<std::string>& arguments, const std::string& entree,
             const std::string& sortie, const std::string& erreur) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they were added. With the change of directory
    // first, relative paths for the three streams, and for the program, are resolved from
    // `dossier`.
    posix_spawn_file_actions_addchdir_np(&actions, dossier.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, entree.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (erreur == sortie) {
        // Both descriptors then share one open file and one offset, so output lands in the order
        // written. Opening the same path twice would give two offsets, and each stream would
        // overwrite the other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, erreur.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    std::vector<std::string> commande = {programme};
    commande.insert(commande.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = essai::environnementDesRuns();
    const std::vector<char*> argv = essai::pointeurs(commande);
    const std::vector<char*> envp = essai::pointeurs(env);

    pid_t pid = 0;
    // posix_spawn returns the error number itself, and does not search PATH for the program. `pid`
    // has a meaning only when it returns 0.
    const int rc =
        posix_spawn(&pid, programme.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "posix_spawn " << programme << " : " << rc;
        return -1;
    }
    return essai::attendreStatut(pid);
}

Execution lancerDans(const std::string& dossier, const std::string& entree) {
    // The input and the captured streams live outside `dossier`, so the run adds nothing there but
    // what the program itself writes.
    const std::string fichiers = dossierTemporaire();
    ecrireFichier(fichiers + "/entree", entree);
    Execution run;
    run.statut = executer(dossier, programmeBoutique(), {}, fichiers + "/entree",
                          fichiers + "/sortie", fichiers + "/erreur");
    run.sortie = lireFichier(fichiers + "/sortie").value_or("");
    run.erreur = lireFichier(fichiers + "/erreur").value_or("");
    return run;
}

Execution lancer(const std::string& entree, const Donnees& avant, const Options& options) {
    const std::string programme =
        options.programme.empty() ? programmeBoutique() : options.programme;
    Execution resultat;
    // The order of the rounds matters: round 0 fills `resultat`, and round 1, with merged streams,
    // is compared with it. A program whose files depend on chance fails here, so such cases need a
    // single run.
    for (int tour = 0; tour < 2; ++tour) {
        const std::string base = dossierTemporaire();
        const std::string travail = base + "/travail";
        std::filesystem::create_directories(travail);
        if (!options.sansDossierDonnee) {
            preparerDonnees(travail, avant);
        }
        ecrireFichier(base + "/entree", entree);
        const bool melange = tour == 1;
        const std::string sortie = base + "/sortie";
        const std::string erreur = melange ? sortie : base + "/erreur";
        const int statut =
            executer(travail, programme, options.arguments, base + "/entree", sortie, erreur);
        // Must come before liberer below: when the shop is on the test server, its state is still
        // needed to build these files.
        Donnees apres = lireDossier(travail + "/donnee");
        if (melange) {
            resultat.melange = lireFichier(sortie).value_or("");
            EXPECT_EQ(statut, resultat.statut) << "le second passage diffère du premier";
            EXPECT_EQ(apres, resultat.apres) << "le second passage diffère du premier";
        } else {
            resultat.sortie = lireFichier(sortie).value_or("");
            resultat.erreur = lireFichier(erreur).value_or("");
            resultat.statut = statut;
            resultat.apres = std::move(apres);
        }
        e2e_serveur::liberer(travail);
    }
    return resultat;
}

}  // namespace e2e
