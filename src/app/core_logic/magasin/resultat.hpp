// The vocabulary of the shop's store: what an operation of the store gives, the exception that
// ends a run's use of a store it cannot have, the password check's codes. Shared by the door and
// the stores behind it.
#pragma once

#include <exception>
#include <string>

/// What a caller of the store must tell apart.
enum class Issue {
    Fait,        // done
    Occupe,      // refused: another session holds it (a manager's session, a till's client)
    Echec,       // failed: `erreur` is the system's errno, or 0 when the store has said why
    AReessayer,  // failed for now: another session kept the store busy longer than a run waits
    Interdit,    // failed: this account may not use the store (`erreur`); see signalerInterdit
    Serveur,     // failed: the shop's server cannot be used (ENOENT: it holds no shop), or, on
                 // the files, the shop has moved to its server since the run began; see
                 // signalerServeur
};

/// The outcome of an operation of the store.
struct Resultat {
    Issue issue = Issue::Fait;
    int erreur = 0;

    bool fait() const { return issue == Issue::Fait; }
};

/// Raised by exiger when the store cannot be had: the run loads and writes nothing more.
struct MagasinIndisponible : std::exception {
    Resultat resultat;
    explicit MagasinIndisponible(Resultat r) : resultat(r) {}
    const char* what() const noexcept override { return "donnee/ indisponible"; }
};

/// Returns when `resultat` is done; raises MagasinIndisponible with it otherwise.
void exiger(Resultat resultat);

/// Keeps `ligne` (without its newline) as the reason of the Serveur result a store is about to
/// give: what signalerServeur says.
void retenirRaison(std::string ligne);
/// The reason kept last (empty: none).
const std::string& raisonRetenue();

/// Which store a run keeps its shop in, chosen once at its start (see choisirMagasin).
enum class SorteDeMagasin {
    Fichiers,  // the data files of donnee/
    Serveur,   // the PostgreSQL server that donnee/serveur.conf names
};

/// What a run does first once it has chosen its store (see choisirMagasin): a store on a server
/// reads it ahead in the opening's own exchange, which then costs the run no round trip more.
enum class Ouverture {
    Seule,        // nothing known: the opening alone (boutique-init)
    Caisse,       // a till: both tables loaded (chargerMagasin)
    Responsable,  // the office: whether the run may open it (ouvrirInterfaceResponsable)
};

/// What the manager's quit saved: each table, and the outcome to tell apart (see
/// sauvegardeAReproposer).
struct SauvegardeResponsable {
    bool articles = false;
    bool clients = false;
    Resultat resultat;
};

/// What the password check gives: the login's own codes (see decodageMDP).
inline constexpr int MDP_CORRECT = 0;
inline constexpr int MDP_ILLISIBLE = -1;  // the password cannot be read
inline constexpr int MDP_INCORRECT = -2;
