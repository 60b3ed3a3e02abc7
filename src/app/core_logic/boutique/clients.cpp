// The client register: loading, saving and searching the client table.
#include "app/core_logic/boutique/clients.hpp"

#include <cerrno>
#include <cstring>

#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/rapports.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"

Contenu contenuClients(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                       const ColonneInt& etat, int nbClients) {
    Contenu contenu;
    for (std::size_t i = 0; i < lignesDe(nbClients); ++i) {
        ajouterTexte(contenu, "%d %.2f %d\n", numClient[i], static_cast<double>(cagnotte[i]),
                     etat[i]);
    }
    return contenu;
}

namespace {

// One client record as it is converted from the file, and stored in the three columns.
struct LigneClient {
    int numero = 0;
    float cagnotte = 0;
    int etat = 0;

    // Converts one client record from `flux`.
    bool lire(Flux& flux) {
        return convertirEntier(flux, numero) == Conversion::Reussie &&
               convertirReel(flux, cagnotte) == Conversion::Reussie &&
               convertirEntier(flux, etat) == Conversion::Reussie;
    }

    // Stores the record last converted at row `ligne` of the three columns.
    void ranger(int ligne, ColonneInt& numClient, ColonneFloat& cagnottes,
                ColonneInt& etats) const {
        const auto i = static_cast<std::size_t>(ligne);
        numClient[i] = numero;
        cagnottes[i] = cagnotte;
        etats[i] = etat;
    }
};

// The client file's rows as they are at the moment of a save, and the file, open until the save
// has copied what follows them.
struct RegistreLu {
    ColonneInt numClient{};
    ColonneFloat cagnotte{};
    ColonneInt etat{};
    Relecture relu;
};

// Reads the client file again, without a word: what another session saved since this one
// loaded is in it.
void relireClients(RegistreLu& lu) {
    LigneClient ligne;
    relireEnregistrements(
        lu.relu, FICHIER_CLIENTS, [&](Flux& flux) { return ligne.lire(flux); },
        [&](int rangee) { ligne.ranger(rangee, lu.numClient, lu.cagnotte, lu.etat); });
}

// Replaces the client file by the rows given, then what the file read again in `lu` holds
// beyond the rows it stored, the data lock being held; signalerClients reports the outcome.
ResultatRemplacement ecrireClients(const RegistreLu& lu, const ColonneInt& numClient,
                                   const ColonneFloat& cagnotte, const ColonneInt& etat,
                                   int nbClients) {
    return remplacerApresRelecture(FICHIER_CLIENTS,
                                   contenuClients(numClient, cagnotte, etat, nbClients), lu.relu);
}

// The saver's report of the outcome of a replacement: 0 when the file was replaced. A data lock
// held too long elsewhere is no open error: its reason alone is said.
int signalerClients(const ResultatRemplacement& resultat) {
    if (signalerRemplacement(FICHIER_CLIENTS, resultat) == SuiteDuRapport::TexteDuSauveur &&
        !resultat.verrouRefuse(IssueVerrou::Occupe)) {
        ecrireErreur("fopen: %s\n", std::strerror(resultat.erreur));
    }
    return resultat.fait() ? 0 : -1;
}

// A save of the client file that takes what other sessions saved: under the data lock, reads
// the file again and lets `fusion` make the rows to write from it (it returns the outcome of
// the replacement, Fait when there is nothing to write); what the file holds
// beyond the rows read is written after them. When the file is gone, the session's own table
// is written, as a run alone writes it; a file that cannot be opened otherwise, or read whole,
// is not replaced, nor with `commeLeChargement` (the rows written stand for the rows loaded) a
// file whose records stop elsewhere than at this run's load.
template <typename Fusion>
int enregistrerSurLeFichier(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                            const ColonneInt& etat, int nbClients, bool commeLeChargement,
                            Fusion&& fusion) {
    const GardeDonnees garde;
    if (!garde.resultat.pris()) {
        return signalerClients(remplacementRefusePar(garde.resultat));
    }
    RegistreLu lu;
    relireClients(lu);
    if (const ResultatRemplacement refus = refusDeRelecture(lu.relu, commeLeChargement);
        !refus.fait()) {
        return signalerClients(refus);
    }
    if (lu.relu.chargement.erreurOuverture == ENOENT) {
        return signalerClients(ecrireClients(lu, numClient, cagnotte, etat, nbClients));
    }
    return signalerClients(fusion(lu));
}

}  // namespace

int charger_clients(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat, int capacite) {
    return rapporterChargement(lire_clients(numClient, cagnotte, etat, capacite));
}

