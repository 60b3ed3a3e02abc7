// The shop's store on its server: advisory locks held by the session's connection, each load one
// REPEATABLE READ READ ONLY transaction, each save one transaction (SERIALIZABLE; a client's
// kitty REPEATABLE READ, see CAGNOTTE) run again on a serialisation failure, lock waits bounded,
// and a session's answer to a server that stops or refuses.
#include "app/core_logic/magasin/serveur/magasin_serveur.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/configuration_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/detenteurs.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "app/core_logic/magasin/serveur/sauvegarde_responsable.hpp"

namespace magasin_serveur {

namespace {

bool signalerPerdu();

/// The pause between two tries of the shared lock of the shop while boutique-init holds it.
constexpr std::chrono::milliseconds PAUSE_VERROU{10};

constexpr const char* LECTURE_SEULE = "REPEATABLE READ READ ONLY";
constexpr const char* SERIALISABLE = "SERIALIZABLE";
// A client's quit: one statement that looks up the first row of its number and writes that
// row's kitty. Under SERIALIZABLE the lookup scans the register, so that tills saving distinct
// clients at once abort one another; under REPEATABLE READ they never meet, and the save keeps
// the outcome of some order of the sessions all the same. Another till writes only the kitty of
// a row of another number, which the lookup does not read. The manager's save writes the
// kitty's row only when that row changes (its order, number, state, or its removal): both
// write it then, and the one that comes second is aborted (40001) and run again on the new rows,
// so that the till finds the row the register then has. When the manager's save leaves the row
// alone, the row it would write is that row as it found it, and the till's kitty stands: the
// outcome of the till's save before the manager's.
constexpr const char* CAGNOTTE = "REPEATABLE READ";

// The connection of this run, made by joindre (see magasin_serveur.hpp); closing it ends the
// session on the server.
ConnexionServeur lien;
std::string chaineDuServeur;
std::string nomServeur;
// Who kept the shop's lock from the last opening that gave up.
std::string retenue;
// The session's locks went with a connection lost and made again: nothing is written then.
bool perdu = false;
bool perteDite = false;
// The server restarted since the session connected (see connexionPerdue).
bool redemarre = false;
// The identity of each row of the register as the last load read it: the manager's save
// follows its rows by them.
IdentitesChargees identitesChargees;

pg_conn* connexion() {
    return lien.get();
}

Resultat echec(int erreur) {
    return {Issue::Echec, erreur};
}

Resultat refuser(std::string ligne, int erreur = 0) {
    retenirRaison(std::move(ligne));
    return {Issue::Serveur, erreur};
}

// One statement of this module, its first value in `valeur` when it gives rows.
ReponseServeur demander(const char* requete, std::initializer_list<const char*> parametres,
                        std::string* valeur = nullptr) {
    const ResultatServeur resultat = executer(connexion(), requete, parametres);
    const ReponseServeur reponse = reponseDe(connexion(), resultat.get());
    if (reponse.fait && valeur != nullptr) {
        *valeur = pq().ntuples(resultat.get()) > 0 && pq().getisnull(resultat.get(), 0, 0) == 0
                      ? pq().getvalue(resultat.get(), 0, 0)
                      : "";
    }
    return reponse;
}

// Runs `corps` in one transaction of `isolation` under the sessions' policy (see
// REJEU_DES_SESSIONS).
template <typename Corps>
ReponseServeur enTransaction(const char* isolation, Corps&& corps) {
    bool ecrire = true;
    return ::enTransaction(connexion(), isolation, REJEU_DES_SESSIONS, ecrire, corps);
}

// Whether a statement failed because the connection itself is gone. libpq may give the first
// statement after the server's end a failure of its own while it still counts the connection as
// up: a failure that the server did not refuse with a code of its own (or one that says the
// connection or the server ended) is checked with one statement more.
bool connexionCoupee(const ReponseServeur& r) {
    if (r.fait) {
        return false;
    }
    if (r.connexionPerdue) {
        return true;
    }
    const bool finDeConnexion =
        r.code.empty() || r.code.rfind("08", 0) == 0 || r.code.rfind("57P", 0) == 0;
    if (!finDeConnexion) {
        return false;
    }
    const ResultatServeur sonde = executer(connexion(), "SELECT 1");
    return pq().status(connexion()) != CONNECTION_OK;
}

// A read that failed: the line that says so, for the door to say.
Resultat lectureRefusee(const ReponseServeur& r) {
    return refuser("Impossible de lire la boutique du serveur " + nomServeur + " : " + r.message);
}

// A connection that a save found lost: made again, it says that the server restarted and the
// session's locks went with it (the run writes nothing more); not made again, the server is
// unreachable, said in one line, and the save may be offered again.
Resultat connexionPerdue() {
    std::string message;
    const ConnexionServeur nouvelle = connecterServeur(chaineDuServeur, message);
    if (nouvelle == nullptr) {
        ecrireErreur("%s\n", message.c_str());
        return refuser(message, ENOTCONN);
    }
    // A process of the session that stopped answering, or a cut line, loses the connection too:
    // only a server that started again since this session's connection has restarted.
    const std::string avant = demarrageDuServeur(connexion());
    const std::string apres = demarrageDuServeur(nouvelle.get());
    redemarre = !avant.empty() && !apres.empty() && avant != apres;
    perdu = true;
    signalerPerdu();
    return echec(0);
}

// What a save that the server did not do gives, once said.
Resultat apresEcriture(const ReponseServeur& r) {
    if (r.fait) {
        return {};
    }
    if (r.sansReponse && r.peutEtreFait) {
        // Offered again, it could be done twice; what became of it is known only on the server.
        ecrireErreur("Le serveur %s ne répond pas : la sauvegarde a peut-être été enregistrée.\n",
                     nomServeur.c_str());
        return echec(0);
    }
    if (r.sansReponse) {
        const std::string ligne =
            "Le serveur " + nomServeur + " ne répond pas : rien n'a été enregistré.";
        ecrireErreur("%s\n", ligne.c_str());
        return refuser(ligne, ENOTCONN);
    }
    if (connexionCoupee(r)) {
        return connexionPerdue();
    }
    if (r.droitRefuse()) {
        ecrireErreur("Le serveur %s refuse cet enregistrement au rôle de ce poste : %s\n",
                     nomServeur.c_str(), r.message.c_str());
    } else {
        ecrireErreur("Le serveur %s n'a pas fait l'enregistrement : %s\n", nomServeur.c_str(),
                     r.message.c_str());
    }
    return echec(0);
}

void retenirIdentites(const InstantaneServeur& instantane) {
    identitesChargees = {instantane.identite, instantane.nbClients};
}

// One consistent read of both tables into the session's.
Resultat lire(Instantane& t) {
    InstantaneServeur instantane;
    const ReponseServeur r =
        enTransaction(LECTURE_SEULE, [&] { return lireTables(connexion(), instantane); });
    if (!r.fait) {
        return lectureRefusee(r);
    }
    t = instantane;
    retenirIdentites(instantane);
    return {};
}

}  // namespace

Resultat joindre() {
    if (lien != nullptr) {
        return {};
    }
    // libpq first: reading the string needs it.
    std::string message;
    if (!libpqPrete(message)) {
        return refuser(message);
    }
    const ConfigurationServeur configuration = lireConfigurationServeur(FICHIER_SERVEUR);
    if (configuration.refus != RefusServeur::Aucun) {
        return refuser(texteDuRefus(configuration, FICHIER_SERVEUR));
    }
    lien = ouvrirConnexion(configuration.chaine, nomServeur, message);
    if (lien == nullptr) {
        return refuser(message);
    }
    chaineDuServeur = configuration.chaine;
    return {};
}

bool joint() {
    return lien != nullptr;
}

pg_conn* connexionJointe() {
    return connexion();
}

const std::string& nom() {
    return nomServeur;
}

Resultat ouvrir() {
    // A statement of this session that meets a lock held by another waits no longer than the
    // files' sessions wait for theirs: a transaction left open elsewhere fails the save, said,
    // rather than keep the session waiting for ever.
    const std::string attente = std::to_string(ATTENTE_VERROU_MAX.count()) + "ms";
    if (const ReponseServeur r =
            demander("SELECT set_config('lock_timeout', $1, false)", {attente.c_str()});
        !r.fait) {
        return lectureRefusee(r);
    }
    // Shared by every session for its whole run; boutique-init takes it alone while it moves
    // the shop, which a session waits for as long as the files' sessions wait for their lock.
    const auto limite = std::chrono::steady_clock::now() + ATTENTE_VERROU_MAX;
    for (;;) {
        bool pris = false;
        if (const ReponseServeur r =
                essayerVerrouConsultatif(connexion(), CLE_BOUTIQUE, OBJET_BOUTIQUE, true, pris);
            !r.fait) {
            return lectureRefusee(r);
        }
        if (pris) {
            break;
        }
        if (std::chrono::steady_clock::now() >= limite) {
            // Named when the server shows who: left unnamed when it cannot say.
            Detenteurs detenteurs;
            lireDetenteurs(connexion(), CLE_BOUTIQUE, OBJET_BOUTIQUE, false, detenteurs);
            retenue = texteDesDetenteurs(detenteurs);
            return {Issue::AReessayer, 0};
        }
        std::this_thread::sleep_for(PAUSE_VERROU);
    }
    // Read once the lock is held: a boutique-init that held it meanwhile may have moved the shop
    // back to the files, and no other moves it while this session holds it.
    EtatBoutique etat = EtatBoutique::Absente;
    int version = 0;
    if (const ReponseServeur r = lireEtatBoutique(connexion(), etat, version); !r.fait) {
        return lectureRefusee(r);
    }
    switch (etat) {
        case EtatBoutique::Absente:
            return refuser("Le serveur " + nomServeur +
                               " ne tient aucune boutique : lancez boutique-init pour l'y "
                               "préparer.",
                           ENOENT);
        case EtatBoutique::Ancienne:
            return refuser(schemaPlusAncien(nomServeur, version) +
                           " : lancez boutique-init pour la mettre à jour.");
        case EtatBoutique::Recente:
            return refuser(schemaPlusRecent(nomServeur, version));
        case EtatBoutique::Demenagee:
            return refuser("La boutique du serveur " + nomServeur +
                           " a été ramenée dans des fichiers (boutique-init --fichiers) : "
                           "retirez donnee/serveur.conf de ce poste.");
        case EtatBoutique::Courante:
            break;
    }
    return {};
}

namespace {

Resultat prendreSessionResponsable() {
    bool pris = false;
    if (const ReponseServeur r =
            essayerVerrouConsultatif(connexion(), CLE_BOUTIQUE, OBJET_RESPONSABLE, false, pris);
        !r.fait) {
        return lectureRefusee(r);
    }
    return pris ? Resultat{} : Resultat{Issue::Occupe, 0};
}

Resultat ouvrirInterfaceResponsable() {
    bool responsable = false;
    if (const ReponseServeur r = lireDroitResponsable(connexion(), responsable); !r.fait) {
        return lectureRefusee(r);
    }
    if (!responsable) {
        return refuser("Ce poste se connecte au serveur " + nomServeur +
                       " avec un rôle de caisse : l'interface responsable n'y est pas ouverte.");
    }
    return {};
}

Resultat prendreClient(int numero, Instantane& t) {
    const auto relire = [&] {
        exiger(lire(t));
        return trouver_index_client(numero, t.numClient, t.nbClients) >= 0;
    };
    if (!relire()) {
        return echec(ENOENT);
    }
    bool pris = false;
    if (const ReponseServeur r =
            essayerVerrouConsultatif(connexion(), CLE_CLIENT, numero, false, pris);
        !r.fait) {
        exiger(lectureRefusee(r));
    }
    if (!pris) {
        return {Issue::Occupe, 0};
    }
    // Another session of this client may have saved its kitty between the lookup and the lock;
    // a client removed meanwhile is given back.
    if (!relire()) {
        rendreVerrouConsultatif(connexion(), CLE_CLIENT, numero);
        return echec(ENOENT);
    }
    return {};
}

bool clientServiAilleurs(int numero) {
    // Asked of pg_locks rather than by taking the lock: a till that takes it at this moment is
    // never refused because the manager asked.
    const std::string cle = std::to_string(CLE_CLIENT);
    const std::string objet = std::to_string(numero);
    std::string valeur;
    const ReponseServeur r = demander(
        "SELECT EXISTS (SELECT 1 FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
        "WHERE l.locktype = 'advisory' AND l.granted AND d.datname = current_database() "
        "AND l.classid::bigint = $1::bigint AND l.objid::bigint = $2::bigint "
        "AND l.objsubid = 2 AND l.pid <> pg_backend_pid())",
        {cle.c_str(), objet.c_str()}, &valeur);
    return r.fait && valeur == "t";
}

void rafraichirEtatClient(int numero_client, const ColonneInt& numClient, ColonneInt& etat,
                          int nbClients) {
    const int session = trouver_index_client(numero_client, numClient, nbClients);
    if (session < 0) {
        return;
    }
    // The state loaded stays when the server cannot say, or has no row for the client.
    bool trouve = false;
    const ReponseServeur r =
        lireEtatCarte(connexion(), numero_client, etat[static_cast<std::size_t>(session)], trouve);
    if (r.sansReponse) {
        ecrireErreur(
            "Le serveur %s ne répond pas : l'état de la carte est celui du début de la session.\n",
            nomServeur.c_str());
    } else if (!r.fait) {
        ecrireErreur(
            "L'état de la carte du client %d n'a pas pu être relu : celui du début de la session "
            "est gardé.\n",
            numero_client);
    }
}

Resultat sauverCagnotteClient(int numero_client, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, const ColonneInt&, int nbClients) {
    if (perdu) {
        signalerPerdu();
        return echec(0);
    }
    const int session = trouver_index_client(numero_client, numClient, nbClients);
    if (session < 0) {
        return {};  // this session has no kitty of its own to write
    }
    bool trouve = false;
    const float ecrite = reelCommeEcrit(cagnotte[static_cast<std::size_t>(session)]);
    const ReponseServeur r = enTransaction(
        CAGNOTTE, [&] { return ecrireCagnotte(connexion(), numero_client, ecrite, trouve); });
    if (r.fait && !trouve) {
        ecrireErreur(
            "Le client %d n'est plus dans le registre : sa cagnotte n'est pas enregistrée.\n",
            numero_client);
    }
    return apresEcriture(r);
}

Resultat sauverResponsable(const Instantane& t, const ColonneInt& origine) {
    if (perdu) {
        signalerPerdu();
        return echec(0);
    }
    const ReponseServeur r = enTransaction(SERIALISABLE, [&] {
        return ecrireSauvegardeResponsable(connexion(), t, origine, identitesChargees);
    });
    return apresEcriture(r);
}

int verifierMotDePasse(char* saisi, std::size_t longueur) {
    std::string chiffre;
    int decalage = 0;
    bool present = false;
    const ReponseServeur r = lireMotDePasse(connexion(), chiffre, decalage, present);
    couvrirEchanges(connexion());
    if (!r.fait) {
        ecrireErreur("Impossible de lire la boutique du serveur %s : %s\n", nomServeur.c_str(),
                     r.message.c_str());
        return MDP_ILLISIBLE;
    }
    if (!present) {
        return MDP_ILLISIBLE;
    }
    const int compare = chiffre.empty() ? MDP_INCORRECT
                                        : comparerMotDePasse(saisi, longueur, chiffre.data(),
                                                             chiffre.size(), decalage);
    explicit_bzero(chiffre.data(), chiffre.size());
    return compare == 0 ? MDP_CORRECT : MDP_INCORRECT;
}

Resultat changerMotDePasse(char* premier, std::size_t longueurPremier, char* second,
                           std::size_t longueurSecond, int decalage) {
    if (verifierNouveauMotDePasse(premier, longueurPremier, second, longueurSecond) != 0) {
        return echec(0);
    }
    if (perdu) {
        signalerPerdu();
        return echec(0);
    }
    std::string chiffre(premier, longueurPremier);
    chiffrementCesar(chiffre.data(), decalage);
    const ReponseServeur r = enTransaction(
        SERIALISABLE, [&] { return ecrireMotDePasse(connexion(), chiffre, decalage); });
    explicit_bzero(chiffre.data(), chiffre.size());
    couvrirEchanges(connexion());
    const Resultat ecrit = apresEcriture(r);
    // Not offered again: the manager may change it again from the menu.
    return ecrit.fait() ? ecrit : echec(0);
}

bool signalerPerdu() {
    if (!perdu) {
        return false;
    }
    if (!perteDite) {
        perteDite = true;
        ecrireErreur(
            "La connexion au serveur %s a été perdue pendant la session%s : les modifications de "
            "cette session ne sont pas enregistrées.\n",
            nomServeur.c_str(), redemarre ? " (le serveur a redémarré)" : "");
    }
    return true;
}

// On a server, one transaction: both tables are saved, or neither.
SauvegardeResponsable sauverSessionResponsable(const Instantane& t, const ColonneInt& origine) {
    SauvegardeResponsable sauvegarde;
    sauvegarde.resultat = sauverResponsable(t, origine);
    sauvegarde.articles = sauvegarde.clients = sauvegarde.resultat.fait();
    return sauvegarde;
}

// A step's waits are the server's own bounded lock waits: nothing to share.
void commencerEtape() {}
void finirEtape() {}

// The files' locks too, first, as the files' store gives them back: boutique-init may hold the
// lock file while it prepares a server.
void fermer() {
    deverrouillerDonnees();
    lien.reset();
}

std::string quiRetient() {
    return retenue;
}

constexpr OperationsDuMagasin OPERATIONS{
    SorteDeMagasin::Serveur,
    prendreSessionResponsable,
    lire,
    lire,
    prendreClient,
    clientServiAilleurs,
    commencerEtape,
    finirEtape,
    rafraichirEtatClient,
    sauverCagnotteClient,
    sauverSessionResponsable,
    ouvrirInterfaceResponsable,
    verifierMotDePasse,
    changerMotDePasse,
    signalerPerdu,
    quiRetient,
    fermer,
};

}  // namespace

const OperationsDuMagasin& operations() {
    return OPERATIONS;
}

}  // namespace magasin_serveur
