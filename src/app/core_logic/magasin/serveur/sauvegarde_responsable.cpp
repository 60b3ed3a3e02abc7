// The manager's save on the server as the statements of one write: the catalogue, then the
// register's rows following the rows loaded by their identities, the amounts those the files
// would hold.
#include "app/core_logic/magasin/serveur/sauvegarde_responsable.hpp"

#include <cstddef>
#include <utility>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"

std::vector<Requete> requetesDeLaSauvegardeResponsable(const Instantane& t,
                                                       const ColonneInt& origine,
                                                       const IdentitesChargees& chargees) {
    // The catalogue's amounts and the manager's kitties as the files' writer leaves them for the
    // next session.
    ColonneFloat poids{}, volumes{}, prix{}, cagnottes{};
    for (std::size_t i = 0; i < lignesDe(t.nbArticles); ++i) {
        poids[i] = reelCommeEcrit(t.poids[i]);
        volumes[i] = reelCommeEcrit(t.volume[i]);
        prix[i] = reelCommeEcrit(t.prix[i]);
    }
    // The row loaded that each row of the manager's comes from, by its identity (0: none).
    ColonneInt suivies{};
    for (std::size_t i = 0; i < lignesDe(t.nbClients); ++i) {
        cagnottes[i] = reelCommeEcrit(t.cagnotte[i]);
        const int o = origine[i];
        if (o >= 0 && o < chargees.nb) {
            suivies[i] = chargees.identite[static_cast<std::size_t>(o)];
        }
    }
    std::vector<Requete> requetes = requetesDuCatalogue(t.ref, poids, volumes, prix, t.nbArticles);
    for (Requete& r :
         requetesDuRegistreSuivi(t.numClient, cagnottes, t.etat, suivies, t.nbClients)) {
        requetes.push_back(std::move(r));
    }
    return requetes;
}
