// The client register: loading, saving and searching the client table.
#include "app/core_logic/clients.hpp"

#include <cerrno>
#include <cstring>

#include "app/core_logic/rapports.hpp"
#include "app/core_logic/fichier.hpp"
#include "app/core_logic/flux.hpp"
#include "app/core_logic/sortie.hpp"

int charger_clients(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat, int capacite) {
    int n = 0, e = 0;
    float c = 0;
    return chargerTable(
        FICHIER_CLIENTS, capacite,
        [&](Flux& flux) {
            return convertirEntier(flux, n) == Conversion::Reussie &&
                   convertirReel(flux, c) == Conversion::Reussie &&
                   convertirEntier(flux, e) == Conversion::Reussie;
        },
        [&](int ligne) {
            const auto i = static_cast<std::size_t>(ligne);
            numClient[i] = n;
            cagnotte[i] = c;
            etat[i] = e;
        });
}

int sauvegarde_clients(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                       const ColonneInt& etat, int nbClients) {
    Contenu contenu;
    for (std::size_t i = 0; i < lignesDe(nbClients); ++i) {
        ajouterTexte(contenu, "%d %.2f %d\n", numClient[i], static_cast<double>(cagnotte[i]),
                     etat[i]);
    }
    const int resultat = remplacerFichier(FICHIER_CLIENTS, contenu);
    if (signalerRemplacement(FICHIER_CLIENTS, resultat)) {
        ecrireErreur("fopen: %s\n", std::strerror(errno));
    }
    return resultat == REMPLACEMENT_FAIT ? 0 : -1;
}

int trouver_index_client(int valeur, const ColonneInt& colonne, int nb) {
    return trouverIndex(valeur, colonne, nb);
}
