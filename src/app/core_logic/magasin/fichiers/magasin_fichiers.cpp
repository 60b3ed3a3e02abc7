// The shop's store on the data files of donnee/: each load one snapshot under the data lock,
// the client's and the manager's sessions as locks of the lock file, the saves through the
// system's own savers, and a shop that has moved to its server since the run began.
#include "app/core_logic/magasin/fichiers/magasin_fichiers.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <initializer_list>
#include <optional>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/etat_fichiers.hpp"
#include "app/core_logic/magasin/fichiers/rapports.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/preparation.hpp"

namespace {

constexpr PlacesDuMagasin PLACES{DOSSIER_DONNEES, {FICHIER_ARTICLES, FICHIER_CLIENTS}, FICHIER_MDP};

Resultat echec(int erreur) {
    return {Issue::Echec, erreur};
}

// A lock's outcome as the store's callers tell it apart. `occupe` is what another session's hold
// means for this lock. A lost lock file is done unless `perduEchoue`: the run goes on, and its
// saves refuse.
Resultat deVerrou(const ResultatVerrou& verrou, Issue occupe, bool perduEchoue = false) {
    switch (verrou.issue) {
        case IssueVerrou::Pris:
            return {};
        case IssueVerrou::Occupe:
            return {occupe, verrou.erreur};
        case IssueVerrou::Inaccessible:
            return {Issue::Interdit, verrou.erreur};
        case IssueVerrou::Perdu:
            if (!perduEchoue) {
                return {};
            }
            return echec(verrou.erreur);
        case IssueVerrou::Impossible:
            break;
    }
    return echec(verrou.erreur);
}

// A saver's 0 or -1: it has said why it failed.
Resultat deSauvegarde(int code) {
    return code == 0 ? Resultat{} : echec(0);
}

// A move to the server writes donnee/serveur.conf before it renames the data files away
// (demenagement.cpp): with serveur.conf there and every data file gone, the shop is on its
// server; with the files there, it is still theirs. A file that cannot be told gone counts as
// there.
bool passeeSurServeur() {
    if (!serveurChoisi()) {
        return false;
    }
    for (const char* chemin : {FICHIER_ARTICLES, FICHIER_CLIENTS, FICHIER_MDP}) {
        struct stat etat {};
        if (::lstat(chemin, &etat) == 0 || errno != ENOENT) {
            return false;
        }
    }
    return true;
}

// Done while the data files are still the shop of a run on the files; Serveur, with its line,
// once the shop has moved to its server since the run chose the files.
Resultat resteSurLesFichiers() {
    if (!passeeSurServeur()) {
        return {};
    }
    retenirRaison(
        "La boutique est passée sur son serveur pendant que ce poste attendait : relancez "
        "boutique.");
    return {Issue::Serveur, 0};
}

// Runs `charger` under one hold of the data lock, so that the tables it reads are one snapshot,
// unless the shop has left the files meanwhile: a move holds the lock from its serveur.conf to
// the renames of the data files, so that the hold sees it not begun or done.
template <typename Charger>
Resultat sousVerrou(Charger&& charger) {
    const GardeDonnees garde;
    Resultat pris = deVerrou(garde.resultat, Issue::AReessayer);
    if (pris.fait()) {
        pris = resteSurLesFichiers();
    }
    if (pris.fait()) {
        charger();
    }
    return pris;
}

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

std::optional<AttenteCommune> etape;

Resultat prendreSessionResponsable() {
    const Resultat ouvert = ouvrirMagasin();
    if (!ouvert.fait()) {
        return ouvert;
    }
    return deVerrou(verrouillerResponsable(), Issue::Occupe);
}

Resultat charger(Instantane& t) {
    const Resultat ouvert = ouvrirMagasin();
    if (!ouvert.fait()) {
        return ouvert;
    }
    return sousVerrou([&] {
        t.nbArticles = chargementArticles(t.ref, t.poids, t.volume, t.prix, TAILLE_MAX);
        t.nbClients = charger_clients(t.numClient, t.cagnotte, t.etat, TAILLE_MAX);
    });
}

Resultat relire(Instantane& t) {
    return sousVerrou([&] {
        // Read beside the session's tables, which take them only once they are known whole.
        ColonneInt r{};
        ColonneFloat p{}, v{}, x{};
        const Chargement articles = lireArticles(r, p, v, x, TAILLE_MAX);
        if (luEnEntier(articles)) {
            t.ref = r;
            t.poids = p;
            t.volume = v;
            t.prix = x;
            t.nbArticles = articles.lignes;
        }
        ColonneInt n{}, e{};
        ColonneFloat c{};
        const Chargement clients = lire_clients(n, c, e, TAILLE_MAX);
        if (luEnEntier(clients)) {
            t.numClient = n;
            t.cagnotte = c;
            t.etat = e;
            t.nbClients = clients.lignes;
        }
    });
}

Resultat prendreClient(int numero, Instantane& t) {
    const auto relireEtChercher = [&] {
        exiger(relire(t));
        return trouver_index_client(numero, t.numClient, t.nbClients) >= 0;
    };
    if (!relireEtChercher()) {
        return echec(ENOENT);
    }
    const Resultat pris = deVerrou(verrouillerClient(numero), Issue::Occupe);
    if (pris.issue == Issue::Occupe) {
        return pris;
    }
    exiger(pris);
    // Another session of this client may have saved its kitty between the lookup and the lock;
    // a client removed meanwhile is given back.
    if (!relireEtChercher()) {
        deverrouillerClient(numero);
        return echec(ENOENT);
    }
    return {};
}

void commencerEtape() {
    etape.emplace();
}

void finirEtape() {
    etape.reset();
}

Resultat sauverCagnotteClient(int numero_client, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, const ColonneInt& etat, int nbClients) {
    return deSauvegarde(
        sauvegarde_cagnotte_client(numero_client, numClient, cagnotte, etat, nbClients));
}

SauvegardeResponsable sauverSessionResponsable(const Instantane& t, const ColonneInt& origine) {
    // Both saves are tried, whatever the first one did.
    const Resultat articles =
        deSauvegarde(sauvegardArticles(t.ref, t.poids, t.volume, t.prix, t.nbArticles));
    const Resultat clients =
        deSauvegarde(sauvegardeRegistre(t.numClient, t.cagnotte, t.etat, t.nbClients, origine));
    SauvegardeResponsable sauvegarde;
    sauvegarde.articles = articles.fait();
    sauvegarde.clients = clients.fait();
    sauvegarde.resultat = !articles.fait() ? articles : clients;
    return sauvegarde;
}

Resultat ouvrirInterfaceResponsable() {
    return {};
}

int verifierMotDePasse(char* saisi, std::size_t longueur) {
    const int verifie = decodageMDP(saisi, longueur);
    if (verifie == MDP_ILLISIBLE) {
        // The password file may have left with the others while the prompt waited: no lock
        // keeps a move out of the password check.
        exiger(resteSurLesFichiers());
    }
    return verifie;
}

Resultat changerMotDePasse(char* premier, std::size_t longueurPremier, char* second,
                           std::size_t longueurSecond, int decalage) {
    return deSauvegarde(verifModifMDP(premier, longueurPremier, second, longueurSecond, decalage));
}

// The files' saves write the session's kitty as it is: nothing to note.
void noterDeduction(int, float) {}

// The files' saves are never kept aside: they land, or the session says why.
int sauvegardeGardee() {
    return -1;
}
bool gardeesEnvoyees() {
    return true;
}

// A file is never closed under a session's feet: nothing to watch.
void veiller() {}

bool signalerPerdu() {
    if (!verrouPerdu()) {
        return false;
    }
    signalerVerrouPerdu();
    return true;
}

void fermer() {
    deverrouillerDonnees();
}

// The files' lock names no holder.
std::string quiRetient() {
    return {};
}

constexpr OperationsDuMagasin OPERATIONS{
    SorteDeMagasin::Fichiers,
    prendreSessionResponsable,
    charger,
    relire,
    prendreClient,
    clientServiAilleurs,
    commencerEtape,
    finirEtape,
    rafraichir_etat_client,
    noterDeduction,
    sauverCagnotteClient,
    sauverSessionResponsable,
    ouvrirInterfaceResponsable,
    verifierMotDePasse,
    changerMotDePasse,
    signalerPerdu,
    veiller,
    quiRetient,
    fermer,
    sauvegardeGardee,
    gardeesEnvoyees,
    magasin_fichiers::rapporter,
};

}  // namespace

