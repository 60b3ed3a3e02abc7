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
#include "app/core_logic/magasin/serveur/etat_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "app/core_logic/magasin/serveur/sauvegarde_responsable.hpp"
#include "app/core_logic/magasin/serveur/session_serveur.hpp"

namespace magasin_serveur {

namespace {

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

// How many times a step makes its connection again before it says the server lost.
constexpr int REPRISES_MAX = 3;

// What the session keeps of its saves besides the session itself.
struct Sauvegardes {
    // The identity of each row of the register as the last load read it: the manager's save
    // follows its rows by them.
    IdentitesChargees identitesChargees;
    // The register's generation as the manager's last load read it.
    long long generation = 0;
    // The client's kitty as read once its lock was held, and what the checkout deducted.
    float cagnotteLue = 0;
    float deduction = 0;
    // The quit's save, kept across its tries: its token, and whether one was tried.
    std::string jetonDuDepart;
    bool departTente = false;
};

Sauvegardes& sauvegardes() {
    static Sauvegardes les;
    return les;
}

const std::string& nomServeur() {
    return session().nom;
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

// Whether a statement failed because the connection itself is gone. libpq may give the first
// statement after the server's end a failure of its own while it still counts the connection as
// up: a failure that the server did not refuse with a code of its own (or one that says the
// connection or the server ended) is checked with one statement more. A server that did not
// answer in time is not: its bound has passed already.
bool connexionCoupee(const ReponseServeur& r) {
    if (r.fait || r.sansReponse) {
        return false;
    }
    if (r.connexionPerdue || coupee()) {
        return true;
    }
    const bool finDeConnexion =
        r.code.empty() || r.code.rfind("08", 0) == 0 || r.code.rfind("57P", 0) == 0;
    if (!finDeConnexion) {
        return false;
    }
    const ResultatServeur sonde = executer(connexion(), "SELECT 1");
    return coupee();
}

// Runs `etape` (which gives a ReponseServeur) on the session's connection: made whole again
// first when it is gone (retablir), and `etape` run again when it finds it gone. How the last
// reconnection ended is in `reprise` (Faite when none was needed), with its line in `message`;
// `etape`'s outcome otherwise.
template <typename Etape>
ReponseServeur avecReprise(Reprise& reprise, std::string& message, Etape&& etape) {
    ReponseServeur r;
    reprise = Reprise::Faite;
    for (int essai = 0;; ++essai) {
        if (coupee()) {
            reprise = retablir(message);
            if (reprise != Reprise::Faite) {
                r = ReponseServeur{};
                r.fait = false;
                r.connexionPerdue = true;
                r.message = message;
                return r;
            }
        }
        r = etape();
        if (!connexionCoupee(r) || essai + 1 >= REPRISES_MAX) {
            return r;
        }
    }
}

// A read that failed: the line that says so, for the door to say.
Resultat lectureRefusee(const ReponseServeur& r) {
    return refuser("Impossible de lire la boutique du serveur " + nomServeur() + " : " + r.message);
}

// What a read gives when its reconnection did not end whole: the session's end said by the
// door (once), the line of the server out of reach, or the read's own failure.
Resultat apresLecture(Reprise reprise, const std::string& message, const ReponseServeur& r) {
    switch (reprise) {
        case Reprise::Finie:
            session().finDite = true;
            return refuser(session().fin);
        case Reprise::Injoignable:
            return refuser(message);
        case Reprise::Occupee:
        case Reprise::Incertaine:
        case Reprise::Faite:
            break;
    }
    if (!r.fait) {
        return lectureRefusee(r);
    }
    direReprise();
    return {};
}

// What a save gives when its reconnection did not end whole, once said: offered again while
// the server is out of reach or the client held elsewhere.
Resultat apresReprise(Reprise reprise, const std::string& message) {
    switch (reprise) {
        case Reprise::Injoignable:
            ecrireErreur("%s\n", message.c_str());
            return refuser(message, ENOTCONN);
        case Reprise::Occupee: {
            const std::string ligne = "Le client " + std::to_string(session().client) +
                                      " est servi sur un autre poste : rien n'a été enregistré.";
            ecrireErreur("%s\n", ligne.c_str());
            return refuser(ligne, ENOTCONN);
        }
        case Reprise::Incertaine:
            ecrireErreur(
                "Le serveur %s ne répond pas : la sauvegarde a peut-être été enregistrée.\n",
                nomServeur().c_str());
            return echec(0);
        case Reprise::Finie:
            direFin();
            return echec(0);
        case Reprise::Faite:
            break;
    }
    return {};
}

// What a save that the server did not do gives, once said.
Resultat apresEcriture(Reprise reprise, const std::string& message, const ReponseServeur& r) {
    if (reprise != Reprise::Faite) {
        return apresReprise(reprise, message);
    }
    if (r.fait) {
        direReprise();
        return {};
    }
    if (r.sansReponse && r.peutEtreFait) {
        // Offered again, it could be done twice; what became of it is known only on the server.
        ecrireErreur("Le serveur %s ne répond pas : la sauvegarde a peut-être été enregistrée.\n",
                     nomServeur().c_str());
        return echec(0);
    }
    if (r.sansReponse) {
        const std::string ligne =
            "Le serveur " + nomServeur() + " ne répond pas : rien n'a été enregistré.";
        ecrireErreur("%s\n", ligne.c_str());
        return refuser(ligne, ENOTCONN);
    }
    if (r.droitRefuse()) {
        ecrireErreur("Le serveur %s refuse cet enregistrement au rôle de ce poste : %s\n",
                     nomServeur().c_str(), r.message.c_str());
    } else {
        ecrireErreur("Le serveur %s n'a pas fait l'enregistrement : %s\n", nomServeur().c_str(),
                     r.message.c_str());
    }
    return echec(0);
}

// Runs `corps` in one transaction of `isolation` under the sessions' policy (see
// REJEU_DES_SESSIONS), on the session's connection made whole again when it is gone; `ecrire`
// false from `corps` rolls it back (see ::enTransaction).
template <typename Corps>
ReponseServeur enTransaction(Reprise& reprise, std::string& message, const char* isolation,
                             bool& ecrire, Corps&& corps) {
    return avecReprise(reprise, message, [&] {
        return ::enTransaction(connexion(), isolation, REJEU_DES_SESSIONS, ecrire, corps);
    });
}

// The token of a save already tried looked up: `connue` when it landed. A save tried for the
// first time cannot have landed.
ReponseServeur chercherJeton(const std::string& jeton, bool dejaTentee, bool& connue) {
    connue = false;
    return dejaTentee ? sauvegardeConnue(connexion(), jeton, connue) : ReponseServeur{};
}

// The token's row of a save, within its transaction: a token there already (23505) is a save
// that landed, and this one is then rolled back (`ecrire` false) and counts as done.
ReponseServeur noter(const NoteDeSauvegarde& note, bool& connue, bool& ecrire) {
    ReponseServeur r = noterSauvegarde(connexion(), note);
    if (!r.fait && r.code == "23505") {
        connue = true;
        ecrire = false;
        return ReponseServeur{};
    }
    return r;
}

// One consistent read of both tables into the session's, with the register's generation when
// the session holds the manager's lock.
Resultat lire(Instantane& t) {
    InstantaneServeur instantane;
    long long generation = 0;
    bool ecrire = true;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = enTransaction(reprise, message, LECTURE_SEULE, ecrire, [&] {
        ReponseServeur lu = lireTables(connexion(), instantane);
        return lu.fait && session().responsable ? lireGeneration(connexion(), generation) : lu;
    });
    if (const Resultat dit = apresLecture(reprise, message, r); !dit.fait()) {
        return dit;
    }
    t = instantane;
    sauvegardes().identitesChargees = {instantane.identite, instantane.nbClients};
    sauvegardes().generation = generation;
    return {};
}

}  // namespace

Resultat joindre() {
    Session& s = session();
    if (s.lien != nullptr) {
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
    s.lien = ouvrirConnexion(configuration.chaine, s.nom, message);
    if (s.lien == nullptr) {
        return refuser(message);
    }
    s.chaine = configuration.chaine;
    s.demarrage = demarrageDuServeur(connexion());
    return {};
}

bool joint() {
    return session().lien != nullptr;
}

pg_conn* connexionJointe() {
    return connexion();
}

const std::string& nom() {
    return nomServeur();
}

Resultat ouvrir() {
    if (const Resultat ouverte = ouvrirLaBoutique(); !ouverte.fait()) {
        return ouverte;
    }
    // The shop this session opened: another one in the same database is not.
    if (const ReponseServeur r = lireIdentite(connexion(), session().identite); !r.fait) {
        return lectureRefusee(r);
    }
    return {};
}

namespace {

Resultat prendreSessionResponsable() {
    bool pris = false;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = avecReprise(reprise, message, [&] {
        return essayerVerrouConsultatif(connexion(), CLE_BOUTIQUE, OBJET_RESPONSABLE, false, pris);
    });
    if (const Resultat dit = apresLecture(reprise, message, r); !dit.fait()) {
        return dit;
    }
    session().responsable = pris;
    return pris ? Resultat{} : Resultat{Issue::Occupe, 0};
}

Resultat ouvrirInterfaceResponsable() {
    bool responsable = false;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = avecReprise(
        reprise, message, [&] { return lireDroitResponsable(connexion(), responsable); });
    if (const Resultat dit = apresLecture(reprise, message, r); !dit.fait()) {
        return dit;
    }
    if (!responsable) {
        return refuser("Ce poste se connecte au serveur " + nomServeur() +
                       " avec un rôle de caisse : l'interface responsable n'y est pas ouverte.");
    }
    return {};
}

Resultat prendreClient(int numero, Instantane& t) {
    const auto relire = [&] {
        exiger(lire(t));
        return trouver_index_client(numero, t.numClient, t.nbClients);
    };
    if (relire() < 0) {
        return echec(ENOENT);
    }
    bool pris = false;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = avecReprise(reprise, message, [&] {
        return essayerVerrouConsultatif(connexion(), CLE_CLIENT, numero, false, pris);
    });
    exiger(apresLecture(reprise, message, r));
    if (!pris) {
        return {Issue::Occupe, 0};
    }
    session().client = numero;
    // Another session of this client may have saved its kitty between the lookup and the lock;
    // a client removed meanwhile is given back.
    const int rang = relire();
    if (rang < 0) {
        session().client = -1;
        rendreVerrouConsultatif(connexion(), CLE_CLIENT, numero);
        return echec(ENOENT);
    }
    sauvegardes().cagnotteLue = reelCommeEcrit(t.cagnotte[static_cast<std::size_t>(rang)]);
    sauvegardes().deduction = 0;
    session().coupureDepuisLaLecture = false;
    return {};
}

bool clientServiAilleurs(int numero) {
    // Asked of pg_locks rather than by taking the lock: a till that takes it at this moment is
    // never refused because the manager asked.
    const std::string cle = std::to_string(CLE_CLIENT);
    const std::string objet = std::to_string(numero);
    std::string valeur;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = avecReprise(reprise, message, [&] {
        return demander(
            "SELECT EXISTS (SELECT 1 FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
            "WHERE l.locktype = 'advisory' AND l.granted AND d.datname = current_database() "
            "AND l.classid::bigint = $1::bigint AND l.objid::bigint = $2::bigint "
            "AND l.objsubid = 2 AND l.pid <> pg_backend_pid())",
            {cle.c_str(), objet.c_str()}, &valeur);
    });
    exiger(apresLecture(reprise, message, r));
    return r.fait && valeur == "t";
}

void rafraichirEtatClient(int numero_client, const ColonneInt& numClient, ColonneInt& etat,
                          int nbClients) {
    const int rang = trouver_index_client(numero_client, numClient, nbClients);
    if (rang < 0) {
        return;
    }
    // The state loaded stays when the server cannot say, or has no row for the client.
    bool trouve = false;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = avecReprise(reprise, message, [&] {
        return lireEtatCarte(connexion(), numero_client, etat[static_cast<std::size_t>(rang)],
                             trouve);
    });
    if (r.sansReponse) {
        ecrireErreur(
            "Le serveur %s ne répond pas : l'état de la carte est celui du début de la session.\n",
            nomServeur().c_str());
    } else if (!r.fait) {
        ecrireErreur(
            "L'état de la carte du client %d n'a pas pu être relu : celui du début de la session "
            "est gardé.\n",
            numero_client);
    } else {
        direReprise();
    }
}

// The checkout's deduction, which a save after a lost connection applies on what the register
// holds then.
void noterDeduction(int, float montant) {
    sauvegardes().deduction += montant;
}

// The quit's save of a till: the kitty as the session leaves it, or, once a reconnection
// happened since it was read, the session's credits and deduction applied on the row as it
// is now (see ecrireCagnotteGardee).
Resultat sauverCagnotteClient(int numero_client, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, const ColonneInt&, int nbClients) {
    if (direFin()) {
        return echec(0);
    }
    const int rang = trouver_index_client(numero_client, numClient, nbClients);
    if (rang < 0) {
        return {};  // this session has no kitty of its own to write
    }
    Sauvegardes& t = sauvegardes();
    if (t.jetonDuDepart.empty()) {
        t.jetonDuDepart = nouveauJeton();
    }
    const float fin = reelCommeEcrit(cagnotte[static_cast<std::size_t>(rang)]);
    NoteDeSauvegarde note;
    note.jeton = t.jetonDuDepart;
    note.sorte = SAUVEGARDE_CAISSE;
    note.client = numero_client;
    note.cagnotteAvant = t.cagnotteLue;
    note.cagnotteApres = fin;
    note.credits = fin + t.deduction - t.cagnotteLue;
    note.deduction = t.deduction;
    bool trouve = false, tenue = true, connue = false, ecrire = true;
    float ecrite = fin;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = enTransaction(reprise, message, CAGNOTTE, ecrire, [&] {
        const bool dejaTentee = t.departTente;
        t.departTente = true;
        tenue = true;
        ReponseServeur e = chercherJeton(note.jeton, dejaTentee, connue);
        if (!e.fait || connue) {
            ecrire = false;
            return e;
        }
        e = session().coupureDepuisLaLecture
                ? ecrireCagnotteGardee(connexion(), numero_client, t.cagnotteLue, fin,
                                       *note.credits, t.deduction, trouve, tenue, ecrite)
                : ecrireCagnotte(connexion(), numero_client, fin, trouve);
        note.cagnotteApres = ecrite;
        return e.fait && trouve ? noter(note, connue, ecrire) : e;
    });
    if (r.fait && !trouve && !connue) {
        ecrireErreur(
            "Le client %d n'est plus dans le registre : sa cagnotte n'est pas enregistrée.\n",
            numero_client);
    }
    const Resultat dit = apresEcriture(reprise, message, r);
    if (dit.fait() && !tenue && ecrite < 0) {
        ecrireErreur(
            "La cagnotte du client %d est de %.2f euros : un autre poste l'a utilisée pendant la "
            "coupure.\n",
            numero_client, static_cast<double>(ecrite));
    }
    return dit;
}

// The manager's save: written only while the register's generation is the one the session
// loaded, which it then raises; another office that saved meanwhile ends the session.
Resultat sauverResponsable(const Instantane& t, const ColonneInt& origine) {
    if (direFin()) {
        return echec(0);
    }
    Sauvegardes& s = sauvegardes();
    if (s.jetonDuDepart.empty()) {
        s.jetonDuDepart = nouveauJeton();
    }
    NoteDeSauvegarde note;
    note.jeton = s.jetonDuDepart;
    note.sorte = SAUVEGARDE_BUREAU;
    bool connue = false, avancee = true, ecrire = true;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = enTransaction(reprise, message, SERIALISABLE, ecrire, [&] {
        const bool dejaTentee = s.departTente;
        s.departTente = true;
        ReponseServeur e = chercherJeton(note.jeton, dejaTentee, connue);
        if (e.fait && !connue) {
            e = avancerGeneration(connexion(), s.generation, avancee);
        }
        if (!e.fait || connue || !avancee) {
            ecrire = false;
            return e;
        }
        e = ecrireSauvegardeResponsable(connexion(), t, origine, s.identitesChargees);
        return e.fait ? noter(note, connue, ecrire) : e;
    });
    if (r.fait && !connue && !avancee) {
        finir(
            "Un autre bureau a enregistré pendant la coupure : les modifications de cette session "
            "ne sont pas enregistrées.");
        direFin();
        return echec(0);
    }
    return apresEcriture(reprise, message, r);
}

int verifierMotDePasse(char* saisi, std::size_t longueur) {
    std::string chiffre;
    int decalage = 0;
    bool present = false;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = avecReprise(
        reprise, message, [&] { return lireMotDePasse(connexion(), chiffre, decalage, present); });
    if (connexion() != nullptr) {
        couvrirEchanges(connexion());
    }
    if (const Resultat dit = apresLecture(reprise, message, r); !dit.fait()) {
        ecrireErreur("%s\n", raisonRetenue().c_str());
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
    if (direFin()) {
        return echec(0);
    }
    std::string chiffre(premier, longueurPremier);
    chiffrementCesar(chiffre.data(), decalage);
    // A change of its own: a second one, or the quit after it, has its own token.
    NoteDeSauvegarde note;
    note.jeton = nouveauJeton();
    note.sorte = SAUVEGARDE_MOT_DE_PASSE;
    bool tentee = false, connue = false, ecrire = true;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = enTransaction(reprise, message, SERIALISABLE, ecrire, [&] {
        const bool dejaTentee = tentee;
        tentee = true;
        ReponseServeur e = chercherJeton(note.jeton, dejaTentee, connue);
        if (!e.fait || connue) {
            ecrire = false;
            return e;
        }
        e = ecrireMotDePasse(connexion(), chiffre, decalage);
        return e.fait ? noter(note, connue, ecrire) : e;
    });
    explicit_bzero(chiffre.data(), chiffre.size());
    if (connexion() != nullptr) {
        couvrirEchanges(connexion());
    }
    const Resultat ecrit = apresEcriture(reprise, message, r);
    // Not offered again: the manager may change it again from the menu.
    return ecrit.fait() ? ecrit : echec(0);
}

bool signalerPerdu() {
    return direFin();
}

// On a server, one transaction: both tables are saved, or neither.
SauvegardeResponsable sauverSessionResponsable(const Instantane& t, const ColonneInt& origine) {
    SauvegardeResponsable sauvegarde;
    sauvegarde.resultat = sauverResponsable(t, origine);
    sauvegarde.articles = sauvegarde.clients = sauvegarde.resultat.fait();
    return sauvegarde;
}

// Between two of the manager's choices: a connection that the server closed meanwhile is made
// again at once, so that the manager's lock is taken back before another office takes it.
void veiller() {
    if (connexion() == nullptr || !fermeeParLeServeur()) {
        return;
    }
    std::string message;
    switch (retablir(message)) {
        case Reprise::Faite:
            direReprise();
            return;
        case Reprise::Finie:
            session().finDite = true;
            exiger(refuser(session().fin));
            return;
        case Reprise::Injoignable:
        case Reprise::Occupee:
        case Reprise::Incertaine:
            return;  // the next step that needs the server tries again, and says it
    }
}

// A step's waits are the server's own bounded lock waits: nothing to share.
void commencerEtape() {}
void finirEtape() {}

void fermer() {
    // The lock file's locks first: boutique-init may hold them while it prepares a server.
    deverrouillerDonnees();
    session().lien.reset();
}

std::string quiRetient() {
    return session().retenue;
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
    rapporter,
};

}  // namespace

const OperationsDuMagasin& operations() {
    return OPERATIONS;
}

}  // namespace magasin_serveur
