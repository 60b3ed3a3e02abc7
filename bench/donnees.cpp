// The demo data the sessions run on: what they draw their answers from, and the fresh donnee/
// that every run of the program starts from.
#include "donnees.hpp"

#include <sstream>

#include "commun.hpp"

namespace fs = std::filesystem;

namespace banc {

Donnees lireDonnees(const fs::path& exemple) {
    Donnees d;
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

void preparerDonnees(const fs::path& dossier, const fs::path& exemple) {
    const fs::path donnee = dossier / "donnee";
    fs::remove_all(donnee);
    fs::create_directories(donnee);
    fs::copy_file(exemple / "articles.txt", donnee / "articles.txt");
    fs::copy_file(exemple / "client.txt", donnee / "client.txt");
    ecrireTout(donnee / "mdp.txt", FICHIER_MDP);
}

}  // namespace banc
