// The run's session on the shop's server, and the same session made again on a new connection.
#include "app/core_logic/magasin/serveur/session_serveur.hpp"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/detenteurs.hpp"
#include "app/core_logic/magasin/serveur/droits_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "app/core_logic/magasin/serveur/schema_serveur.hpp"

namespace magasin_serveur {

namespace {

/// The pause between two tries of a lock that another session holds.
constexpr std::chrono::milliseconds PAUSE_VERROU{10};

// Tries the advisory lock (`cle`, `objet`) until it is taken (`pris`) or the files' budget has
// passed. The last try's answer.
ReponseServeur prendreEnAttendant(int cle, int objet, bool partage, bool& pris) {
    const auto limite = std::chrono::steady_clock::now() + ATTENTE_VERROU_MAX;
    for (;;) {
        const ReponseServeur r = essayerVerrouConsultatif(connexion(), cle, objet, partage, pris);
        if (!r.fait || pris || std::chrono::steady_clock::now() >= limite) {
            return r;
        }
        std::this_thread::sleep_for(PAUSE_VERROU);
    }
}

// The line of a session whose shop is no longer the one it opened.
std::string boutiquePartie() {
    return "La boutique a quitté le serveur " + session().nom +
           " pendant la coupure : les modifications de cette session ne sont pas enregistrées.";
}

// The opening again on the new connection, then the session's own lock.
Reprise rouvrir(std::string& message) {
    Session& s = session();
    if (const Resultat ouverte = ouvrirLaBoutique(); !ouverte.fait()) {
        if (ouverte.issue == Issue::AReessayer) {
            message = "Une autre session utilise déjà la boutique du serveur " + s.nom +
                      " ; réessayez plus tard.";
            return Reprise::Injoignable;
        }
        // Moved back to the files, or gone, or on another schema: not the shop opened.
        finir(boutiquePartie());
        return Reprise::Finie;
    }
    std::string identite;
    if (const ReponseServeur r = lireIdentite(connexion(), identite); !r.fait) {
        message = lectureImpossible(s.nom, r.message);
        return Reprise::Injoignable;
    }
    if (identite != s.identite) {
        finir(boutiquePartie());
        return Reprise::Finie;
    }
    bool pris = true;
    ReponseServeur r;
    if (s.responsable) {
        r = prendreEnAttendant(CLE_BOUTIQUE, OBJET_RESPONSABLE, false, pris);
        if (r.fait && !pris) {
            finir(processusEnVie(connexion(), s.ancien)
                      ? "Le serveur " + s.nom +
                            " ne répond pas : la sauvegarde a peut-être été enregistrée."
                      : std::string("Un autre bureau est ouvert : les modifications de cette "
                                    "session ne sont pas enregistrées."));
            return Reprise::Finie;
        }
    }
    if (r.fait && s.client >= 0) {
        r = prendreEnAttendant(CLE_CLIENT, s.client, false, pris);
        if (r.fait && !pris) {
            return processusEnVie(connexion(), s.ancien) ? Reprise::Incertaine : Reprise::Occupee;
        }
    }
    if (!r.fait) {
        message = lectureImpossible(s.nom, r.message);
        return Reprise::Injoignable;
    }
    return Reprise::Faite;
}

}  // namespace

Session& session() {
    static Session* const la = new Session;  // never destroyed: see FermerConnexionServeur
    return *la;
}

pg_conn* connexion() {
    return session().lien.get();
}

const std::string& nomServeur() {
    return session().nom;
}

Resultat echec(int erreur) {
    return {Issue::Echec, erreur};
}

Resultat refuser(std::string ligne, int erreur) {
    retenirRaison(std::move(ligne));
    return {Issue::Serveur, erreur};
}

// A read that failed: the line that says so, for the door to say.
Resultat lectureRefusee(const ReponseServeur& r) {
    if (r.droitRefuse()) {
        return refuser(lectureInterdite(connexion(), nomServeur()));
    }
    return refuser(lectureImpossible(nomServeur(), r.message));
}

Resultat ouvrirLaBoutique(EtatBoutique* etatLu) {
    Session& s = session();
    // A statement of this session that meets a lock held by another waits no longer than the
    // files' sessions wait for theirs: a transaction left open elsewhere fails the save, said,
    // rather than keep the session waiting for ever.
    const std::string attente = std::to_string(ATTENTE_VERROU_MAX.count()) + "ms";
    if (const ReponseServeur r = lancerRequete(
            connexion(), "SELECT set_config('lock_timeout', $1, false)", {attente.c_str()});
        !r.fait) {
        return lectureRefusee(r);
    }
    // Shared by every session for its whole run; boutique-init takes it alone while it moves
    // the shop, which a session waits for as long as the files' sessions wait for their lock.
    bool pris = false;
    if (const ReponseServeur r = prendreEnAttendant(CLE_BOUTIQUE, OBJET_BOUTIQUE, true, pris);
        !r.fait) {
        return lectureRefusee(r);
    }
    if (!pris) {
        // Named when the server shows who: left unnamed when it cannot say.
        Detenteurs detenteurs;
        lireDetenteurs(connexion(), CLE_BOUTIQUE, OBJET_BOUTIQUE, false, detenteurs);
        s.retenue = texteDesDetenteurs(detenteurs);
        return {Issue::AReessayer, 0};
    }
    // Read once the lock is held: a boutique-init that held it meanwhile may have moved the shop
    // back to the files, and no other moves it while this session holds it.
    EtatBoutique etat = EtatBoutique::Absente;
    int version = 0;
    if (const ReponseServeur r = lireEtatBoutique(connexion(), etat, version); !r.fait) {
        return lectureRefusee(r);
    }
    if (etatLu != nullptr) {
        *etatLu = etat;
    }
    if (etat != EtatBoutique::Courante) {
        return refuser(ligneDeLaBoutique(s.nom, etat, version),
                       etat == EtatBoutique::Absente ? ENOENT : 0);
    }
    return {};
}

bool coupee() {
    return connexion() == nullptr || pq().status(connexion()) != CONNECTION_OK;
}

bool fermeeParLeServeur() {
    if (coupee()) {
        return true;
    }
    const int fd = pq().socket(connexion());
    pollfd attente{fd, POLLIN, 0};
    if (fd >= 0 && ::poll(&attente, 1, 0) > 0 && pq().consumeInput(connexion()) == 0) {
        return true;
    }
    return coupee();
}

Reprise retablir(std::string& message) {
    Session& s = session();
    if (!s.fin.empty()) {
        return Reprise::Finie;
    }
    if (connexion() != nullptr) {
        s.ancien = processusDe(connexion());
    }
    std::string nom;
    ConnexionServeur nouvelle = ouvrirConnexion(s.chaine, nom, message);
    if (nouvelle == nullptr) {
        return Reprise::Injoignable;
    }
    s.lien = std::move(nouvelle);
    s.coupureDepuisLaLecture = true;
    // Its locks go with it, if it still runs: a cut line may have left it running.
    terminerProcessus(connexion(), s.ancien);
    const std::string demarrage = demarrageDuServeur(connexion());
    s.redemarre =
        s.redemarre || (!s.demarrage.empty() && !demarrage.empty() && demarrage != s.demarrage);
    s.demarrage = demarrage.empty() ? s.demarrage : demarrage;
    const Reprise reprise = rouvrir(message);
    if (reprise == Reprise::Faite) {
        s.repriseADire = true;
    } else {
        // Closed, its locks with it: the next step starts again from a new connection.
        s.lien.reset();
    }
    return reprise;
}

void direReprise() {
    Session& s = session();
    if (!s.repriseADire) {
        return;
    }
    s.repriseADire = false;
    if (s.redemarre) {
        s.redemarre = false;
        ecrireErreur("Le serveur %s a redémarré pendant la session.\n", s.nom.c_str());
    }
    ecrireErreur("Connexion au serveur %s rétablie.\n", s.nom.c_str());
}

void finir(std::string ligne) {
    Session& s = session();
    if (s.fin.empty()) {
        s.fin = std::move(ligne);
    }
}

bool direFin() {
    Session& s = session();
    if (s.fin.empty()) {
        return false;
    }
    if (!s.finDite) {
        s.finDite = true;
        ecrireErreur("%s\n", s.fin.c_str());
    }
    return true;
}

std::string nouveauJeton() {
    Session& s = session();
    if (s.jeton.empty()) {
        s.jeton = jetonAuHasard();
    }
    return s.jeton + "-" + std::to_string(++s.sauvegardes);
}

}  // namespace magasin_serveur
