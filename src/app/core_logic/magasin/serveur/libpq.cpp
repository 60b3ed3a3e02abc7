// libpq loaded at run time, on the first need of a server.
#include "app/core_logic/magasin/serveur/libpq.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The library as the package libpq5 installs it: its soname, not the development link.
constexpr const char* BIBLIOTHEQUE = "libpq.so.5";

FonctionsLibpq fonctions;
bool chargee = false;

// What the loader's words say of a function `nom` that the library lacks: for one of pipeline
// mode's, that the library is older than the version the program needs.
std::string absente(const char* nom) {
    for (const char* depuis14 :
         {"PQenterPipelineMode", "PQexitPipelineMode", "PQpipelineSync", "PQsendFlushRequest"}) {
        if (std::strcmp(nom, depuis14) == 0) {
            return std::string(BIBLIOTHEQUE) + " est antérieure à la version " +
                   std::to_string(VERSION_LIBPQ_MIN) + " que ce programme demande (" + nom +
                   " absent)";
        }
    }
    return std::string(BIBLIOTHEQUE) + " : " + nom + " absent";
}

}  // namespace

bool chargerLibpq(std::string& erreur) {
    if (chargee) {
        return true;
    }
    // Every symbol bound now, as the programs bind theirs: nothing is resolved later, on a stack
    // that may hold a typed password.
    void* bibliotheque = ::dlopen(BIBLIOTHEQUE, RTLD_NOW | RTLD_LOCAL);
    if (bibliotheque == nullptr) {
        const char* raison = ::dlerror();
        erreur = raison != nullptr ? raison : BIBLIOTHEQUE;
        return false;
    }
    FonctionsLibpq trouvees;
#define LIBPQ_TROUVER(nom)                                                                     \
    trouvees.nom = reinterpret_cast<decltype(trouvees.nom)>(::dlsym(bibliotheque, "PQ" #nom)); \
    if (trouvees.nom == nullptr) {                                                             \
        erreur = absente("PQ" #nom);                                                           \
        ::dlclose(bibliotheque);                                                               \
        return false;                                                                          \
    }
    LIBPQ_FONCTIONS(LIBPQ_TROUVER)
#undef LIBPQ_TROUVER
    // Kept loaded until the end of the run: its connections live that long.
    fonctions = trouvees;
    chargee = true;
    return true;
}

bool libpqPrete(std::string& ligne) {
    if (chargerLibpq(ligne)) {
        return true;
    }
    ligne = "Impossible de charger libpq, la bibliothèque du serveur : " + ligne;
    return false;
}

const FonctionsLibpq& pq() {
    std::string erreur;
    if (!chargerLibpq(erreur)) {
        std::fprintf(stderr, "Impossible de charger libpq : %s\n", erreur.c_str());
        std::abort();
    }
    return fonctions;
}
