// One session of the stress test: its process, its pipes, what is typed to it, what it shows on
// its screen, and its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "charge.hpp"

namespace concurrence {

/// The clock of a round's timings and deadlines.
using Horloge = std::chrono::steady_clock;

/// How a session is to be killed: not at all, at its menu prompt, or after its final answer.
enum class Mort { Aucune, Inactif, ApresReponse };

/// One session: its process, its pipes, its script and what it showed.
struct Poste {
    bool responsable = false;
    int numero = 0;  // the client's number; 0 for the manager
    std::string ouverture;
    std::vector<std::string> etapes;  // menu operations, each answered by the menu again
    std::string finale;               // the final answer
    Mort mort = Mort::Aucune;
    long delaiMortUs = 0;  // after the final answer, for Mort::ApresReponse
    bool trace = false;
    std::filesystem::path dossier;  // where it runs, when not in the round's directory
    std::filesystem::path journal;
    std::filesystem::path erreur;

    pid_t pid = -1;
    int entree = -1;
    int sortie = -1;
    std::string ecran;
    std::size_t vu = 0;  // where the search for the next menu prompt starts
    std::size_t menus = 0;
    std::size_t attendus = 0;
    std::size_t prochaine = 0;
    bool repondu = false;
    bool tue = false;     // SIGKILL sent
    bool tardif = false;  // SIGKILL due when the session had already ended
    bool fini = false;
    int statut = -1;
    std::string montree;  // the last kitty shown before the final answer
    std::size_t finEcranAvantReponse = 0;
    Horloge::time_point tReponse{};
    Horloge::time_point tFin{};

    bool pret() const { return !fini && !tue && menus == attendus; }
    std::string nom() const {
        return responsable ? std::string("responsable") : "client " + std::to_string(numero);
    }
};

/// Closes a descriptor that is open and marks it closed.
void fermer(int& fd);

/// Writes the whole text to a session's standard input; a session gone meanwhile (EPIPE) is the
/// checks' business.
void taper(Poste& p, const std::string& t);

/// Starts the session's program (under strace when it is traced) in `travail`, its standard
/// input and output on pipes, its standard error into its file; false with errno when it cannot.
bool lancer(Poste& p, const Reglages& r, const std::filesystem::path& travail);

/// Reaps the session's process, notes its status and when it ended, and closes its input.
void attendreFin(Poste& p);

/// Reads what a session wrote; counts the menu prompts; at the end of its output, reaps it.
void lire(Poste& p);

/// Waits at most until `jusqua` for output from any session, and reads it.
void pomper(std::vector<Poste>& postes, Horloge::time_point jusqua);

/// The last kitty a screen shows from `depuis` on: "12.34" of "Cagnotte totale : 12.34 euros".
std::optional<std::string> derniereCagnotte(const std::string& ecran, std::size_t depuis = 0);

/// The end of a screen, short enough for a failure's sentence.
std::string finEcran(const std::string& ecran);

}  // namespace concurrence
