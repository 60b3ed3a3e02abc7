// The steps of the server store's operations, and what each says when it fails.
#include "app/core_logic/magasin/serveur/etapes_serveur.hpp"

#include <cerrno>
#include <string>

#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"

namespace magasin_serveur {

Sauvegardes& sauvegardes() {
    static Sauvegardes les;
    return les;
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

ReponseServeur verifierLArrivee(const std::string& jeton, ReponseServeur r, bool& connue) {
    if (!r.envoyeeEntiere || connexion() == nullptr) {
        return r;
    }
    const ProcessusServeur ancien = processusDe(connexion());
    std::string message;
    const ConnexionServeur c = connecterServeur(session().chaine, message);
    // Ended first, again: a server that was slow rather than gone would otherwise still run it.
    const bool connu = c != nullptr && !ancien.pid.empty() && !ancien.debut.empty();
    if (connu) {
        terminerProcessus(c.get(), ancien);
    }
    bool trouvee = false;
    if (connu && processusHorsTransaction(c.get(), ancien) &&
        sauvegardeConnue(c.get(), jeton, trouvee).fait) {
        connue = connue || trouvee;
        return trouvee ? ReponseServeur{} : r;
    }
    r.peutEtreFait = true;
    return r;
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

}  // namespace magasin_serveur
