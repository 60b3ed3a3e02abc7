// Fuzz target: the whole dialogue, from the interface choice to the end of its input, on a
// fresh donnee/ seeded with the small test shop of tests/donnees/boutique; afterwards every data
// file must be unchanged or well formed, and a run cut short by its input must have saved
// nothing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/tables.hpp"
#include "main/boutique.hpp"

namespace {

// The seeded shop, which the reliability scripts start from too: three articles, three clients
// (one suspended), the password "patron" with shift 3. Small, so that every screen is reached in
// a few bytes. Read once at start, from tests/donnees/boutique in the source tree that this file
// comes from, or from the directory that BOUTIQUE_FUZZ_GRAINE names.
struct Graine {
    std::string articles;
    std::string clients;
    std::string mdp;
};
Graine graine;

const char* const FIN_DE_SAISIE = "Fin de la saisie : rien n'a été enregistré.\n";

std::string dossierTravail;
// The fuzzer's own directory and ours: each input runs in ours, and the fuzzer, which writes
// its corpus and findings by relative paths, gets its own back in between.
int fdDepart = -1;
int fdTravail = -1;

[[noreturn]] void signaler(const std::string& quoi, const std::string& detail) {
    std::fprintf(stderr, "\n*** fuzz_dialogue : %s\n%s\n", quoi.c_str(), detail.c_str());
    std::abort();
}

std::string lire(const char* chemin) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) {
        signaler("fichier de données disparu", chemin);
    }
    std::ostringstream tout;
    tout << f.rdbuf();
    return tout.str();
}

void ecrireFichier(const char* chemin, const std::string& texte) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f << texte;
    if (!f) {
        std::perror(chemin);
        std::abort();
    }
}

std::string lireGraine(const std::string& dossier, const char* nom) {
    const std::string chemin = dossier + "/" + nom;
    std::ifstream f(chemin, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "fuzz_dialogue : boutique de départ illisible : %s\n", chemin.c_str());
        std::abort();
    }
    std::ostringstream tout;
    tout << f.rdbuf();
    return tout.str();
}

// The build gives this file by its full path, so that the source tree is found from it.
Graine chargerGraine() {
    const char* autre = std::getenv("BOUTIQUE_FUZZ_GRAINE");
    std::string dossier;
    if (autre != nullptr && *autre != '\0') {
        dossier = autre;
    } else {
        const std::string source = __FILE__;
        const std::size_t barre = source.rfind('/');
        dossier = (barre == std::string::npos ? std::string(".") : source.substr(0, barre)) +
                  "/../donnees/boutique";
    }
    return {lireGraine(dossier, "articles.txt"), lireGraine(dossier, "client.txt"),
            lireGraine(dossier, "mdp.txt")};
}

std::vector<std::string> entreesDuDossier() {
    std::vector<std::string> noms;
    DIR* d = ::opendir(DOSSIER_DONNEES);
    if (d == nullptr) {
        signaler("donnee/ a disparu", "");
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string nom = e->d_name;
        if (nom != "." && nom != "..") {
            noms.push_back(nom);
        }
    }
    ::closedir(d);
    return noms;
}

void semer() {
    for (const auto& nom : entreesDuDossier()) {
        ::unlink((std::string(DOSSIER_DONNEES) + "/" + nom).c_str());
    }
    ecrireFichier(FICHIER_ARTICLES, graine.articles);
    ecrireFichier(FICHIER_CLIENTS, graine.clients);
    ecrireFichier(FICHIER_MDP, graine.mdp);
}

std::vector<std::string> lignes(const std::string& texte, const char* fichier) {
    std::vector<std::string> resultat;
    std::size_t debut = 0;
    while (debut < texte.size()) {
        const std::size_t saut = texte.find('\n', debut);
        if (saut == std::string::npos) {
            signaler("dernière ligne sans saut de ligne", std::string(fichier) + ":\n" + texte);
        }
        resultat.push_back(texte.substr(debut, saut - debut + 1));
        debut = saut + 1;
    }
    return resultat;
}

