// Bringing a shop back from its server into donnee/'s files (boutique-init --fichiers), and
// finishing such a return cut off, see commun.hpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/demenagement/commun.hpp"
#include "app/core_logic/demenagement/demenagement.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/configuration_serveur.hpp"
#include "app/core_logic/magasin/serveur/detenteurs.hpp"
#include "app/core_logic/magasin/serveur/droits_serveur.hpp"
#include "app/core_logic/magasin/serveur/en_attente.hpp"
#include "app/core_logic/magasin/serveur/transaction_serveur.hpp"

namespace demenagement {
namespace {

// ---- Back to the files.

// Takes (CLE_BOUTIQUE, OBJET_BOUTIQUE) exclusively, without waiting: every session holds it
// shared, so that none is open while it is held, and none opens.
bool prendreLaBoutique(const Serveur& serveur) {
    bool prise = false;
    exigerReponse(serveur, essayerVerrouConsultatif(serveur.get(), CLE_BOUTIQUE, OBJET_BOUTIQUE,
                                                    false, prise));
    return prise;
}

void exigerBoutiqueCourante(const Serveur& serveur, const EtatDuServeur& etat) {
    switch (etat.etat) {
        case EtatBoutique::Courante:
        case EtatBoutique::Demenagee:
            return;
        case EtatBoutique::Absente:
            arreter(FinDuDemenagement::RienARamener, serveur.nom);
        case EtatBoutique::Ancienne: {
            CompteRendu c = compte(FinDuDemenagement::SchemaAncien, serveur.nom);
            c.version = etat.version;
            arreter(std::move(c));
        }
        case EtatBoutique::Recente: {
            CompteRendu c = compte(FinDuDemenagement::SchemaRecent, serveur.nom);
            c.version = etat.version;
            arreter(std::move(c));
        }
    }
}

// The three files' texts for the shop the server holds (no password file when it has none).
struct Textes {
    Contenu articles;
    Contenu clients;
    Contenu motDePasse;
    bool avecMotDePasse = false;
    ~Textes() { explicit_bzero(motDePasse.octets, sizeof motDePasse.octets); }
};

// Reads the whole shop in one transaction, not run again: a failure is said, and the rerun
// reads it anew.
void lireLaBoutique(const Serveur& serveur, Textes& textes) {
    pg_conn* c = serveur.get();
    InstantaneServeur t;
    std::string chiffre;
    int decalage = 0;
    bool present = false;
    bool lire = true;
    const ReponseServeur reponse =
        enTransaction(c, "REPEATABLE READ READ ONLY", SANS_REJEU, lire, [&] {
            ReponseServeur r = lireTables(c, t);
            return r.fait ? lireMotDePasse(c, chiffre, decalage, present) : r;
        });
    // A till's role reads the tables, not the password.
    if (reponse.droitRefuse()) {
        arreter(FinDuDemenagement::Dit, {}, retourInterdit(c, serveur.nom));
    }
    exigerReponse(serveur, reponse);
    textes.articles = contenuArticles(t.ref, t.poids, t.volume, t.prix, t.nbArticles);
    textes.clients = contenuClients(t.numClient, t.cagnotte, t.etat, t.nbClients);
    textes.avecMotDePasse = present;
    if (present) {
        ajouterMotDePasse(textes.motDePasse, chiffre.c_str(), decalage);
    }
    explicit_bzero(chiffre.data(), chiffre.size());
}

// Creates the empty marker of a return, for good.
void marquerLeRetour() {
    const int fd = ::open(MARQUE_RETOUR, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          droitsParDefaut());
    if (fd < 0) {
        impossible("de créer", MARQUE_RETOUR);
    }
    ::close(fd);
    synchroniser(DOSSIER_DONNEES);
}

// Whether the file `chemin` holds exactly `contenu`: what a run cut off after writing it left.
bool tientDeja(const char* chemin, const Contenu& contenu) {
    std::string texte;
    return lireTout(chemin, texte) && texte.size() == contenu.taille &&
           std::memcmp(texte.data(), contenu.octets, contenu.taille) == 0;
}

CompteRendu retirerConf(const Serveur& serveur) {
    retirer(FICHIER_SERVEUR, DOSSIER_DONNEES);
    return compte(FinDuDemenagement::Ramenee, serveur.nom);
}

// The checks of the return on donnee/ and its serveur.conf: the connection string to the shop.
std::string chaineDuRetour() {
    if (!existe(FICHIER_SERVEUR)) {
        arreter(FinDuDemenagement::DejaDansFichiers);
    }
    if (existe(MARQUE)) {
        arreter(FinDuDemenagement::DemenagementEnCours);
    }
    // The files could not take them: they would be lost, or sent to no shop.
    if (!sauvegardesGardees().empty()) {
        arreter(FinDuDemenagement::SauvegardesEnAttente);
    }
    const ConfigurationServeur configuration = lireConfigurationServeur(FICHIER_SERVEUR);
    if (configuration.refus != RefusServeur::Aucun) {
        arreter(FinDuDemenagement::Dit, {}, texteDuRefus(configuration, FICHIER_SERVEUR));
    }
    return configuration.chaine;
}

// Writes the three files from `textes`. A return cut off before the shop was marked left its
// files and its marker: those that no longer hold what the server holds now (sessions may have
// changed it since) are written again. Otherwise a file already there is the user's, and is not
// overwritten.
void ecrireLesFichiers(const Serveur& serveur, const Textes& textes) {
    const Contenu* contenus[] = {&textes.articles, &textes.clients,
                                 textes.avecMotDePasse ? &textes.motDePasse : nullptr};
    if (existe(MARQUE_RETOUR)) {
        for (std::size_t i = 0; i < std::size(FICHIERS); ++i) {
            if (existe(FICHIERS[i]) &&
                (contenus[i] == nullptr || !tientDeja(FICHIERS[i], *contenus[i]))) {
                retirer(FICHIERS[i], DOSSIER_DONNEES);
            }
        }
    } else {
        for (const char* chemin : FICHIERS) {
            if (existe(chemin)) {
                CompteRendu c = compte(FinDuDemenagement::FichierEtranger, serveur.nom);
                c.chemin = chemin;
                arreter(std::move(c));
            }
        }
        marquerLeRetour();
    }
    for (std::size_t i = 0; i < std::size(FICHIERS); ++i) {
        if (contenus[i] != nullptr && !existe(FICHIERS[i])) {
            const ResultatRemplacement cree = creerFichier(
                FICHIERS[i], *contenus[i],
                std::strcmp(FICHIERS[i], FICHIER_MDP) == 0 ? DROITS_MDP_NEUF : droitsParDefaut());
            if (!cree.fait()) {
                impossible("de créer", FICHIERS[i], cree.erreur);
            }
        }
    }
}

// Marks the shop moved out on its server, in one transaction not run again.
void marquerLaBoutique(const Serveur& serveur) {
    bool ecrire = true;
    const ReponseServeur reponse = enTransaction(serveur.get(), "SERIALIZABLE", SANS_REJEU, ecrire,
                                                 [&] { return marquerDemenagee(serveur.get()); });
    if (!reponse.fait) {
        // Unanswered, the COMMIT may have been done: the files are kept, and a rerun reads the
        // mark.
        arreter(reponse.connexionPerdue ? FinDuDemenagement::MarquePeutEtre
                                        : FinDuDemenagement::MarqueRefusee,
                serveur.nom, reponse.message);
    }
}

CompteRendu ramener() {
    const std::string chaine = chaineDuRetour();
    Serveur serveur;
    connecter(serveur, chaine);
    reserverDonnee();
    if (!prendreLaBoutique(serveur)) {
        arreter(FinDuDemenagement::Dit, {}, boutiqueOccupee(serveur.get(), serveur.nom));
    }
    const EtatDuServeur etat = lireEtat(serveur);
    exigerBoutiqueCourante(serveur, etat);
    if (etat.etat == EtatBoutique::Demenagee) {
        if (!unFichierExiste()) {
            arreter(FinDuDemenagement::DejaRamenee, serveur.nom);
        }
        // A run cut off after marking the shop: only its marker and the conf were left.
        oublierLeRetour();
        return retirerConf(serveur);
    }
    Textes textes;
    lireLaBoutique(serveur, textes);
    ecrireLesFichiers(serveur, textes);
    marquerLaBoutique(serveur);
    retirer(MARQUE_RETOUR, DOSSIER_DONNEES);
    return retirerConf(serveur);
}

}  // namespace
}  // namespace demenagement

using namespace demenagement;

CompteRendu ramenerDansFichiers() {
    try {
        return ramener();
    } catch (const Refus& refus) {
        return refus.compte;
    }
}
