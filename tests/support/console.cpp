// Test support: a scripted console and a fresh working directory per test.
#include "support/console.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"

namespace essai {

// The capture keeps the addresses of ecran's strings, so ecran must stay in place until finir;
// surConsole calls finir on its normal and its throwing path alike.
void commencer(std::string_view entree, Ecran& ecran) {
    saisirDepuis(entree);
    capturerSortie(&ecran.sortie, &ecran.erreur, &ecran.melange);
}

void finir(Ecran& ecran) {
    // Flushed while the capture still stands, so that pending text reaches ecran.
    viderSortie();
    capturerSortie(nullptr, nullptr);
    Flux& f = entreeConsole();
    // Unread input is the buffer from debut up to fin, then memoire: with debut 3 and fin 10,
    // seven bytes from offset 3 come first.
    ecran.resteEntree.assign(f.tampon.data() + f.debut, f.fin - f.debut);
    ecran.resteEntree += f.memoire;
    deverrouillerDonnees();
}

std::string tracesDejaLues() {
    const Flux& f = entreeConsole();
    std::string traces;
    for (std::size_t i = 0; i < f.tampon.size(); ++i) {
        // Offsets in [debut, fin) are still unread and skipped; a leftover 'a' at offset 12 adds
        // "12:a ".
        if ((i < f.debut || i >= f.fin) && f.tampon[i] != '\0') {
            traces += std::to_string(i) + ":" + f.tampon[i] + " ";
        }
    }
    return traces;
}

DossierDeTravail::DossierDeTravail() {
    ancien_ = std::filesystem::current_path().string();
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the X's in place, so modele holds the real name afterwards. An empty TMPDIR
    // counts as unset.
    std::string modele =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/boutique-unitaire-XXXXXX";
    if (::mkdtemp(modele.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp a échoué";
    }
    chemin_ = modele;
    std::filesystem::current_path(chemin_);
    oublierChargements();  // nothing of this directory was loaded yet
}

DossierDeTravail::~DossierDeTravail() {
    // Left before it is removed; the error_code overload keeps a failed removal from throwing out
    // of the destructor.
    std::filesystem::current_path(ancien_);
    std::error_code ignore;
    std::filesystem::remove_all(chemin_, ignore);
}

void ecrireFichier(const std::string& chemin, const std::string& contenu) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f << contenu;
}

std::string lireFichier(const std::string& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) {
        return "<absent>";
    }
    std::ostringstream tout;
    tout << f.rdbuf();
    return tout.str();
}

}  // namespace essai