Chargement lire_clients(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat,
                        int capacite) {
    LigneClient ligne;
    return chargerEnregistrements(
        FICHIER_CLIENTS, capacite, [&](Flux& flux) { return ligne.lire(flux); },
        [&](int rangee) { ligne.ranger(rangee, numClient, cagnotte, etat); });
}

int sauvegarde_clients(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                       const ColonneInt& etat, int nbClients) {
    return enregistrerSurLeFichier(
        numClient, cagnotte, etat, nbClients, true, [&](const RegistreLu& lu) {
            return ecrireClients(lu, numClient, cagnotte, etat, nbClients);
        });
}

int sauvegarde_cagnotte_client(int numero_client, const ColonneInt& numClient,
                               const ColonneFloat& cagnotte, const ColonneInt& etat,
                               int nbClients) {
    return enregistrerSurLeFichier(
        numClient, cagnotte, etat, nbClients, false, [&](RegistreLu& lu) {
            const int lignes = lu.relu.chargement.lignes;
            const int session = trouver_index_client(numero_client, numClient, nbClients);
            const int fichier = trouver_index_client(numero_client, lu.numClient, lignes);
            if (session < 0) {
                return ResultatRemplacement{};  // this session has no kitty of its own to write
            }
            if (fichier < 0) {
                ecrireErreur(
                    "Le client %d n'est plus dans le registre : sa cagnotte n'est pas "
                    "enregistrée.\n",
                    numero_client);
                return ResultatRemplacement{};
            }
            lu.cagnotte[rang(fichier)] = cagnotte[rang(session)];
            return ecrireClients(lu, lu.numClient, lu.cagnotte, lu.etat, lignes);
        });
}

int sauvegardeRegistre(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                       const ColonneInt& etat, int nbClients, const ColonneInt& origine) {
    return enregistrerSurLeFichier(
        numClient, cagnotte, etat, nbClients, true, [&](const RegistreLu& lu) {
            // The manager's rows, in the manager's order and states; a row that comes from the
            // load takes the kitty that the file holds now in that same row, which a client
            // session may have saved. A row added in this session keeps its own.
            ColonneFloat cagnottes = cagnotte;
            for (int i = 0; i < nbClients && i < TAILLE_MAX; ++i) {
                const int o = origine[rang(i)];
                if (o >= 0 && o < lu.relu.chargement.lignes &&
                    lu.numClient[rang(o)] == numClient[rang(i)]) {
                    cagnottes[rang(i)] = lu.cagnotte[rang(o)];
                }
            }
            return ecrireClients(lu, numClient, cagnottes, etat, nbClients);
        });
}

void originesDuChargement(ColonneInt& origine, int nbClients) {
    for (std::size_t i = 0; i < lignesDe(nbClients); ++i) {
        origine[i] = static_cast<int>(i);
    }
}

void suivreOrigines(ColonneInt& origine, const ColonneInt& numAvant, int nbAvant,
                    const ColonneInt& numClient, int nbClients) {
    if (nbClients == nbAvant + 1 && nbClients <= TAILLE_MAX) {
        origine[rang(nbAvant)] = LIGNE_AJOUTEE;  // a new row goes at the end
        return;
    }
    if (nbClients != nbAvant - 1 || nbAvant > TAILLE_MAX) {
        return;
    }
    // The rows before the one removed are as they were, the later ones moved down one place:
    // the first place where the numbers differ (or the end) holds, before the removal, the
    // number of the row removed, whose first row it was.
    int difference = 0;
    while (difference < nbClients && numAvant[rang(difference)] == numClient[rang(difference)]) {
        ++difference;
    }
    int nb = nbAvant;
    supprimerLigne(trouver_index_client(numAvant[rang(difference)], numAvant, nbAvant), nb,
                   origine);
}

void rafraichir_etat_client(int numero_client, const ColonneInt& numClient, ColonneInt& etat,
                            int nbClients) {
    const GardeDonnees garde;
    if (!garde.resultat.pris()) {
        return;  // the state loaded stays; the save will say what it can do
    }
    RegistreLu lu;
    relireClients(lu);
    // A file that cannot be opened gives no row, and a read that fails only rows that the file
    // holds: the state stays unless the file has the client's row.
    const int session = trouver_index_client(numero_client, numClient, nbClients);
    const int fichier =
        trouver_index_client(numero_client, lu.numClient, lu.relu.chargement.lignes);
    if (session >= 0 && fichier >= 0) {
        etat[rang(session)] = lu.etat[rang(fichier)];
    }
}

int trouver_index_client(int valeur, const ColonneInt& colonne, int nb) {
    return trouverIndex(valeur, colonne, nb);
}
