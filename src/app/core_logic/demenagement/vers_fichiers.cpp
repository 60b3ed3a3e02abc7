// Bringing a shop back from its server into donnee/'s files (boutique-init --fichiers), and
// finishing such a return cut off, see commun.hpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/demenagement/commun.hpp"
#include "app/core_logic/demenagement/demenagement.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/configuration_serveur.hpp"
#include "app/core_logic/magasin/serveur/detenteurs.hpp"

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
            ecrireErreur(
                "boutique-init : le serveur %s ne tient aucune boutique : rien à ramener.\n",
                serveur.nom.c_str());
            throw Refus{};
        case EtatBoutique::Ancienne:
            ecrireErreur(
                "boutique-init : %s : lancez boutique-init pour la mettre à jour, puis relancez.\n",
                schemaPlusAncien(serveur.nom, etat.version).c_str());
            throw Refus{};
        case EtatBoutique::Recente:
            ecrireErreur("boutique-init : %s\n",
                         schemaPlusRecent(serveur.nom, etat.version).c_str());
            throw Refus{};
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

void lireLaBoutique(const Serveur& serveur, Textes& textes) {
    pg_conn* c = serveur.get();
    InstantaneServeur t;
    std::string chiffre;
    int decalage = 0;
    bool present = false;
    ReponseServeur reponse = commencer(c, "REPEATABLE READ READ ONLY");
    if (reponse.fait) {
        reponse = lireTables(c, t);
    }
    if (reponse.fait) {
        reponse = lireMotDePasse(c, chiffre, decalage, present);
    }
    if (reponse.fait) {
        reponse = valider(c);
    } else {
        annuler(c);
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

void retirerConf(const Serveur& serveur) {
    retirer(FICHIER_SERVEUR, DOSSIER_DONNEES);
    ecrire(
        "Boutique ramenée du serveur %s dans les fichiers de %s/ ; %s est retiré, et le serveur "
        "ne la tient plus.\n",
        serveur.nom.c_str(), DOSSIER_DONNEES, FICHIER_SERVEUR);
}

bool ramener() {
    if (!existe(FICHIER_SERVEUR)) {
        ecrireErreur(
            "boutique-init : %s n'existe pas : la boutique de ce poste est déjà dans %s/.\n",
            FICHIER_SERVEUR, DOSSIER_DONNEES);
        throw Refus{};
    }
    if (existe(MARQUE)) {
        ecrireErreur(
            "boutique-init : un déménagement vers le serveur est en cours (%s) : lancez "
            "boutique-init sans option pour le finir, puis relancez.\n",
            MARQUE);
        throw Refus{};
    }
    const ConfigurationServeur configuration = lireConfigurationServeur(FICHIER_SERVEUR);
    if (configuration.refus != RefusServeur::Aucun) {
        ecrireErreur("boutique-init : %s\n", texteDuRefus(configuration, FICHIER_SERVEUR).c_str());
        throw Refus{};
    }
    Serveur serveur;
    connecter(serveur, configuration.chaine);
    reserverDonnee();
    if (!prendreLaBoutique(serveur)) {
        ecrireErreur("boutique-init : %s\n", boutiqueOccupee(serveur.get(), serveur.nom).c_str());
        throw Refus{};
    }
    const EtatDuServeur etat = lireEtat(serveur);
    exigerBoutiqueCourante(serveur, etat);
    const bool fichiers = unFichierExiste();
    if (etat.etat == EtatBoutique::Demenagee) {
        if (!fichiers) {
            ecrireErreur(
                "boutique-init : la boutique du serveur %s a déjà été ramenée dans des fichiers, "
                "mais %s/ n'en a aucun : cherchez-les sur le poste qui l'a ramenée.\n",
                serveur.nom.c_str(), DOSSIER_DONNEES);
            throw Refus{};
        }
        // A run cut off after marking the shop: only its marker and the conf were left.
        oublierLeRetour();
        retirerConf(serveur);
        return true;
    }
    Textes textes;
    lireLaBoutique(serveur, textes);
    const Contenu* contenus[] = {&textes.articles, &textes.clients,
                                 textes.avecMotDePasse ? &textes.motDePasse : nullptr};
    if (existe(MARQUE_RETOUR)) {
        // The files are those of a run cut off before the shop was marked; sessions may have
        // changed the server's shop since, so what it holds now is written again.
        for (std::size_t i = 0; i < std::size(FICHIERS); ++i) {
            if (existe(FICHIERS[i]) &&
                (contenus[i] == nullptr || !tientDeja(FICHIERS[i], *contenus[i]))) {
                retirer(FICHIERS[i], DOSSIER_DONNEES);
            }
        }
    } else {
        // A file already there is the user's, and is not overwritten.
        for (const char* chemin : FICHIERS) {
            if (existe(chemin)) {
                ecrireErreur(
                    "boutique-init : %s existe déjà et ne tient pas la boutique du serveur %s : "
                    "vérifiez d'où il vient, déplacez-le ailleurs, puis relancez.\n",
                    chemin, serveur.nom.c_str());
                throw Refus{};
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
    ReponseServeur reponse = commencer(serveur.get(), "SERIALIZABLE");
    if (reponse.fait) {
        reponse = marquerDemenagee(serveur.get());
    }
    if (reponse.fait) {
        reponse = valider(serveur.get());
    } else {
        annuler(serveur.get());
    }
    if (!reponse.fait && reponse.connexionPerdue) {
        // The COMMIT may have been done: the files are kept, and a rerun reads the mark.
        ecrireErreur(
            "boutique-init : le serveur %s n'a peut-être pas marqué sa boutique comme ramenée : "
            "%s ; relancez boutique-init --fichiers pour finir le retour.\n",
            serveur.nom.c_str(), reponse.message.c_str());
        throw Refus{};
    }
    if (!reponse.fait) {
        ecrireErreur(
            "boutique-init : le serveur %s n'a pas pu marquer sa boutique comme ramenée : %s ; "
            "elle reste sur le serveur (retirez les fichiers écrits dans %s/ ou relancez "
            "boutique-init --fichiers).\n",
            serveur.nom.c_str(), reponse.message.c_str(), DOSSIER_DONNEES);
        throw Refus{};
    }
    retirer(MARQUE_RETOUR, DOSSIER_DONNEES);
    retirerConf(serveur);
    return true;
}

}  // namespace
}  // namespace demenagement

using namespace demenagement;

bool ramenerDansFichiers() {
    try {
        return ramener();
    } catch (const Refus&) {
        return false;
    }
}
