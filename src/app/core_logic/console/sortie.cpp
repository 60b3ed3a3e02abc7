// Console output: standard output gathered until the flush before a read, standard error at once.
#include "app/core_logic/console/sortie.hpp"

#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/console/format.hpp"

char sortie_detail::tampon[sortie_detail::TAILLE_TAMPON];
std::size_t sortie_detail::remplissage = 0;

using sortie_detail::remplissage;
using sortie_detail::TAILLE_TAMPON;
using sortie_detail::tampon;

namespace {

std::string* captureSortie = nullptr;
std::string* captureErreur = nullptr;
std::string* captureMelange = nullptr;

void livrer(int fd, std::string* capture, const char* octets, std::size_t taille) {
    if (capture != nullptr) {
        capture->append(octets, taille);
        if (captureMelange != nullptr) {
            captureMelange->append(octets, taille);
        }
        return;
    }
    // A console that is gone leaves nobody to tell: the run goes on.
    static_cast<void>(ecrireTout(fd, octets, taille));
}

}  // namespace

void viderSortie() {
    if (remplissage == 0) {
        return;
    }
    livrer(STDOUT_FILENO, captureSortie, tampon, remplissage);
    remplissage = 0;
}

void ecrireAuFormat(const char* format, ...) {
    va_list args;
    // Straight into the buffer; when what is left of it is too small, once more after emptying
    // it, so that the text still goes out with the rest of the screen.
    for (int essai = 0; essai < 2; ++essai) {
        va_start(args, format);
        char* fin = nullptr;
        const Formatage f =
            formaterCourant(tampon + remplissage, tampon + TAILLE_TAMPON, fin, format, args);
        va_end(args);
        if (f == Formatage::Fait) {
            remplissage = static_cast<std::size_t>(fin - tampon);
            return;
        }
        if (f == Formatage::Inconnu || remplissage == 0) {
            break;
        }
        viderSortie();
    }
    va_start(args, format);
    std::vector<char> secours;
    const std::string_view texte =
        formater(tampon + remplissage, TAILLE_TAMPON - remplissage, secours, format, args);
    va_end(args);
    if (texte.data() == tampon + remplissage) {
        remplissage += texte.size();
        return;
    }
    // The text did not fit in what was left of the buffer.
    viderSortie();
    if (texte.size() < TAILLE_TAMPON) {
        std::memcpy(tampon, texte.data(), texte.size());
        remplissage = texte.size();
    } else {
        livrer(STDOUT_FILENO, captureSortie, texte.data(), texte.size());
    }
}

void ecrireErreur(const char* format, ...) {
    viderSortie();
    char place[1024];
    std::vector<char> secours;
    va_list args;
    va_start(args, format);
    const std::string_view texte = formater(place, sizeof place, secours, format, args);
    va_end(args);
    livrer(STDERR_FILENO, captureErreur, texte.data(), texte.size());
}

void capturerSortie(std::string* sortie, std::string* erreur, std::string* melange) {
    viderSortie();
    captureSortie = sortie;
    captureErreur = erreur;
    captureMelange = melange;
}
