// Test support: the shop a run of the built program starts from: what its three data files hold,
// their lines as the program writes them, and the working directory that holds them in donnee/.
// The standard library alone: the end-to-end tests and the stress test include it too.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace essai {

/// The password file of the test shops: the manager's password "patron" with the shift 3.
inline const std::string FICHIER_MDP_PATRON = "sdwurq 3";

/// One line of donnee/articles.txt as the program writes it.
inline std::string ligneArticle(int ref, double poids, double volume, double prix) {
    char ligne[256];
    std::snprintf(ligne, sizeof ligne, "\t %d\t  %.2f\t %.2f\t %.2f\n", ref, poids, volume, prix);
    return ligne;
}

/// One line of donnee/client.txt as the program writes it.
inline std::string ligneClient(int numero, double cagnotte, int etat) {
    char ligne[128];
    std::snprintf(ligne, sizeof ligne, "%d %.2f %d\n", numero, cagnotte, etat);
    return ligne;
}

/// A shop for a test: what its catalogue, register and password files hold.
struct Boutique {
    std::string articles;                  // donnee/articles.txt
    std::string clients;                   // donnee/client.txt
    std::string mdp = FICHIER_MDP_PATRON;  // donnee/mdp.txt

    /// The three files by name, as a listing of donnee/ gives them.
    std::map<std::string, std::string> fichiers() const {
        return {{"articles.txt", articles}, {"client.txt", clients}, {"mdp.txt", mdp}};
    }

    /// Creates `travail`/donnee, where a run in `travail` finds the shop, and the three files.
    void preparer(const std::filesystem::path& travail) const {
        std::filesystem::create_directories(travail / "donnee");
        for (const auto& [nom, contenu] : fichiers()) {
            std::ofstream(travail / "donnee" / nom, std::ios::binary | std::ios::trunc) << contenu;
        }
    }
};

}  // namespace essai
