// The shop's store behind its door: the data files of donnee/, their loaders and savers, the
// session locks and the password file.
#include "app/core_logic/magasin/magasin.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/rapports.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/serveur/configuration_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/detenteurs.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "app/core_logic/magasin/serveur/magasin_serveur.hpp"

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

// Done while the data files are still the shop of a run on the files; Serveur, with its line,
// once the shop has moved to its server since the run chose the files (defined with the refusals
// of the server, whose reason it gives).
Resultat resteSurLesFichiers();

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

// The shop's server, when donnee/serveur.conf names one, and why it cannot be used.
ConnexionServeur serveur;
std::string refusDuServeur;
std::string chaineDuServeur;

// Whether the sessions of this run keep the shop on its server (choisirMagasin opened it).
bool surServeur() {
    return magasin_serveur::actif();
}

Resultat refuserServeur(std::string raison, int erreur = 0) {
    refusDuServeur = std::move(raison);
    return {Issue::Serveur, erreur};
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

Resultat resteSurLesFichiers() {
    if (!passeeSurServeur()) {
        return {};
    }
    return refuserServeur(
        "La boutique est passée sur son serveur pendant que ce poste attendait : relancez "
        "boutique.");
}

}  // namespace

Resultat joindreServeur() {
    if (!serveurChoisi()) {
        return {};
    }
    if (serveur != nullptr) {
        return {};
    }
    std::string message;
    if (!chargerLibpq(message)) {
        return refuserServeur("Impossible de charger libpq, la bibliothèque du serveur : " +
                              message);
    }
    const ConfigurationServeur configuration = lireConfigurationServeur(FICHIER_SERVEUR);
    if (configuration.refus != RefusServeur::Aucun) {
        return refuserServeur(texteDuRefus(configuration, FICHIER_SERVEUR));
    }
    serveur = connecterServeur(configuration.chaine, message);
    if (serveur == nullptr) {
        return refuserServeur(message);
    }
    chaineDuServeur = configuration.chaine;
    return {};
}

Resultat choisirMagasin() {
    if (const Resultat joint = joindreServeur(); !joint.fait() || serveur == nullptr) {
        return joint;
    }
    return magasin_serveur::ouvrir(serveur, chaineDuServeur);
}

std::string quiRetientLeMagasin() {
    return magasin_serveur::retenuePar();
}

void signalerServeur(const char* prefixe) {
    // The server's store says why its own operations failed; the door, why it was not reached.
    const std::string& raison =
        magasin_serveur::raison().empty() ? refusDuServeur : magasin_serveur::raison();
    ecrireErreur("%s%s\n", prefixe, raison.c_str());
}

std::string serveurDuMagasin() {
    return serveur != nullptr ? nomDuServeur(serveur.get()) : std::string();
}

Resultat ouvrirMagasin() {
    return deVerrou(preparerVerrous(), Issue::Echec);
}

void fermerMagasin() {
    deverrouillerDonnees();
    magasin_serveur::fermer();
    serveur.reset();
}

bool signalerMagasinPerdu() {
    if (surServeur()) {
        return magasin_serveur::signalerPerdu();
    }
    if (!verrouPerdu()) {
        return false;
    }
    signalerVerrouPerdu();
    return true;
}

void signalerInterdit(const char* prefixe, int erreur) {
    signalerVerrouInaccessible(prefixe, erreur);
}

Resultat prendreSessionResponsable() {
    if (surServeur()) {
        return magasin_serveur::prendreSessionResponsable();
    }
    const Resultat ouvert = ouvrirMagasin();
    if (!ouvert.fait()) {
        return ouvert;
    }
    return deVerrou(verrouillerResponsable(), Issue::Occupe);
}

Resultat chargerMagasin(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                        ColonneFloat& prix, int& nbArticles, ColonneInt& numClient,
                        ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients) {
    if (surServeur()) {
        return magasin_serveur::charger(ref, poids, volume, prix, nbArticles, numClient, cagnotte,
                                        etat, nbClients);
    }
    const Resultat ouvert = ouvrirMagasin();
    if (!ouvert.fait()) {
        return ouvert;
    }
    return sousVerrou([&] {
        nbArticles = chargementArticles(ref, poids, volume, prix, TAILLE_MAX);
        nbClients = charger_clients(numClient, cagnotte, etat, TAILLE_MAX);
    });
}

