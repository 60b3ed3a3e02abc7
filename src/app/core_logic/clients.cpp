// The client register: loading, saving and searching the client table.
#include "app/core_logic/clients.hpp"

#include <cerrno>
#include <cstring>

#include "app/core_logic/fichier.hpp"
#include "app/core_logic/flux.hpp"
#include "app/core_logic/rapports.hpp"
#include "app/core_logic/sortie.hpp"

namespace {

// Converts one client record from `flux` into the three variables.
bool lireClient(Flux& flux, int& n, float& c, int& e) {
    return convertirEntier(flux, n) == Conversion::Reussie &&
           convertirReel(flux, c) == Conversion::Reussie &&
           convertirEntier(flux, e) == Conversion::Reussie;
}

// The client file's rows as they are at the moment of a save.
struct RegistreLu {
    ColonneInt numClient{};
    ColonneFloat cagnotte{};
    ColonneInt etat{};
    Chargement chargement;
};

// Reads the client file again, without a word: what another session saved since this one
// loaded is in it.
void relireClients(RegistreLu& lu) {
    int n = 0, e = 0;
    float c = 0;
    lu.chargement = chargerEnregistrements(
        FICHIER_CLIENTS, TAILLE_MAX, [&](Flux& flux) { return lireClient(flux, n, c, e); },
        [&](int ligne) {
            const auto i = static_cast<std::size_t>(ligne);
            lu.numClient[i] = n;
            lu.cagnotte[i] = c;
            lu.etat[i] = e;
        });
}

// The client file's text for the rows given, one line each.
Contenu contenuClients(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                       const ColonneInt& etat, int nbClients) {
    Contenu contenu;
    for (std::size_t i = 0; i < lignesDe(nbClients); ++i) {
        ajouterTexte(contenu, "%d %.2f %d\n", numClient[i], static_cast<double>(cagnotte[i]),
                     etat[i]);
    }
    return contenu;
}

// Replaces the client file by the rows given, the data lock being held; an outcome of
// remplacerFichier, which signalerClients reports.
int ecrireClients(const ColonneInt& numClient, const ColonneFloat& cagnotte, const ColonneInt& etat,
                  int nbClients) {
    return remplacerFichier(FICHIER_CLIENTS, contenuClients(numClient, cagnotte, etat, nbClients));
}

// The saver's report of an outcome of remplacerFichier: 0 when the file was replaced. A lock
// that could not be had is no open error: its reason alone is said.
int signalerClients(int resultat) {
    if (signalerRemplacement(FICHIER_CLIENTS, resultat) && resultat != REMPLACEMENT_VERROU) {
        ecrireErreur("fopen: %s\n", std::strerror(errno));
    }
    return resultat == REMPLACEMENT_FAIT ? 0 : -1;
}

// How many of the rows before `ligne` hold the same number as it: 0 for the first of them.
int rangDuNumero(int ligne, const ColonneInt& numClient) {
    int rangNumero = 0;
    for (int i = 0; i < ligne; ++i) {
        if (numClient[rang(i)] == numClient[rang(ligne)]) {
            ++rangNumero;
        }
    }
    return rangNumero;
}

// The row of the `rangNumero`-th row (from 0) holding `numero` among the first `nb`, or -1.
int ligneDuNumero(int numero, int rangNumero, const ColonneInt& numClient, int nb) {
    for (int i = 0; i < nb && i < TAILLE_MAX; ++i) {
        if (numClient[rang(i)] == numero && rangNumero-- == 0) {
            return i;
        }
    }
    return -1;
}

// A save of the client file that takes what other sessions saved: under the data lock, reads
// the file again and lets `fusion` make the rows to write from it (it returns an outcome of
// remplacerFichier, REMPLACEMENT_FAIT when there is nothing to write). When the file cannot be
// opened, the session's own table is written, as a run alone writes it; a file that cannot be
// read whole is not replaced.
template <typename Fusion>
int enregistrerSurLeFichier(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                            const ColonneInt& etat, int nbClients, Fusion&& fusion) {
    const GardeDonnees garde;
    if (garde.resultat != 0) {
        return signalerClients(echecDuVerrou(garde.resultat));
    }
    RegistreLu lu;
    relireClients(lu);
    if (lu.chargement.erreurOuverture != 0) {
        return signalerClients(ecrireClients(numClient, cagnotte, etat, nbClients));
    }
    if (lu.chargement.erreurLecture != 0) {
        errno = lu.chargement.erreurLecture;
        return signalerClients(REMPLACEMENT_LECTURE_INCOMPLETE);
    }
    return signalerClients(fusion(lu));
}

}  // namespace

