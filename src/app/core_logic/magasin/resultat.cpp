// The vocabulary of the shop's store: exiger.
#include "app/core_logic/magasin/resultat.hpp"

void exiger(Resultat resultat) {
    if (!resultat.fait()) {
        throw MagasinIndisponible{resultat};
    }
}
