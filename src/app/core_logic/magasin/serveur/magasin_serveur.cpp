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
#include "app/core_logic/magasin/serveur/en_attente.hpp"
#include "app/core_logic/magasin/serveur/enregistrements_serveur.hpp"
#include "app/core_logic/magasin/serveur/etapes_serveur.hpp"
#include "app/core_logic/magasin/serveur/etat_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "app/core_logic/magasin/serveur/sauvegarde_responsable.hpp"
#include "app/core_logic/magasin/serveur/session_serveur.hpp"

namespace magasin_serveur {

namespace {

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
    EtatBoutique etat = EtatBoutique::Courante;
    if (const Resultat ouverte = ouvrirLaBoutique(&etat); !ouverte.fait()) {
        // No save kept here can reach a shop moved back to the files: set aside, so that no
        // folder is stuck with them.
        if (etat == EtatBoutique::Demenagee) {
            mettreDeCoteLesSauvegardesGardees("la boutique a été ramenée dans des fichiers");
        }
        return ouverte;
    }
    // The shop this session opened: another one in the same database is not.
    if (const ReponseServeur r = lireIdentite(connexion(), session().identite); !r.fait) {
        return lectureRefusee(r);
    }
    // What an earlier session of this folder could not save goes first, once.
    envoyerLesSauvegardesGardees();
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
    // A save of this client kept here would be overtaken by this session's.
    if (sauvegardeGardeePour(numero)) {
        ecrireErreur(
            "Une sauvegarde du client %d attend d'être envoyée : boutique-init --envoyer.\n",
            numero);
        return echec(EBUSY);
    }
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
