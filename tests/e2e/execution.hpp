// Runs a built program in a fresh working directory with a scripted standard input.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

/// The files of donnee/ before a run (by name: "articles.txt", "client.txt", "mdp.txt"); a
/// name left out is a file that does not exist.
using Donnees = std::map<std::string, std::string>;

struct Execution {
    std::string sortie;   // standard output alone
    std::string erreur;   // standard error alone
    std::string melange;  // both streams through one pipe, as a terminal shows them
    int statut = -1;      // exit status; 128 + n when killed by signal n
    Donnees apres;        // every file in donnee/ after the run, by name
};

struct Options {
    std::string programme;  // defaults to the boutique executable
    std::vector<std::string> arguments;
    bool sansDossierDonnee = false;  // run without creating donnee/
};

/// Runs the program twice on copies of `avant` with `entree` as standard input: once with the
/// two streams apart, once merged. `apres` and the status come from the first run; the test
/// fails when the two runs disagree on the status or the files. When the runs keep their shop on
/// the test server, each run has a database of its own (see preparerDonnees).
Execution lancer(const std::string& entree, const Donnees& avant = {}, const Options& options = {});

/// A new empty directory under the system's temporary directory, removed at the end of the
/// test program's run.
std::string dossierTemporaire();

/// The whole content of a file, or nothing when it cannot be read. A data file of a donnee/
/// moved to the test server is read as lireDossier gives it.
std::optional<std::string> lireFichier(const std::string& chemin);
/// Writes `contenu` to `chemin`, replacing it.
void ecrireFichier(const std::string& chemin, const std::string& contenu);
/// The files directly in `dossier`, by name, with their content; the sessions' lock file (named
/// as in FICHIER_VERROU: it holds no data) is left out. When the runs keep their shop on the
/// test server (e2e_serveur::actif) and preparerDonnees moved this donnee/ there, the three
/// data files are those the server's state makes (see e2e_serveur::remplacerParLeServeur), and
/// serveur.conf is left out.
Donnees lireDossier(const std::string& dossier);

/// Every entry under `dossier`, hidden ones included, one line each in order of their paths:
/// its path, kind, permission bits, owner, group, size, modification time (to the nanosecond)
/// and, for a file, its content. Two of them differ when anything under `dossier` was created,
/// removed, written or given other rights in between.
std::string empreinte(const std::string& dossier);

/// Every file of `travail`/donnee/ and of donnee/avant-serveur/ (where a move to a server keeps
/// the data files), by path under donnee/ ("avant-serveur/client.txt").
Donnees lireDonneeEtAvantServeur(const std::string& travail);
/// Creates `dossier`/donnee and the files of `donnees` in it. When the runs keep their shop on
/// the test server, that shop then moves into a database of its own, which donnee/serveur.conf
/// names (see e2e_serveur::placer), unless `donnees` holds a serveur.conf of its own.
void preparerDonnees(const std::string& dossier, const Donnees& donnees);

/// Runs `programme` in `dossier` with standard input from the file `entree` and the two
/// streams into the files `sortie` and `erreur` (the same path merges them). Returns the status.
int executer(const std::string& dossier, const std::string& programme,
             const std::vector<std::string>& arguments, const std::string& entree,
             const std::string& sortie, const std::string& erreur);

/// Runs boutique once in `dossier` (which holds its donnee/) with `entree` as standard input,
/// as a user would start it: `sortie`, `erreur` and `statut` of what it gave (`melange` and
/// `apres` are left empty).
Execution lancerDans(const std::string& dossier, const std::string& entree);

/// The path of the boutique executable under test.
std::string programmeBoutique();

}  // namespace e2e
