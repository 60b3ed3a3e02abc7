// boutique: the shop's console program, run in the directory that holds donnee/.
#include <cstdio>
#include <cstdlib>

#include "app/core_logic/magasin/magasin.hpp"
#include "main/boutique.hpp"

int main(int argc, char** argv) {
    if (repondreOption(argc, argv)) {
        return 0;
    }
    const int statut = lancerBoutique();
    // A run that ended before it needed its server (at the interface's prompt) does not wait for
    // the connection still being made for it.
    if (magasinEnSuspens()) {
        std::fflush(nullptr);
        std::_Exit(statut);
    }
    return statut;
}