int charger_clients(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat, int capacite) {
    return rapporterChargement(lire_clients(numClient, cagnotte, etat, capacite));
}

Chargement lire_clients(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat,
                        int capacite) {
    int n = 0, e = 0;
    float c = 0;
    return chargerEnregistrements(
        FICHIER_CLIENTS, capacite, [&](Flux& flux) { return lireClient(flux, n, c, e); },
        [&](int ligne) {
            const auto i = static_cast<std::size_t>(ligne);
            numClient[i] = n;
            cagnotte[i] = c;
            etat[i] = e;
        });
}

int sauvegarde_clients(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                       const ColonneInt& etat, int nbClients) {
    return signalerClients(
        remplacerSousVerrou(FICHIER_CLIENTS, contenuClients(numClient, cagnotte, etat, nbClients)));
}

int sauvegarde_cagnotte_client(int numero_client, const ColonneInt& numClient,
                               const ColonneFloat& cagnotte, const ColonneInt& etat,
                               int nbClients) {
    return enregistrerSurLeFichier(numClient, cagnotte, etat, nbClients, [&](RegistreLu& lu) {
        const int session = trouver_index_client(numero_client, numClient, nbClients);
        const int fichier = trouver_index_client(numero_client, lu.numClient, lu.chargement.lignes);
        if (session < 0) {
            return REMPLACEMENT_FAIT;  // this session has no kitty of its own to write
        }
        if (fichier < 0) {
            ecrireErreur(
                "Le client %d n'est plus dans le registre : sa cagnotte n'est pas "
                "enregistrée.\n",
                numero_client);
            return REMPLACEMENT_FAIT;
        }
        lu.cagnotte[rang(fichier)] = cagnotte[rang(session)];
        return ecrireClients(lu.numClient, lu.cagnotte, lu.etat, lu.chargement.lignes);
    });
}

int sauvegardeRegistre(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                       const ColonneInt& etat, int nbClients, const ColonneInt& numCharge,
                       const ColonneFloat& cagnotteChargee, int nbCharges) {
    return enregistrerSurLeFichier(numClient, cagnotte, etat, nbClients, [&](RegistreLu& lu) {
        // The manager's rows, in the manager's order and states; a row that the manager
        // loaded and never changed the kitty of takes the kitty that the file holds now for
        // that same row (the k-th of its number), which a client session may have saved.
        ColonneFloat cagnottes = cagnotte;
        for (int i = 0; i < nbClients && i < TAILLE_MAX; ++i) {
            const int numero = numClient[rang(i)];
            const int rangNumero = rangDuNumero(i, numClient);
            const int charge = ligneDuNumero(numero, rangNumero, numCharge, nbCharges);
            const int present =
                ligneDuNumero(numero, rangNumero, lu.numClient, lu.chargement.lignes);
            if (charge >= 0 && present >= 0 && cagnotteChargee[rang(charge)] == cagnotte[rang(i)]) {
                cagnottes[rang(i)] = lu.cagnotte[rang(present)];
            }
        }
        return ecrireClients(numClient, cagnottes, etat, nbClients);
    });
}

void rafraichir_etat_client(int numero_client, const ColonneInt& numClient, ColonneInt& etat,
                            int nbClients) {
    const GardeDonnees garde;
    if (garde.resultat != 0) {
        return;  // the state loaded stays; the save will say what it can do
    }
    RegistreLu lu;
    relireClients(lu);
    const int session = trouver_index_client(numero_client, numClient, nbClients);
    const int fichier = trouver_index_client(numero_client, lu.numClient, lu.chargement.lignes);
    if (session >= 0 && fichier >= 0) {
        etat[rang(session)] = lu.etat[rang(fichier)];
    }
}

int trouver_index_client(int valeur, const ColonneInt& colonne, int nb) {
    return trouverIndex(valeur, colonne, nb);
}
