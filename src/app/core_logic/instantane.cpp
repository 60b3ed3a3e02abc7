// The snapshot of both tables: the loud load of a session's start and the silent re-read.
#include "app/core_logic/instantane.hpp"

#include "app/core_logic/articles.hpp"
#include "app/core_logic/clients.hpp"
#include "app/core_logic/donnees.hpp"
#include "app/core_logic/verrous.hpp"

namespace {

// Notes for the savers whether a re-read stands for its file, and says whether its table may
// replace the session's: one that does not would pass what it missed for rows removed.
bool luEnEntier(const Chargement& chargement) {
    const int erreur = erreurDeChargement(chargement);
    retenirErreurDeChargement(chargement.chemin, erreur);
    if (erreur == 0) {
        noterArret(chargement);
    }
    return erreur == 0;
}

}  // namespace

void chargerInstantane(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                       ColonneFloat& prix, int& nbArticles, ColonneInt& numClient,
                       ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients) {
    chargerSousVerrou([&] {
        nbArticles = chargementArticles(ref, poids, volume, prix, TAILLE_MAX);
        nbClients = charger_clients(numClient, cagnotte, etat, TAILLE_MAX);
    });
}

void relireInstantane(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                      ColonneFloat& prix, int& nbArticles, ColonneInt& numClient,
                      ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients) {
    chargerSousVerrou([&] {
        // Read beside the session's tables, which take them only once they are known whole.
        ColonneInt r{};
        ColonneFloat p{}, v{}, x{};
        const Chargement articles = lireArticles(r, p, v, x, TAILLE_MAX);
        if (luEnEntier(articles)) {
            ref = r;
            poids = p;
            volume = v;
            prix = x;
            nbArticles = articles.lignes;
        }
        ColonneInt n{}, e{};
        ColonneFloat c{};
        const Chargement clients = lire_clients(n, c, e, TAILLE_MAX);
        if (luEnEntier(clients)) {
            numClient = n;
            cagnotte = c;
            etat = e;
            nbClients = clients.lignes;
        }
    });
}
