// The shop's store behind its door: the store of this run, chosen once at its start (the files
// of donnee/, or the server that donnee/serveur.conf names), and each operation handed to it.
#include "app/core_logic/magasin/magasin.hpp"

#include <cerrno>

#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/magasin_fichiers.hpp"
#include "app/core_logic/magasin/operations.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/jonction_serveur.hpp"
#include "app/core_logic/magasin/serveur/magasin_serveur.hpp"
#include "app/core_logic/magasin/serveur/nom_application.hpp"

namespace {

// The store of this run: the files until choisirMagasin (or joindreServeur) reached a server.
const OperationsDuMagasin* magasin = &magasin_fichiers::operations();

}  // namespace

// The table pointer moves only after a join that succeeded: without a server configuration, or
// when the join fails, `magasin` keeps the table it had, the files' at the start of a run. A
// caller must therefore look at the result before it uses the store, since after a failure the
// door still leads to the files.
Resultat joindreServeur() {
    if (!serveurChoisi()) {
        return {};
    }
    const Resultat joint = magasin_serveur::joindre();
    if (joint.fait()) {
        magasin = &magasin_serveur::operations();
    }
    return joint;
}

void joindreEnAvance() {
    if (serveurChoisi()) {
        magasin_serveur::anticiperLaJonction();
    }
}

Resultat choisirMagasin(Ouverture ouverture) {
    // Two cases stop here: a failed join, whose result goes back as it is, and a run on the files,
    // where the join is done but no server is joined. Only a run that reached its server goes on
    // to open the shop there.
    if (const Resultat joint = joindreServeur(); !joint.fait() || !magasin_serveur::joint()) {
        return joint;
    }
    return magasin_serveur::ouvrir(ouverture);
}

SorteDeMagasin sorteDuMagasin() {
    return magasin->sorte;
}

// Goes round the table of operations, so it works the same while `magasin` still points at the
// files.
void nommerLePoste(const char* sorte) {
    nommerLesConnexions(sorte);
}

std::string quiRetientLeMagasin() {
    return magasin->quiRetient();
}

void signalerServeur(const char* prefixe) {
    ecrireErreur("%s%s\n", prefixe, raisonRetenue().c_str());
}

std::string serveurDuMagasin() {
    return magasin_serveur::joint() ? magasin_serveur::nom() : std::string();
}

// The store closes through its table first, while its connection is still there, and the join is
// let go after. That second call is made for the files too: joindreEnAvance may have started a
// connection although `magasin` never left the files' table.
void fermerMagasin() {
    magasin->fermer();
    magasin_serveur::laisserLaJonction();
}

bool magasinEnSuspens() {
    return magasin_serveur::jonctionEnCours();
}

bool direSauvegardeGardee() {
    const int client = magasin->sauvegardeGardee();
    // Any negative number means that no save is kept; 0 and above count as a client number.
    if (client < 0) {
        return false;
    }
    // The flag lasts as long as the process and silences only the message: a second call prints
    // nothing but still returns true, so the exit status does not depend on who asked first.
    static bool dite = false;
    if (!dite) {
        dite = true;
        ecrireErreur(
            "La sauvegarde du client %d est gardée sur ce poste : elle sera envoyée au serveur par "
            "sa prochaine session.\n",
            client);
    }
    return true;
}

bool sauvegardesEnvoyees() {
    return magasin->gardeesEnvoyees();
}

void veillerMagasin() {
    magasin->veiller();
}

bool signalerMagasinPerdu() {
    return magasin->signalerPerdu();
}

Resultat prendreSessionResponsable() {
    return magasin->prendreSessionResponsable();
}

Resultat chargerMagasin(Instantane& instantane) {
    return magasin->charger(instantane);
}

Resultat relireMagasin(Instantane& instantane) {
    return magasin->relire(instantane);
}

Resultat prendreClient(int numero, Instantane& instantane) {
    return magasin->prendreClient(numero, instantane);
}

bool clientServiSurUnAutrePoste(int numero) {
    return magasin->clientServiAilleurs(numero);
}

// The constructor and the destructor each read `magasin` when they run, so the store must not be
// chosen while a step lives: the end would otherwise reach another table than the beginning did.
EtapeDuMagasin::EtapeDuMagasin() {
    magasin->commencerEtape();
}

EtapeDuMagasin::~EtapeDuMagasin() {
    magasin->finirEtape();
}

void rafraichirEtatClient(int numero_client, const ColonneInt& numClient, ColonneInt& etat,
                          int nbClients) {
    magasin->rafraichirEtatClient(numero_client, numClient, etat, nbClients);
}

void noterDeduction(int numero_client, float montant) {
    magasin->noterDeduction(numero_client, montant);
}

Resultat sauverCagnotteClient(int numero_client, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, const ColonneInt& etat, int nbClients) {
    return magasin->sauverCagnotteClient(numero_client, numClient, cagnotte, etat, nbClients);
}

SauvegardeResponsable sauverSessionResponsable(const Instantane& instantane,
                                               const ColonneInt& origine) {
    return magasin->sauverSessionResponsable(instantane, origine);
}

// Both parts must match: a Serveur result with another errno gives false, and so does an Echec
// that carries ENOTCONN.
bool sauvegardeAReproposer(const Resultat& resultat) {
    return resultat.issue == Issue::Serveur && resultat.erreur == ENOTCONN;
}

Resultat ouvrirInterfaceResponsable() {
    return magasin->ouvrirInterfaceResponsable();
}

// The typed bytes go down in the caller's own buffer, and the door makes no copy of the password.
int verifierMotDePasse(char* saisi, std::size_t longueur) {
    return magasin->verifierMotDePasse(saisi, longueur);
}

Resultat changerMotDePasse(char* premier, std::size_t longueurPremier, char* second,
                           std::size_t longueurSecond, int decalage) {
    return magasin->changerMotDePasse(premier, longueurPremier, second, longueurSecond, decalage);
}

// `magasin` is left as it was, so sorteDuMagasin may still answer for the files after a report on
// the server.
RapportDEtat rapportDEtat() {
    // The store is chosen here without being reached: its report connects, if it must, on its
    // own, and takes no lock.
    const OperationsDuMagasin& dossier =
        serveurChoisi() ? magasin_serveur::operations() : magasin_fichiers::operations();
    return dossier.rapporter();
}