// A table file as the writer makes it: every line parses and prints back to itself, the keys
// are positive and unique, and there are no more rows than a table holds.
void verifierArticles(const std::string& texte) {
    std::set<int> refs;
    const auto ls = lignes(texte, FICHIER_ARTICLES);
    for (const auto& l : ls) {
        int ref = 0;
        double p = 0, v = 0, x = 0;
        char refait[512];
        if (std::sscanf(l.c_str(), "%d%lf%lf%lf", &ref, &p, &v, &x) != 4 ||
            std::snprintf(refait, sizeof refait, "\t %d\t  %.2f\t %.2f\t %.2f\n", ref, p, v, x) <
                0 ||
            l != refait || ref <= 0 || p < 0 || v < 0 || x < 0 || !refs.insert(ref).second) {
            signaler("ligne d'article mal formée", l + "\ndans :\n" + texte);
        }
    }
    if (ls.size() > static_cast<std::size_t>(TAILLE_MAX)) {
        signaler("catalogue de plus de 100 lignes", texte);
    }
}

void verifierClients(const std::string& texte) {
    std::set<int> numeros;
    const auto ls = lignes(texte, FICHIER_CLIENTS);
    for (const auto& l : ls) {
        int numero = 0, etat = 0;
        double cagnotte = 0;
        char refait[512];
        if (std::sscanf(l.c_str(), "%d%lf%d", &numero, &cagnotte, &etat) != 3 ||
            std::snprintf(refait, sizeof refait, "%d %.2f %d\n", numero, cagnotte, etat) < 0 ||
            l != refait || numero <= 0 || (etat != 0 && etat != 1) ||
            !numeros.insert(numero).second) {
            signaler("ligne de client mal formée", l + "\ndans :\n" + texte);
        }
    }
    if (ls.size() > static_cast<std::size_t>(TAILLE_MAX)) {
        signaler("registre de plus de 100 lignes", texte);
    }
}

// One word of 1 to 20 bytes, one blank, a shift of 0 or more, nothing after.
void verifierMotDePasse(const std::string& texte) {
    const std::size_t blanc = texte.rfind(' ');
    bool bon = blanc != std::string::npos && blanc >= 1 && blanc <= MDP_LONGUEUR_MAX &&
               blanc + 1 < texte.size();
    for (std::size_t i = 0; bon && i < blanc; ++i) {
        const unsigned char c = static_cast<unsigned char>(texte[i]);
        bon = c != '\0' && std::strchr(" \t\n\v\f\r", c) == nullptr;
    }
    for (std::size_t i = blanc + 1; bon && i < texte.size(); ++i) {
        bon = texte[i] >= '0' && texte[i] <= '9';
    }
    if (bon) {
        // The digits must form an int, and print back the way the writer prints it.
        char* fin = nullptr;
        const long decalage = std::strtol(texte.c_str() + blanc + 1, &fin, 10);
        bon = decalage <= INT_MAX && std::to_string(decalage) == texte.substr(blanc + 1);
    }
    if (!bon) {
        signaler("fichier de mot de passe mal formé", "« " + texte + " »");
    }
}

// What the loaders make of the files: as many rows as lines, and not a word on standard error.
void recharger(std::size_t lignesArticles, std::size_t lignesClients) {
    std::string sortie, erreur;
    capturerSortie(&sortie, &erreur);
    ColonneInt ref{}, numClient{}, etat{};
    ColonneFloat poids{}, volume{}, prix{}, cagnotte{};
    const int nbArticles = chargementArticles(ref, poids, volume, prix, TAILLE_MAX);
    const int nbClients = charger_clients(numClient, cagnotte, etat, TAILLE_MAX);
    capturerSortie(nullptr, nullptr);
    if (static_cast<std::size_t>(nbArticles) != lignesArticles ||
        static_cast<std::size_t>(nbClients) != lignesClients || !erreur.empty()) {
        signaler("les chargeurs ne relisent pas ce qui a été écrit", erreur);
    }
}