namespace magasin_fichiers {

const OperationsDuMagasin& operations() {
    return OPERATIONS;
}

}  // namespace magasin_fichiers

// ---- boutique-init's preparation of a new shop's files (preparation.hpp) ----

Resultat ouvrirMagasin() {
    return deVerrou(preparerVerrous(), Issue::Echec);
}

void signalerInterdit(const char* prefixe, int erreur) {
    signalerVerrouInaccessible(prefixe, erreur);
}

const PlacesDuMagasin& placesDuMagasin() {
    return PLACES;
}

Resultat creerDossierDuMagasin() {
    if (::mkdir(DOSSIER_DONNEES, 0777) != 0) {
        return echec(errno);
    }
    return {};
}

Resultat reserverMagasin() {
    return deVerrou(verrouillerDonnees(), Issue::AReessayer, true);
}

Resultat creerTableVide(const char* chemin) {
    Contenu vide;  // nothing in it: the file is created empty
    if (const ResultatRemplacement cree = remplacerFichier(chemin, vide); !cree.fait()) {
        return echec(cree.erreur);
    }
    return {};
}

void finirPreparation() {
    alignerVerrou();
}

Resultat creerPremierMotDePasse(char* mdp, int decalage) {
    switch (creerMotDePasse(mdp, decalage)) {
        case 0:
            return {};
        case -3:
            return echec(EEXIST);
        default:
            return echec(0);
    }
}
