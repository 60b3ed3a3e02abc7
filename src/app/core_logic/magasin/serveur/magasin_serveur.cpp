// The shop's store on its server: advisory locks held by the session's connection, each load one
// REPEATABLE READ READ ONLY transaction, each save one transaction (SERIALIZABLE; a client's
// kitty REPEATABLE READ, see CAGNOTTE) run again on a serialisation failure, lock waits bounded,
// and a session's answer to a server that stops or refuses.
#include "app/core_logic/magasin/serveur/magasin_serveur.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/detenteurs.hpp"
#include "app/core_logic/magasin/serveur/en_attente.hpp"
#include "app/core_logic/magasin/serveur/enregistrements_serveur.hpp"
#include "app/core_logic/magasin/serveur/etapes_serveur.hpp"
#include "app/core_logic/magasin/serveur/etat_serveur.hpp"
#include "app/core_logic/magasin/serveur/jonction_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "app/core_logic/magasin/serveur/sauvegarde_responsable.hpp"
#include "app/core_logic/magasin/serveur/session_serveur.hpp"

namespace magasin_serveur {

namespace {

// The run's connection is the one made while the person read (see anticiperLaJonction).
bool jointeEnAvance = false;

// Keeps `instantane`, read with the register's `generation`, as the session's last load.
void charge(Instantane& t, const InstantaneServeur& instantane, long long generation) {
    t = instantane;
    sauvegardes().identitesChargees = {instantane.identite, instantane.nbClients};
    sauvegardes().generation = generation;
}

// One consistent read of both tables into the session's, with the register's generation when
// the session holds the manager's lock.
Resultat lire(Instantane& t) {
    // Read already by the exchange just made (the opening's, or the manager's lock's).
    if (const std::optional<Avance> lue = avance();
        lue && lue->tables && lue->avecGeneration == session().responsable) {
        charge(t, lue->instantane, lue->generation);
        return {};
    }
    InstantaneServeur instantane;
    long long generation = 0;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = avecReprise(reprise, message, [&] {
        return rejouerSelon(REJEU_DES_SESSIONS, [&] {
            std::vector<Requete> lecture = requetesDesTables();
            if (session().responsable) {
                lecture.push_back(requeteDeLaGeneration());
            }
            std::vector<ResultatServeur> lus;
            ReponseServeur lu =
                essayerEnUneFois(connexion(), LECTURE_SEULE, false, std::move(lecture), lus);
            if (lu.fait) {
                lu = tablesDe(connexion(), lus[0].get(), lus[1].get(), instantane);
            }
            return lu.fait && session().responsable
                       ? generationDe(connexion(), lus[2].get(), generation)
                       : lu;
        });
    });
    if (const Resultat dit = apresLecture(reprise, message, r); !dit.fait()) {
        return dit;
    }
    charge(t, instantane, generation);
    return {};
}

}  // namespace

Resultat joindre() {
    Session& s = session();
    if (s.lien != nullptr) {
        return {};
    }
    bool finieAvant = false;
    std::optional<Jonction> j = jonctionAnticipee(finieAvant);
    jointeEnAvance = j.has_value();
    // Made while the person read: a server that failed it before the answer came, or closed it
    // since (a restart), is joined again now, as a run that joins only now would be.
    if (!j || (j->serveurEnFaute && finieAvant) ||
        (j->lien != nullptr && connexionPerdue(j->lien.get()))) {
        j = joindreLeServeur(nullptr);
        jointeEnAvance = false;
    }
    if (j->lien == nullptr) {
        return refuser(j->refus);
    }
    s.lien = std::move(j->lien);
    s.nom = std::move(j->nom);
    s.chaine = std::move(j->chaine);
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

Resultat ouvrir(Ouverture ouverture) {
    Ouverte lue;
    Resultat ouverte = ouvrirLaBoutique(ouverture, lue);
    // A connection made while the person read that the server closed unseen (its end not yet on
    // the socket when joindre looked): the opening once more on a new one.
    if (!ouverte.fait() && jointeEnAvance && coupee()) {
        session().lien.reset();
        if (const Resultat j = joindre(); !j.fait()) {
            return j;
        }
        lue = {};
        ouverte = ouvrirLaBoutique(ouverture, lue);
    }
    // The server's start as the session's first exchange gave it: a later connection that reads
    // another reached a server that restarted.
    session().demarrage = demarrageDuServeur(connexion());
    if (!ouverte.fait()) {
        // No save kept here can reach a shop moved back to the files: set aside, so that no
        // folder is stuck with them.
        if (lue.etat == EtatBoutique::Demenagee) {
            mettreDeCoteLesSauvegardesGardees("la boutique a été ramenée dans des fichiers");
        }
        return ouverte;
    }
    // The shop this session opened: another one in the same database is not.
    if (!lue.identiteLue.fait) {
        return lectureRefusee(lue.identiteLue);
    }
    session().identite = lue.identite;
    // What an earlier session of this folder could not save goes first, once: what the opening
    // read ahead is read again after it (see avance).
    envoyerLesSauvegardesGardees();
    return {};
}

namespace {

// Runs `verrou`, a statement that tries a lock and gives one value (`valeur`, empty when null),
// in a transaction of its own, then both tables (and the register's generation when
// `avecGeneration`) in one read-only transaction that begins once the lock is held, in one
// exchange, on the session's connection made whole again when it is gone. What the read gave
// in `instantane` and `generation`, and its outcome in `lue`; the lock's outcome. Not run again
// on the same connection: a lock taken twice would have to be given back twice.
ReponseServeur verrouPuisTables(const Requete& verrou, bool avecGeneration, std::string& valeur,
                                InstantaneServeur& instantane, long long& generation,
                                ReponseServeur& lue, Reprise& reprise, std::string& message) {
    return avecReprise(reprise, message, [&] {
        std::vector<Requete> lot = {{"BEGIN", {}}, verrou, {"COMMIT", {}}};
        std::vector<Requete> lecture = requetesDesTables();
        if (avecGeneration) {
            lecture.push_back(requeteDeLaGeneration());
        }
        const std::size_t nombre = lecture.size();
        const std::size_t debut = ajouterTransaction(lot, LECTURE_SEULE, std::move(lecture));
        const std::vector<ResultatServeur> lus = executerEnsemble(connexion(), lot);
        const ReponseServeur pris = reponseDe(connexion(), lus[1].get());
        lue = pris;
        if (pris.fait) {
            valeur =
                pq().getisnull(lus[1].get(), 0, 0) != 0 ? "" : pq().getvalue(lus[1].get(), 0, 0);
            lue = issueDeTransaction(connexion(), lus, debut, nombre);
        }
        if (lue.fait) {
            lue = tablesDe(connexion(), lus[debut + 1].get(), lus[debut + 2].get(), instantane);
        }
        if (lue.fait && avecGeneration) {
            lue = generationDe(connexion(), lus[debut + 3].get(), generation);
        }
        if (!lue.fait && !lue.connexionPerdue) {
            refermer();
        }
        // A connection lost before the read's answer came: all of it again on a new one, where
        // the lock is taken anew (the former process ended, its lock with it).
        return pris.fait && !lue.fait && (lue.connexionPerdue || connexionCoupee(lue)) ? lue : pris;
    });
}

// The manager's lock, and the load that follows it at once read in the same exchange (see
// avance); a load that failed is made again by the load itself, which says why.
Resultat prendreSessionResponsable() {
    const std::string cle = std::to_string(CLE_BOUTIQUE);
    const std::string objet = std::to_string(OBJET_RESPONSABLE);
    std::string pris;
    Avance lue;
    ReponseServeur lecture;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r =
        verrouPuisTables({"SELECT pg_try_advisory_lock($1::int, $2::int)", {cle, objet}}, true,
                         pris, lue.instantane, lue.generation, lecture, reprise, message);
    if (const Resultat dit = apresLecture(reprise, message, r); !dit.fait()) {
        return dit;
    }
    session().responsable = pris == "t";
    if (!session().responsable) {
        return {Issue::Occupe, 0};
    }
    if (lecture.fait) {
        lue.tables = true;
        lue.avecGeneration = true;
        garderAvance(std::move(lue));
    }
    return {};
}

Resultat ouvrirInterfaceResponsable() {
    bool responsable = false;
    if (const std::optional<Avance> lue = avance(); lue && lue->droit) {
        // Read by the opening's exchange.
        responsable = lue->responsable;
    } else {
        Reprise reprise = Reprise::Faite;
        std::string message;
        const ReponseServeur r = avecReprise(
            reprise, message, [&] { return lireDroitResponsable(connexion(), responsable); });
        if (const Resultat dit = apresLecture(reprise, message, r); !dit.fait()) {
            return dit;
        }
    }
    if (!responsable) {
        return refuser("Ce poste se connecte au serveur " + nomServeur() +
                       " avec un rôle de caisse : l'interface responsable n'y est pas ouverte.");
    }
    return {};
}

Resultat prendreClient(int numero, Instantane& t) {
    // A save of this client kept here would be overtaken by this session's.
    if (sauvegardeGardeePour(numero)) {
        ecrireErreur(
            "Une sauvegarde du client %d attend d'être envoyée : boutique-init --envoyer.\n",
            numero);
        return echec(EBUSY);
    }
    const std::string cle = std::to_string(CLE_CLIENT);
    const std::string objet = std::to_string(numero);
    // The client's lock as the register is now: not asked (null) for a number it does not hold;
    // then the tables, read once it is held: another session of this client may have saved its
    // kitty meanwhile.
    std::string verrou;
    InstantaneServeur instantane;
    long long generation = 0;
    ReponseServeur lue;
    Reprise reprise = Reprise::Faite;
    std::string message;
    ReponseServeur r = verrouPuisTables(
        {"SELECT CASE WHEN EXISTS (SELECT 1 FROM boutique.clients WHERE numero = $2::int)"
         " THEN pg_try_advisory_lock($1::int, $2::int) END",
         {cle, objet}},
        false, verrou, instantane, generation, lue, reprise, message);
    exiger(apresLecture(reprise, message, r.fait ? lue : r));
    charge(t, instantane, generation);
    if (verrou.empty()) {
        return echec(ENOENT);
    }
    if (verrou != "t") {
        return {Issue::Occupe, 0};
    }
    session().client = numero;
    // A client removed between the lock and the read is given back.
    const int rang = trouver_index_client(numero, t.numClient, t.nbClients);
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
    bool servi = false;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = avecReprise(reprise, message, [&] {
        return demanderOuiNon(
            connexion(),
            "SELECT EXISTS (SELECT 1 FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
            "WHERE l.locktype = 'advisory' AND l.granted AND d.datname = current_database() "
            "AND l.classid::bigint = $1::bigint AND l.objid::bigint = $2::bigint "
            "AND l.objsubid = 2 AND l.pid <> pg_backend_pid())",
            {cle.c_str(), objet.c_str()}, servi);
    });
    exiger(apresLecture(reprise, message, r));
    return r.fait && servi;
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

int verifierMotDePasse(char* saisi, std::size_t longueur) {
    std::string chiffre;
    int decalage = 0;
    bool present = false;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = avecReprise(
        reprise, message, [&] { return lireMotDePasse(connexion(), chiffre, decalage, present); });
    const Resultat dit = apresLecture(reprise, message, r);
    int code = MDP_ILLISIBLE;
    if (dit.fait() && present) {
        code = !chiffre.empty() && comparerMotDePasse(saisi, longueur, chiffre.data(),
                                                      chiffre.size(), decalage) == 0
                   ? MDP_CORRECT
                   : MDP_INCORRECT;
    }
    explicit_bzero(chiffre.data(), chiffre.size());
    // The word's answer covered in libpq's buffers: by the exchange that takes the manager's
    // lock when it opens the session, which follows at once, or now.
    if (connexion() != nullptr) {
        if (code == MDP_CORRECT) {
            couvrirAuProchainEchange(connexion());
        } else {
            couvrirEchanges(connexion());
        }
    }
    if (!dit.fait()) {
        ecrireErreur("%s\n", raisonRetenue().c_str());
    }
    return code;
}

bool signalerPerdu() {
    return direFin();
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
    sauvegardeGardee,
    gardeesEnvoyees,
    rapporter,
};

}  // namespace

const OperationsDuMagasin& operations() {
    return OPERATIONS;
}

}  // namespace magasin_serveur
