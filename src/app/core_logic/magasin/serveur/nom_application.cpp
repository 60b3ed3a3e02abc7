// The name of this run's connections as the server shows it, made of ASCII the server keeps
// as it is.
#include "app/core_logic/magasin/serveur/nom_application.hpp"

#include <unistd.h>

#include <algorithm>

namespace {

// The kind that nommerLesConnexions gave (none: "boutique" alone), and the name made of it.
const char* sorteDuRun = nullptr;
std::string nomDuRun;

// `texte` in printable ASCII: the server itself turns every other byte of a name into '?' (or
// an escape, from PostgreSQL 16), so that one character of a UTF-8 host name would show as
// several.
std::string enAscii(std::string_view texte) {
    std::string ascii;
    bool dansUnCaractere = false;
    for (const char c : texte) {
        const auto octet = static_cast<unsigned char>(c);
        // A continuation byte (10xxxxxx) after a byte outside ASCII: the same character.
        if (dansUnCaractere && octet >= 0x80 && octet < 0xC0) {
            continue;
        }
        dansUnCaractere = octet >= 0x80;
        ascii += octet >= 0x20 && octet < 0x7F ? c : '?';
    }
    return ascii;
}

}  // namespace

std::string nomDApplication(std::string_view sorte, std::string_view hote) {
    std::string nom = enAscii(sorte);
    const std::string court = enAscii(hote.substr(0, hote.find('.')));
    // The host goes only where a blank and one of its characters fit.
    if (!court.empty() && nom.size() + 1 < NOM_APPLICATION_MAX) {
        nom += ' ';
        nom += court.substr(0, NOM_APPLICATION_MAX - nom.size());
    }
    nom.resize(std::min(nom.size(), NOM_APPLICATION_MAX));
    return nom;
}

void nommerLesConnexions(const char* sorte) {
    sorteDuRun = sorte;
    nomDuRun.clear();
}

const char* nomDesConnexions() {
    // Asked of the system at the first connection only: a run on the files never asks.
    if (nomDuRun.empty()) {
        // Zeroed, and one byte kept: a name cut to the buffer may come without its zero byte.
        char hote[256] = {};
        if (sorteDuRun != nullptr && ::gethostname(hote, sizeof hote - 1) != 0) {
            hote[0] = '\0';
        }
        nomDuRun = sorteDuRun != nullptr ? nomDApplication(sorteDuRun, hote) : "boutique";
    }
    return nomDuRun.c_str();
}
