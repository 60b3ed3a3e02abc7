// The vocabulary of the shop's store: exiger.
#include "app/core_logic/magasin/resultat.hpp"

#include <utility>

void exiger(Resultat resultat) {
    if (!resultat.fait()) {
        throw MagasinIndisponible{resultat};
    }
}

namespace {

std::string raison;

}  // namespace

void retenirRaison(std::string ligne) {
    raison = std::move(ligne);
}

const std::string& raisonRetenue() {
    return raison;
}
