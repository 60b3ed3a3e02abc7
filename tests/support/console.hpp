// Test support: runs a piece of the program on a scripted console and captures what it prints.
#pragma once

#include <string>
#include <string_view>

#include "app/core_logic/console/saisie.hpp"

namespace essai {

/// What a piece of the program printed, and what it left unread of its input.
struct Ecran {
    std::string sortie;
    std::string erreur;
    std::string melange;
    std::string resteEntree;   // the input not yet taken when the piece returned
    bool finDeSaisie = false;  // the piece ended by FinDeSaisie
};

/// Runs `piece` with `entree` as the console's input, capturing both output streams.
template <typename Piece>
Ecran surConsole(std::string_view entree, Piece&& piece);

/// Implementation details of surConsole.
void commencer(std::string_view entree, Ecran& ecran);
void finir(Ecran& ecran);

template <typename Piece>
Ecran surConsole(std::string_view entree, Piece&& piece) {
    Ecran ecran;
    commencer(entree, ecran);
    try {
        piece();
    } catch (const FinDeSaisie&) {
        ecran.finDeSaisie = true;
    } catch (...) {
        finir(ecran);
        throw;
    }
    finir(ecran);
    return ecran;
}

/// The bytes of the console's buffer that hold nothing left to read (all but the unread part),
/// as the offset and value of each one that is not zero: empty when nothing read stays there.
std::string tracesDejaLues();

/// A fresh empty working directory for one test, made current; the previous one is restored
/// and the directory removed when the object goes.
class DossierDeTravail {
  public:
    DossierDeTravail();
    ~DossierDeTravail();
    DossierDeTravail(const DossierDeTravail&) = delete;
    DossierDeTravail& operator=(const DossierDeTravail&) = delete;
    const std::string& chemin() const { return chemin_; }

  private:
    std::string chemin_;
    std::string ancien_;
};

/// Writes `contenu` into `chemin` (relative to the current directory), replacing it.
void ecrireFichier(const std::string& chemin, const std::string& contenu);
/// The content of `chemin`, or "<absent>" when it cannot be read.
std::string lireFichier(const std::string& chemin);

}  // namespace essai
