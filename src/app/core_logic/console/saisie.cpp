// Console input: standard input as a flux, the shared validated read, words and lines, end of
// input.
#include "app/core_logic/console/saisie.hpp"

#include <unistd.h>

namespace {

// All console reads go through one flux, opened on standard input at first use unless a text was
// put in its place before. A validated read runs commencerLecture, then essayerLecture until a
// value passes, with refuserLecture after each failure and terminerLecture at the end. Output is
// flushed before each conversion, so a prompt shows before the read waits.
Flux console;
bool consoleOuverte = false;

void ecrireTexteErreur(const Lecture& lecture) {
    if (lecture.erreurSurSortieErreur) {
        ecrireErreur("%s", lecture.erreur);
    } else {
        ecrire("%s", lecture.erreur);
    }
}

}  // namespace

Flux& entreeConsole() {
    // Opened once only: opening again would lose bytes already buffered but not yet read.
    if (!consoleOuverte) {
        ouvrirFlux(console, STDIN_FILENO);
        consoleOuverte = true;
    }
    return console;
}

void lireSansAvance() {
    Flux& entree = entreeConsole();
    if (entree.fd == STDIN_FILENO && !isatty(STDIN_FILENO)) {
        entree.octetParOctet = true;
    }
}

void saisirDepuis(std::string_view texte) {
    ouvrirFlux(console, texte);
    // Without this, the next entreeConsole would reopen the flux on standard input and drop the
    // text.
    consoleOuverte = true;
}

namespace {

// False means a refused conversion, which the caller may retry; the end of input throws instead,
// since a retry loop would otherwise never finish.
template <typename T, typename Convertir>
bool essayer(T& valeur, Convertir&& convertir) {
    viderSortie();
    const Conversion resultat = convertir(entreeConsole(), valeur);
    if (resultat == Conversion::Fin) {
        throw FinDeSaisie{};
    }
    return resultat == Conversion::Reussie;
}

}  // namespace

bool essayerLecture(int& valeur) {
    return essayer(valeur, convertirEntier);
}
bool essayerLecture(float& valeur) {
    return essayer(valeur, convertirReel);
}
bool essayerLecture(double& valeur) {
    return essayer(valeur, convertirDouble);
}

void commencerLecture(const Lecture& lecture) {
    if (lecture.invite != nullptr) {
        ecrire("%s", lecture.invite);
    }
}

void refuserLecture(const Lecture& lecture) {
    // Dropped first, so that the retry starts on a fresh line: for a yes/no read, "5 1" is refused
    // at 5 and its 1 is not taken as the answer.
    jeterLigne(entreeConsole());
    if (lecture.avantErreur != nullptr) {
        lecture.avantErreur();
    }
    ecrireTexteErreur(lecture);
    if (lecture.inviteRepetee && lecture.invite != nullptr) {
        ecrire("%s", lecture.invite);
    }
}

void terminerLecture(const Lecture& lecture) {
    if (lecture.ligneJeteeApres) {
        jeterLigne(entreeConsole());
    }
}

int lireOuiNon(const Lecture& lecture) {
    return lireValide<int>(lecture, [](int v) { return v == 0 || v == 1; });
}

// `*valeur` is assigned only once a value passes, so it keeps its old content when FinDeSaisie is
// raised.
void verifInt(int* valeur) {
    static constexpr Lecture lecture{
        .erreur = ERREUR_SAISIE_ENTIER, .erreurSurSortieErreur = true, .ligneJeteeApres = true};
    *valeur = lirePositif<int>(lecture);
}

void verifFloat(float* valeur) {
    static constexpr Lecture lecture{
        .erreur = "ERREUR : Veuillez entrer une valeur valide (entier positif) : ",
        .erreurSurSortieErreur = true};
    *valeur = lirePositif<float>(lecture);
}

bool lireLigne(char* ligne, std::size_t taille, std::size_t& longueur) {
    viderSortie();
    return prendreLigne(entreeConsole(), ligne, taille, longueur);
}

void lireMot(char* tampon, std::size_t taille, std::size_t& longueur) {
    // lireMotCache relies on this flush to show a prompt on a terminal after echo is off.
    viderSortie();
    if (convertirMot(entreeConsole(), tampon, taille, longueur) == Conversion::Fin) {
        throw FinDeSaisie{};
    }
}
