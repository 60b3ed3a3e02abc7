// What the two moves of a shop share: the file work, the markers, the connection.
#include "app/core_logic/demenagement/commun.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/droits_serveur.hpp"

namespace demenagement {

CompteRendu compte(FinDuDemenagement fin, std::string serveur, std::string detail) {
    CompteRendu c;
    c.fin = fin;
    c.serveur = std::move(serveur);
    c.detail = std::move(detail);
    return c;
}

[[noreturn]] void arreter(CompteRendu compte) {
    throw Refus{std::move(compte)};
}

[[noreturn]] void arreter(FinDuDemenagement fin, std::string serveur, std::string detail) {
    arreter(compte(fin, std::move(serveur), std::move(detail)));
}

[[noreturn]] void impossible(const char* operation, const char* chemin, int erreur) {
    CompteRendu c = compte(FinDuDemenagement::Impossible);
    c.chemin = chemin;
    c.operation = operation;
    c.erreur = erreur;
    arreter(std::move(c));
}

bool existe(const char* chemin) {
    struct stat etat {};
    return ::lstat(chemin, &etat) == 0;
}

bool unFichierExiste() {
    for (const char* chemin : FICHIERS) {
        if (existe(chemin)) {
            return true;
        }
    }
    return false;
}

// Syncs the directory `chemin`, so that a creation, a rename or a removal in it lasts.
void synchroniser(const char* chemin) {
    const int fd = ::open(chemin, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int erreur = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        impossible("de synchroniser", chemin, erreur);
    }
    ::close(fd);
}

// The whole content of the small file `chemin` (the marker); false when it cannot be read.
bool lireTout(const char* chemin, std::string& texte) {
    const int fd = ouvrirDonnee(chemin);
    if (fd < 0) {
        return false;
    }
    texte.clear();
    char bloc[4096];
    ssize_t lu = 0;
    while ((lu = ::read(fd, bloc, sizeof bloc)) > 0) {
        texte.append(bloc, static_cast<std::size_t>(lu));
    }
    fermerDonnee(fd);
    return lu == 0;
}

// Creates `chemin` whole with `texte` (see creerFichier). REQUIRES: the data lock held.
void creer(const char* chemin, const std::string& texte, mode_t droits) {
    Contenu contenu;
    ajouterTexte(contenu, "%s", texte.c_str());
    const ResultatRemplacement cree = creerFichier(chemin, contenu, droits);
    if (!cree.fait()) {
        impossible("de créer", chemin, cree.erreur);
    }
}

// Holds every byte of the lock file for the rest of the run: no session of donnee/ is open
// meanwhile, and none opens.
void reserverDonnee() {
    const ResultatVerrou pris = verrouillerTout();
    switch (pris.issue) {
        case IssueVerrou::Pris:
            return;
        case IssueVerrou::Occupe:
            arreter(FinDuDemenagement::DonneeOccupee);
        case IssueVerrou::Inaccessible: {
            CompteRendu c = compte(FinDuDemenagement::DonneeInterdite);
            c.erreur = pris.erreur;
            arreter(std::move(c));
        }
        case IssueVerrou::Perdu:
        case IssueVerrou::Impossible:
            break;
    }
    impossible("de verrouiller", DOSSIER_DONNEES, pris.erreur);
}

// Creates donnee/, for a till that had none, and holds it as reserverDonnee does.
void creerDonnee() {
    if (const Resultat cree = creerDossierDuMagasin(); !cree.fait()) {
        impossible("de créer", DOSSIER_DONNEES, cree.erreur);
    }
    reserverDonnee();
}

// Removes `chemin` from the directory `dossier`, for good.
void retirer(const char* chemin, const char* dossier) {
    if (::unlink(chemin) != 0) {
        impossible("de retirer", chemin);
    }
    synchroniser(dossier);
}

void connecter(Serveur& serveur, const std::string& chaine) {
    std::string message;
    serveur.connexion = ouvrirConnexion(chaine, serveur.nom, message);
    if (serveur.connexion == nullptr) {
        arreter(FinDuDemenagement::Dit, {}, message);
    }
}

[[noreturn]] void refuserReponse(const Serveur& serveur, const ReponseServeur& reponse) {
    arreter(FinDuDemenagement::RefusStatement, serveur.nom, reponse.message);
}

void exigerReponse(const Serveur& serveur, const ReponseServeur& reponse) {
    if (!reponse.fait) {
        refuserReponse(serveur, reponse);
    }
}

EtatDuServeur lireEtat(const Serveur& serveur) {
    EtatDuServeur lu;
    const ReponseServeur etat = lireEtatBoutique(serveur.get(), lu.etat, lu.version);
    if (etat.droitRefuse()) {
        arreter(FinDuDemenagement::Dit, {}, lectureInterdite(serveur.get(), serveur.nom));
    }
    exigerReponse(serveur, etat);
    if (lu.etat != EtatBoutique::Absente) {
        exigerReponse(serveur, lireJetonDeDemenagement(serveur.get(), lu.jeton));
    }
    return lu;
}

// Removes the marker of a return once it says nothing any more: the shop is marked moved out, or
// serveur.conf was removed by hand after the return was cut off and the shop is on the files.
void oublierLeRetour() {
    if (existe(MARQUE_RETOUR)) {
        retirer(MARQUE_RETOUR, DOSSIER_DONNEES);
    }
}

}  // namespace demenagement