void verifierDonnees(int statut, const std::string& erreur) {
    for (const auto& nom : entreesDuDossier()) {
        if (nom != "articles.txt" && nom != "client.txt" && nom != "mdp.txt" && nom != ".verrou") {
            signaler("fichier en trop dans donnee/", nom);
        }
    }
    const std::string articles = lire(FICHIER_ARTICLES);
    const std::string clients = lire(FICHIER_CLIENTS);
    const std::string mdp = lire(FICHIER_MDP);
    if (statut == 1 && erreur.size() >= std::strlen(FIN_DE_SAISIE) &&
        erreur.compare(erreur.size() - std::strlen(FIN_DE_SAISIE), std::string::npos,
                       FIN_DE_SAISIE) == 0) {
        // Cut short by its input: the tables were never saved (the password may have been
        // changed, since that is written at once).
        if (articles != graine.articles || clients != graine.clients) {
            signaler("une session interrompue a enregistré ses tables", articles + clients);
        }
    } else if (statut != 0) {
        signaler("statut de sortie inattendu " + std::to_string(statut), erreur);
    }
    if (articles != graine.articles) {
        verifierArticles(articles);
    }
    if (clients != graine.clients) {
        verifierClients(clients);
    }
    if (mdp != graine.mdp) {
        verifierMotDePasse(mdp);
    }
    recharger(lignes(articles, FICHIER_ARTICLES).size(), lignes(clients, FICHIER_CLIENTS).size());
}

void nettoyer() {
    if (dossierTravail.empty()) {
        return;
    }
    {
        const std::string donnee = dossierTravail + "/" + DOSSIER_DONNEES;
        DIR* d = ::opendir(donnee.c_str());
        while (d != nullptr) {
            const dirent* e = ::readdir(d);
            if (e == nullptr) {
                ::closedir(d);
                break;
            }
            ::unlink((donnee + "/" + e->d_name).c_str());
        }
        ::rmdir(donnee.c_str());
        ::rmdir(dossierTravail.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    graine = chargerGraine();
    // /dev/shm when there is one: the saves sync their files, which costs nothing there.
    const char* base = std::getenv("TMPDIR");
    std::string racine = (base != nullptr && *base != '\0') ? base : "/tmp";
    struct stat etat {};
    if (::stat("/dev/shm", &etat) == 0 && S_ISDIR(etat.st_mode) &&
        ::access("/dev/shm", W_OK) == 0) {
        racine = "/dev/shm";
    }
    std::string modele = racine + "/boutique-fuzz-XXXXXX";
    if (::mkdtemp(modele.data()) == nullptr ||
        ::mkdir((modele + "/" + DOSSIER_DONNEES).c_str(), 0755) != 0) {
        std::perror("fuzz_dialogue : dossier de travail");
        std::abort();
    }
    dossierTravail = modele;
    fdDepart = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fdTravail = ::open(modele.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDepart < 0 || fdTravail < 0) {
        std::perror("fuzz_dialogue : dossier de travail");
        std::abort();
    }
    std::atexit(nettoyer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    if (::fchdir(fdTravail) != 0) {
        std::abort();
    }
    semer();
    const std::string entree(reinterpret_cast<const char*>(octets), taille);
    saisirDepuis(entree);
    std::string sortie, erreur;
    capturerSortie(&sortie, &erreur);
    const int statut = lancerBoutique();
    capturerSortie(nullptr, nullptr);
    if (std::getenv("BOUTIQUE_FUZZ_TRACE") != nullptr) {
        // To replay a finding: the dialogue as the user would have seen it, and the files.
        std::fprintf(stderr, "%s\n--- erreur :\n%s\n--- statut %d\n", sortie.c_str(),
                     erreur.c_str(), statut);
        for (const char* f : {FICHIER_ARTICLES, FICHIER_CLIENTS, FICHIER_MDP}) {
            std::fprintf(stderr, "--- %s :\n%s\n", f, lire(f).c_str());
        }
    }
    verifierDonnees(statut, erreur);
    if (::fchdir(fdDepart) != 0) {
        std::abort();
    }
    return 0;
}
