// The run's session on the shop's server, and the same session made again on a new connection.
#include "app/core_logic/magasin/serveur/session_serveur.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/detenteurs.hpp"
#include "app/core_logic/magasin/serveur/droits_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "app/core_logic/magasin/serveur/nom_application.hpp"
#include "app/core_logic/magasin/serveur/schema_serveur.hpp"
#include "app/core_logic/magasin/serveur/transaction_serveur.hpp"

namespace magasin_serveur {

namespace {

/// The pause between two tries of a lock that another session holds.
constexpr std::chrono::milliseconds PAUSE_VERROU{10};

// Tries the advisory lock (`cle`, `objet`) until it is taken (`pris`) or `limite` has passed
// (the files' budget from now, by default). The last try's answer.
ReponseServeur prendreEnAttendant(int cle, int objet, bool partage, bool& pris,
                                  std::chrono::steady_clock::time_point limite =
                                      std::chrono::steady_clock::now() + ATTENTE_VERROU_MAX) {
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

// The statements that read the shop under its lock, in one read-only transaction that takes
// its snapshot once the lock is held: the state, the identity, and what `ouverture` reads ahead.
// The rank of each group in `lot` once they are added to it.
struct Lecture {
    std::size_t debut;     // the BEGIN
    std::size_t etat;      // requetesDeLEtat's
    std::size_t identite;  // requeteDeLIdentite's
    std::size_t avance;    // what `ouverture` reads ahead
};

Lecture ajouterLecture(std::vector<Requete>& lot, Ouverture ouverture) {
    Lecture l{};
    l.debut = lot.size();
    lot.push_back(requeteDeDebut("REPEATABLE READ READ ONLY"));
    l.etat = lot.size();
    for (Requete& r : requetesDeLEtat()) {
        lot.push_back(std::move(r));
    }
    l.identite = lot.size();
    lot.push_back(requeteDeLIdentite());
    l.avance = lot.size();
    if (ouverture == Ouverture::Caisse) {
        for (Requete& r : requetesDesTables()) {
            lot.push_back(std::move(r));
        }
    } else if (ouverture == Ouverture::Responsable) {
        lot.push_back(requeteDuDroitResponsable());
    }
    lot.push_back({"COMMIT", {}});
    return l;
}

// What the statements of `l` gave in `lus`: the shop's state (Serveur with its line when it is
// not this program's), its identity and what `ouverture` read ahead in `ouverte` and `avance`.
Resultat lireLaBoutique(const std::vector<ResultatServeur>& lus, const Lecture& l,
                        Ouverture ouverture, Ouverte& ouverte, Avance& avance) {
    Session& s = session();
    ReponseServeur r = reponseDe(connexion(), lus[l.debut].get());
    // Read once the lock is held: a boutique-init that held it meanwhile may have moved the shop
    // back to the files, and no other moves it while this session holds it.
    EtatBoutique etat = EtatBoutique::Absente;
    int version = 0;
    if (r.fait) {
        r = etatDe(
            connexion(), [&](std::size_t i) { return lus[l.etat + i].get(); }, etat, version);
    }
    if (!r.fait) {
        return lectureRefusee(r);
    }
    ouverte.etat = etat;
    if (etat != EtatBoutique::Courante) {
        return refuser(ligneDeLaBoutique(s.nom, etat, version),
                       etat == EtatBoutique::Absente ? ENOENT : 0);
    }
    ouverte.identiteLue = identiteDe(connexion(), lus[l.identite].get(), ouverte.identite);
    if (ouverture == Ouverture::Caisse) {
        avance.tables =
            tablesDe(connexion(), lus[l.avance].get(), lus[l.avance + 1].get(), avance.instantane)
                .fait;
    } else if (ouverture == Ouverture::Responsable) {
        avance.droit = ouiNonDe(connexion(), lus[l.avance].get(), avance.responsable).fait;
    }
    return {};
}

// The opening again on the new connection, then the session's own lock.
Reprise rouvrir(std::string& message) {
    Session& s = session();
    Ouverte lue;
    if (const Resultat ouverte = ouvrirLaBoutique(Ouverture::Seule, lue); !ouverte.fait()) {
        if (ouverte.issue == Issue::AReessayer) {
            message = "Une autre session utilise déjà la boutique du serveur " + s.nom +
                      " ; réessayez plus tard.";
            return Reprise::Injoignable;
        }
        // Moved back to the files, or gone, or on another schema: not the shop opened.
        finir(boutiquePartie());
        return Reprise::Finie;
    }
    if (const ReponseServeur& r = lue.identiteLue; !r.fait) {
        message = lectureImpossible(s.nom, r.message);
        return Reprise::Injoignable;
    }
    if (lue.identite != s.identite) {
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

Resultat ouvrirLaBoutique(Ouverture ouverture, Ouverte& ouverte) {
    Session& s = session();
    const auto limite = std::chrono::steady_clock::now() + ATTENTE_VERROU_MAX;
    // A statement of this session that meets a lock held by another waits no longer than the
    // files' sessions wait for theirs: a transaction left open elsewhere fails the save, said,
    // rather than keep the session waiting for ever.
    const std::string attente = std::to_string(ATTENTE_VERROU_MAX.count()) + "ms";
    const std::string cle = std::to_string(CLE_BOUTIQUE);
    const std::string objet = std::to_string(OBJET_BOUTIQUE);
    // The lock wait and the shop's lock, shared by every session for its whole run (boutique-init
    // takes it alone while it moves the shop), in a transaction of their own, committed before
    // the reads that follow them in the same write begin: everything those read is read under
    // the lock, and what they read is of no use when the lock was not taken.
    std::vector<Requete> lot = {
        {"BEGIN", {}},
        {"SELECT set_config('lock_timeout', $1, false),"
         " pg_try_advisory_lock_shared($2::int, $3::int)",
         {attente, cle, objet}},
    };
    // A connection made before the interface was chosen (see anticiperLaJonction) takes the
    // run's name now, unless its string (or PGAPPNAME) names it.
    if (optionDeConnexion(connexion(), "application_name").empty() &&
        optionDeConnexion(connexion(), "fallback_application_name") != nomDesConnexions()) {
        lot.push_back({"SELECT set_config('application_name', $1, false)", {nomDesConnexions()}});
    }
    lot.push_back({"COMMIT", {}});
    Lecture lecture = ajouterLecture(lot, ouverture);
    std::vector<ResultatServeur> lus = executerEnsemble(connexion(), lot);
    pg_result* verrou = lus[1].get();
    ReponseServeur r = reponseDe(connexion(), verrou);
    bool pris =
        r.fait && pq().ntuples(verrou) == 1 && std::strcmp(pq().getvalue(verrou, 0, 1), "t") == 0;
    if (r.fait && !pris) {
        // Held by boutique-init: waited for as long as the files' sessions wait for their lock,
        // then the shop read under it.
        refermer();
        r = prendreEnAttendant(CLE_BOUTIQUE, OBJET_BOUTIQUE, true, pris, limite);
        if (r.fait && !pris) {
            // Named when the server shows who: left unnamed when it cannot say.
            Detenteurs detenteurs;
            lireDetenteurs(connexion(), CLE_BOUTIQUE, OBJET_BOUTIQUE, false, detenteurs);
            s.retenue = texteDesDetenteurs(detenteurs);
            return {Issue::AReessayer, 0};
        }
        if (r.fait) {
            lot.clear();
            lecture = ajouterLecture(lot, ouverture);
            lus = executerEnsemble(connexion(), lot);
        }
    }
    if (!r.fait) {
        refermer();
        return lectureRefusee(r);
    }
    Avance lue;
    const Resultat dit = lireLaBoutique(lus, lecture, ouverture, ouverte, lue);
    refermer();
    if (dit.fait() && (lue.tables || lue.droit)) {
        garderAvance(lue);
    }
    return dit;
}

void garderAvance(Avance lue) {
    lue.echange = echangesFaits();
    session().avance = std::move(lue);
}

std::optional<Avance> avance() {
    Session& s = session();
    std::optional<Avance> lue;
    if (s.avance.echange >= 0 && s.avance.echange == echangesFaits()) {
        lue = std::move(s.avance);
    }
    s.avance = Avance{};
    return lue;
}

void refermer() {
    if (!coupee() && pq().transactionStatus(connexion()) != PQTRANS_IDLE) {
        annuler(connexion());
    }
}

bool coupee() {
    return connexion() == nullptr || pq().status(connexion()) != CONNECTION_OK;
}

bool fermeeParLeServeur() {
    return connexionPerdue(connexion());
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
    const Reprise reprise = rouvrir(message);
    // Known once the new connection has made an exchange.
    const std::string demarrage = demarrageDuServeur(connexion());
    s.redemarre =
        s.redemarre || (!s.demarrage.empty() && !demarrage.empty() && demarrage != s.demarrage);
    s.demarrage = demarrage.empty() ? s.demarrage : demarrage;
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
