// The benchmark's scripted sessions: a client run and a manager run of a given length.
#include "sessions.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/core_logic/console/saisie.hpp"  // OUI_CLIENT and OUI_RESPONSABLE, the program's yes answers

namespace banc {

namespace {

// Menu choices of the two interfaces.
constexpr int CLIENT_RECAP = 1, CLIENT_LISTE = 2, CLIENT_AJOUT = 3, CLIENT_RETRAIT = 4,
              CLIENT_QUANTITE = 5, CLIENT_VIDER = 6, CLIENT_QUITTER = 9, CLIENT_RIEN = 0;
constexpr int RESP_ARTICLES = 1, RESP_UN_ARTICLE = 2, RESP_UN_CLIENT = 3, RESP_CLIENTS = 4,
              RESP_AJOUT_ARTICLE = 5, RESP_SUPPR_ARTICLE = 6, RESP_MODIF_ARTICLE = 7,
              RESP_AJOUT_CLIENT = 8, RESP_CARTE = 9, RESP_SUPPR_CLIENT = 10, RESP_RIEN = 0,
              RESP_QUITTER = 12;
// The client's no: the answer other than OUI_CLIENT.
constexpr int NON_CLIENT = 0;

// A small deterministic generator, so that two runs of the benchmark type the same answers.
struct Hasard {
    std::uint32_t etat = 12345;
    std::size_t sous(std::size_t borne) {
        etat = etat * 1664525u + 1013904223u;
        return (etat >> 8) % borne;
    }
};

struct Ecriture {
    Session& session;
    void ligne(const std::string& texte) {
        session.entree += texte;
        session.entree += '\n';
        ++session.invites;
    }
    void ligne(long n) { ligne(std::to_string(n)); }
    void choix(int n) {
        ligne(n);
        ++session.operations;
    }
};

}  // namespace

Session sessionClient(long operations, const Donnees& donnees) {
    if (operations < 2 || donnees.references.size() < 3 || donnees.clients.empty()) {
        throw std::invalid_argument("session client : données ou longueur insuffisantes");
    }
    Session session;
    Ecriture e{session};
    Hasard hasard;
    const auto& refs = donnees.references;

    e.ligne(2);                        // the client interface
    e.ligne(donnees.clients.front());  // the client number
    e.ligne(OUI_CLIENT);               // a budget...
    e.ligne("250");                    // ...of 250 euros, which the cart soon exceeds
    e.ligne("600");                    // the vehicle's free volume, in litres
    e.ligne("150");                    // its maximum load, in kg

    constexpr long TOUR = 10;  // menu choices in one round
    // Keeps room for the reset and the quit at the end.
    while (session.operations + TOUR + 2 <= operations) {
        std::size_t premier = hasard.sous(refs.size());
        std::size_t second = (premier + 1 + hasard.sous(refs.size() - 1)) % refs.size();
        std::size_t troisieme = (second + 1) % refs.size();
        if (troisieme == premier) {
            troisieme = (troisieme + 1) % refs.size();
        }
        for (const std::size_t i : {premier, second, troisieme}) {
            e.choix(CLIENT_AJOUT);
            e.ligne(refs[i]);
            e.ligne(static_cast<long>(1 + hasard.sous(4)));
        }
        e.choix(CLIENT_RECAP);
        e.choix(CLIENT_QUANTITE);
        e.ligne(refs[second]);
        e.ligne(static_cast<long>(2 + hasard.sous(5)));
        e.choix(CLIENT_LISTE);
        e.choix(CLIENT_RETRAIT);
        e.ligne(refs[premier]);
        e.choix(CLIENT_RIEN);
        e.choix(CLIENT_RECAP);
        e.choix(CLIENT_VIDER);
    }
    while (session.operations + 2 < operations) {
        e.choix(CLIENT_RECAP);
    }
    // An empty cart within the budget: the checkout asks only its closing question.
    e.choix(CLIENT_VIDER);
    e.choix(CLIENT_QUITTER);
    e.ligne(NON_CLIENT);
    return session;
}

Session sessionResponsable(long operations, const Donnees& donnees) {
    if (operations < 1 || donnees.references.empty() || donnees.clients.empty()) {
        throw std::invalid_argument("session responsable : données ou longueur insuffisantes");
    }
    Session session;
    Ecriture e{session};
    Hasard hasard;
    const auto& refs = donnees.references;
    const auto& clients = donnees.clients;
    // A reference and a client number that the demo data does not hold.
    const long nouvelleRef = *std::max_element(refs.begin(), refs.end()) + 1L;
    const long nouveauClient = *std::max_element(clients.begin(), clients.end()) + 1L;

    e.ligne(1);  // the manager interface
    e.ligne(MOT_DE_PASSE);

    constexpr long TOUR = 12;
    while (session.operations + TOUR + 1 <= operations) {
        e.choix(RESP_ARTICLES);
        e.choix(RESP_UN_ARTICLE);
        e.ligne(refs[hasard.sous(refs.size())]);
        e.choix(RESP_UN_CLIENT);
        e.ligne(clients[hasard.sous(clients.size())]);
        e.choix(RESP_CLIENTS);
        e.choix(RESP_AJOUT_ARTICLE);
        e.ligne(nouvelleRef);
        e.ligne("2.50");
        e.ligne("3.20");
        e.ligne("9.99");
        e.choix(RESP_MODIF_ARTICLE);
        e.ligne(nouvelleRef);
        e.ligne("2.75");
        e.ligne("3.40");
        e.ligne("10.49");
        e.choix(RESP_SUPPR_ARTICLE);
        e.ligne(nouvelleRef);
        e.choix(RESP_AJOUT_CLIENT);
        e.ligne(nouveauClient);
        e.choix(RESP_CARTE);  // active: suspend it
        e.ligne(nouveauClient);
        e.ligne(OUI_RESPONSABLE);
        e.choix(RESP_CARTE);  // suspended: reactivate it
        e.ligne(nouveauClient);
        e.ligne(OUI_RESPONSABLE);
        e.choix(RESP_SUPPR_CLIENT);
        e.ligne(nouveauClient);
        e.ligne(OUI_RESPONSABLE);
        e.choix(RESP_RIEN);
    }
    while (session.operations + 1 < operations) {
        e.choix(RESP_CLIENTS);
    }
    e.choix(RESP_QUITTER);
    return session;
}

}  // namespace banc
