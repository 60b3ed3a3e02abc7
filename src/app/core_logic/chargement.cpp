// What the loaders of the data files say on standard error.
#include "app/core_logic/chargement.hpp"

#include <cstring>

#include "app/core_logic/sortie.hpp"

void signalerChargement(const Chargement& chargement) {
    if (chargement.erreurOuverture != 0) {
        ecrireErreur("fopen: %s\n", std::strerror(chargement.erreurOuverture));
    }
    if (chargement.plein) {
        ecrireErreur("Tableau plein");
    }
}
