// The manager's save on the server, one try: the register's rows followed by their identities,
// then the catalogue and the register written with the amounts the files would hold.
#include "app/core_logic/magasin/serveur/sauvegarde_responsable.hpp"

#include <cstddef>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"

namespace {

// The manager's rows in the manager's order and states; a row that comes from a row loaded that
// the server still holds for its number (in `maintenant`) takes the kitty the server has now (a
// till may have saved it) and keeps that row's identity. The kitties as the files' writer leaves
// them.
void suivreLesLignes(const Instantane& t, const ColonneInt& origine,
                     const IdentitesChargees& chargees, const InstantaneServeur& maintenant,
                     ColonneFloat& cagnottes, ColonneInt& identites) {
    cagnottes = t.cagnotte;
    identites = {};
    for (int i = 0; i < t.nbClients && i < TAILLE_MAX; ++i) {
        const auto ligne = static_cast<std::size_t>(i);
        const int o = origine[ligne];
        if (o < 0 || o >= chargees.nb) {
            continue;
        }
        const int identite = chargees.identite[static_cast<std::size_t>(o)];
        for (int j = 0; j < maintenant.nbClients; ++j) {
            const auto l = static_cast<std::size_t>(j);
            if (maintenant.identite[l] == identite &&
                maintenant.numClient[l] == t.numClient[ligne]) {
                cagnottes[ligne] = maintenant.cagnotte[l];
                identites[ligne] = identite;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < lignesDe(t.nbClients); ++i) {
        cagnottes[i] = reelCommeEcrit(cagnottes[i]);
    }
}

// The catalogue's rows, their amounts as the files' writer leaves them for the next session.
ReponseServeur ecrireCatalogueCommeEcrit(pg_conn* connexion, const Instantane& t) {
    ColonneFloat poidsEcrits{}, volumesEcrits{}, prixEcrits{};
    for (std::size_t i = 0; i < lignesDe(t.nbArticles); ++i) {
        poidsEcrits[i] = reelCommeEcrit(t.poids[i]);
        volumesEcrits[i] = reelCommeEcrit(t.volume[i]);
        prixEcrits[i] = reelCommeEcrit(t.prix[i]);
    }
    return ecrireCatalogue(connexion, t.ref, poidsEcrits, volumesEcrits, prixEcrits, t.nbArticles);
}

}  // namespace

ReponseServeur ecrireSauvegardeResponsable(pg_conn* connexion, const Instantane& t,
                                           const ColonneInt& origine,
                                           const IdentitesChargees& chargees) {
    InstantaneServeur maintenant;
    if (ReponseServeur lu = lireTables(connexion, maintenant); !lu.fait) {
        return lu;
    }
    ColonneFloat cagnottes{};
    ColonneInt identites{};
    suivreLesLignes(t, origine, chargees, maintenant, cagnottes, identites);
    if (ReponseServeur ecrit = ecrireCatalogueCommeEcrit(connexion, t); !ecrit.fait) {
        return ecrit;
    }
    return ecrireRegistre(connexion, t.numClient, cagnottes, t.etat, identites, t.nbClients);
}