Resultat relireMagasin(ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                       ColonneFloat& prix, int& nbArticles, ColonneInt& numClient,
                       ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients) {
    if (surServeur()) {
        // One consistent read of the server: always whole, nothing to note for the savers.
        return magasin_serveur::charger(ref, poids, volume, prix, nbArticles, numClient, cagnotte,
                                        etat, nbClients);
    }
    return sousVerrou([&] {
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

Resultat prendreClient(int numero, ColonneInt& ref, ColonneFloat& poids, ColonneFloat& volume,
                       ColonneFloat& prix, int& nbArticles, ColonneInt& numClient,
                       ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients) {
    if (surServeur()) {
        return magasin_serveur::prendreClient(numero, ref, poids, volume, prix, nbArticles,
                                              numClient, cagnotte, etat, nbClients);
    }
    const auto relire = [&] {
        exiger(relireMagasin(ref, poids, volume, prix, nbArticles, numClient, cagnotte, etat,
                             nbClients));
        return trouver_index_client(numero, numClient, nbClients) >= 0;
    };
    if (!relire()) {
        return echec(ENOENT);
    }
    const Resultat pris = deVerrou(verrouillerClient(numero), Issue::Occupe);
    if (pris.issue == Issue::Occupe) {
        return pris;
    }
    exiger(pris);
    // Another session of this client may have saved its kitty between the lookup and the lock;
    // a client removed meanwhile is given back.
    if (!relire()) {
        deverrouillerClient(numero);
        return echec(ENOENT);
    }
    return {};
}

bool clientServiSurUnAutrePoste(int numero) {
    if (surServeur()) {
        return magasin_serveur::clientServiAilleurs(numero);
    }
    return clientServiAilleurs(numero);
}

EtapeDuMagasin::EtapeDuMagasin() {
    etape.emplace();
}

EtapeDuMagasin::~EtapeDuMagasin() {
    etape.reset();
}

void rafraichirEtatClient(int numero_client, const ColonneInt& numClient, ColonneInt& etat,
                          int nbClients) {
    if (surServeur()) {
        magasin_serveur::rafraichirEtatClient(numero_client, numClient, etat, nbClients);
        return;
    }
    rafraichir_etat_client(numero_client, numClient, etat, nbClients);
}

Resultat sauverCagnotteClient(int numero_client, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, const ColonneInt& etat, int nbClients) {
    if (surServeur()) {
        return magasin_serveur::sauverCagnotteClient(numero_client, numClient, cagnotte, nbClients);
    }
    return deSauvegarde(
        sauvegarde_cagnotte_client(numero_client, numClient, cagnotte, etat, nbClients));
}

Resultat sauverArticles(const ColonneInt& ref, const ColonneFloat& poids,
                        const ColonneFloat& volume, const ColonneFloat& prix, int nbArticles) {
    return deSauvegarde(sauvegardArticles(ref, poids, volume, prix, nbArticles));
}

Resultat sauverRegistre(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                        const ColonneInt& etat, int nbClients, const ColonneInt& origine) {
    return deSauvegarde(sauvegardeRegistre(numClient, cagnotte, etat, nbClients, origine));
}

int verifierMotDePasse(char* saisi, std::size_t longueur) {
    if (surServeur()) {
        return magasin_serveur::verifierMotDePasse(saisi, longueur);
    }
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
    if (surServeur()) {
        return magasin_serveur::changerMotDePasse(premier, longueurPremier, second, longueurSecond,
                                                  decalage);
    }
    return deSauvegarde(verifModifMDP(premier, longueurPremier, second, longueurSecond, decalage));
}

// The sessions' section: the manager's quit as one step, the till's role, a save offered again.

SauvegardeResponsable sauverSessionResponsable(const ColonneInt& ref, const ColonneFloat& poids,
                                               const ColonneFloat& volume, const ColonneFloat& prix,
                                               int nbArticles, const ColonneInt& numClient,
                                               const ColonneFloat& cagnotte, const ColonneInt& etat,
                                               int nbClients, const ColonneInt& origine) {
    SauvegardeResponsable sauvegarde;
    if (surServeur()) {
        // One transaction: both tables are saved, or neither.
        sauvegarde.resultat = magasin_serveur::sauverResponsable(
            ref, poids, volume, prix, nbArticles, numClient, cagnotte, etat, nbClients, origine);
        sauvegarde.articles = sauvegarde.clients = sauvegarde.resultat.fait();
        return sauvegarde;
    }
    // Both saves are tried, whatever the first one did.
    const Resultat articles = sauverArticles(ref, poids, volume, prix, nbArticles);
    const Resultat clients = sauverRegistre(numClient, cagnotte, etat, nbClients, origine);
    sauvegarde.articles = articles.fait();
    sauvegarde.clients = clients.fait();
    sauvegarde.resultat = !articles.fait() ? articles : clients;
    return sauvegarde;
}

bool sauvegardeAReproposer(const Resultat& resultat) {
    return resultat.issue == Issue::Serveur && resultat.erreur == ENOTCONN;
}

Resultat ouvrirInterfaceResponsable() {
    return surServeur() ? magasin_serveur::ouvrirInterfaceResponsable() : Resultat{};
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

// ---- boutique-init on the shop's server ----

namespace {

Resultat refusDuServeurSur(const char* quoi, const ReponseServeur& r) {
    return refuserServeur("Le serveur " + serveurDuMagasin() + " a refusé " + quoi + " : " +
                          r.message);
}

// Whether the run's login has the rights of the owner of the shop's tables, which `action`
// (what it would do) needs; `refus` is then empty, and otherwise the line that names the owner.
ReponseServeur droitsDuProprietaire(const char* action, std::string& refus) {
    refus.clear();
    std::string proprietaire, role;
    bool aSesDroits = false;
    const ReponseServeur r = lireProprietaire(serveur.get(), proprietaire, role, aSesDroits);
    if (r.fait && !aSesDroits) {
        refus = "les tables de la boutique du serveur " + serveurDuMagasin() +
                " appartiennent au rôle " + proprietaire + " : seul ce rôle peut " + action +
                " (ce poste s'y connecte avec le rôle " + role + ").";
    }
    return r;
}

// Runs `etapes` as enUneTransaction does while this run holds the shop alone, waited for as long
// as a session waits for it; Serveur with the line that says so, nothing done, when a session
// still holds it then, and with the server's refusal of `quoi`.
template <typename Etapes>
Resultat seulSurLaBoutique(const char* quoi, bool& ecrire, Etapes&& etapes) {
    bool prise = false;
    ReponseServeur r = prendreBoutiqueSeule(serveur.get(), ATTENTE_VERROU_MAX, prise);
    if (r.fait && !prise) {
        return refuserServeur(boutiqueOccupee(serveur.get(), serveurDuMagasin()));
    }
    if (r.fait) {
        r = enUneTransaction(serveur.get(), ecrire, etapes);
        if (!r.connexionPerdue) {
            rendreBoutique(serveur.get());
        }
    }
    return r.fait ? Resultat{} : refusDuServeurSur(quoi, r);
}

}  // namespace

Resultat boutiqueDuServeur(EtatBoutique& etat, int& version) {
    ReponseServeur r = commencer(serveur.get(), "REPEATABLE READ READ ONLY");
    if (r.fait) {
        r = lireEtatBoutique(serveur.get(), etat, version);
    }
    if (!r.connexionPerdue) {
        annuler(serveur.get());
    }
    return r.fait ? Resultat{} : refusDuServeurSur("la lecture de sa boutique", r);
}

Resultat verifierProprietaire() {
    std::string refus;
    const ReponseServeur r = droitsDuProprietaire("en préparer une nouvelle à sa place", refus);
    if (!r.fait) {
        return refusDuServeurSur("la lecture de sa boutique", r);
    }
    return refus.empty() ? Resultat{} : refuserServeur(refus);
}

Resultat preparerBoutiqueServeur(const char* mdp, int decalage, std::string& sqlRoles) {
    char chiffre[MDP_TAMPON] = {};
    const Effaceur effaceChiffre(chiffre);
    std::strncpy(chiffre, mdp, MDP_LONGUEUR_MAX);
    chiffrementCesar(chiffre, decalage);
    bool ecrire = true;
    bool existe = false;
    const Resultat r = seulSurLaBoutique("la préparation de la boutique", ecrire, [&] {
        // Another boutique-init may have prepared it since the dialogue began.
        EtatBoutique etat = EtatBoutique::Absente;
        int version = 0;
        ReponseServeur etape = lireEtatBoutique(serveur.get(), etat, version);
        existe = etape.fait && etat != EtatBoutique::Absente && etat != EtatBoutique::Demenagee;
        if (!etape.fait || existe) {
            ecrire = false;
            return etape;
        }
        etape = preparerSchema(serveur.get(), 0, sqlRoles);
        return etape.fait ? ecrireMotDePasse(serveur.get(), chiffre, decalage) : etape;
    });
    if (!r.fait()) {
        return r;
    }
    return existe ? Resultat{Issue::Occupe, EEXIST} : Resultat{};
}

Resultat migrerBoutiqueServeur(int depuis, std::string& sqlRoles) {
    bool ecrire = true;
    bool changee = false;
    std::string refus;
    const Resultat r = seulSurLaBoutique("la mise à jour de la boutique", ecrire, [&] {
        EtatBoutique etat = EtatBoutique::Absente;
        int version = 0;
        ReponseServeur etape = lireEtatBoutique(serveur.get(), etat, version);
        changee = etape.fait && (etat != EtatBoutique::Ancienne || version != depuis);
        if (etape.fait && !changee) {
            etape = droitsDuProprietaire("la mettre à jour", refus);
        }
        if (!etape.fait || changee || !refus.empty()) {
            ecrire = false;
            return etape;
        }
        return preparerSchema(serveur.get(), depuis, sqlRoles);
    });
    if (!r.fait()) {
        return r;
    }
    if (!refus.empty()) {
        return refuserServeur(refus);
    }
    return changee ? Resultat{Issue::Occupe, 0} : Resultat{};
}
