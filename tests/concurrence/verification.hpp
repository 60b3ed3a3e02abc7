// The checks of a round of the stress test: how each session ended, and the files it left
// against what the sessions showed and the manager did.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/boutique.hpp"
#include "charge.hpp"
#include "poste.hpp"

namespace concurrence {

/// The lines of client.txt and articles.txt, as the program writes them.
using essai::ligneArticle;
using essai::ligneClient;

/// A row of the register; its kitty as the file writes it, "%.2f".
struct RangeeClient {
    int numero = 0;
    std::string cagnotte;
    int etat = 0;
};

/// What the manager does in the round, and what its save must leave.
struct Changements {
    std::vector<int> ajoutes;
    std::vector<int> bascules;  // card state toggled: suspended, or active again
    int retire = 0;
    std::string article;  // the new article's line
    int refArticle = 0;
};

/// The shop of a round: its files, and its register row by row.
struct Depart : essai::Boutique {
    std::vector<RangeeClient> registre;
};

/// The whole content of a file (empty when it cannot be read).
std::string lireTout(const std::filesystem::path& chemin);

/// How each session ended: its status, its standard error, its last words.
void verifierSessions(const std::vector<Poste>& postes, Ronde& ronde);

/// What a round's shop holds, as its three data files hold it (a shop on a server: as the
/// program would write its tables and its password into them).
struct Contenu {
    std::string articles;
    std::string clients;
    std::string mdp;
};

/// The three data files of `donnee`.
Contenu lireFichiers(const std::filesystem::path& donnee);

/// The shop against what the sessions showed and the manager did.
void verifierContenu(const Contenu& lu, const Depart& b, const Changements& c,
                     const std::vector<Poste>& postes, Ronde& ronde);

/// What donnee/ holds after the round (on the files: the data, the lock, a killed save's
/// temporary file; on a server: serveur.conf alone), and that a next run (which sweeps a killed
/// save's file) writes the same register again; `lire` gives the shop as it is.
void verifierDossier(const std::filesystem::path& travail, const Reglages& r,
                     const std::function<Contenu()>& lire, Ronde& ronde);

}  // namespace concurrence
