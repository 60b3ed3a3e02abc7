// What boutique-init --etat reports of the shop on the files of donnee/: everything read as a
// session would find it, nothing locked, created, swept or changed, and the password file's
// content never opened.
#include "app/core_logic/magasin/fichiers/etat_fichiers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/temporaires.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/tables.hpp"

namespace {

// The entry at `chemin` (through a symbolic link with `suivre`, as donnee/ itself is taken).
EntreeDuDossier entreeDe(const char* chemin, bool suivre = false) {
    EntreeDuDossier entree;
    entree.chemin = chemin;
    struct stat etat {};
    if ((suivre ? ::stat(chemin, &etat) : ::lstat(chemin, &etat)) != 0) {
        entree.erreur = errno;
        entree.sorte = errno == ENOENT ? SorteDEntree::Absente : SorteDEntree::Illisible;
        return entree;
    }
    if (S_ISREG(etat.st_mode)) {
        entree.sorte = SorteDEntree::Fichier;
    } else if (S_ISDIR(etat.st_mode)) {
        entree.sorte = SorteDEntree::Dossier;
    } else if (S_ISLNK(etat.st_mode)) {
        entree.sorte = SorteDEntree::Lien;
    } else {
        entree.sorte = SorteDEntree::Autre;
    }
    entree.proprietaire = nomDuCompte(etat.st_uid);
    entree.groupe = nomDuGroupe(etat.st_gid);
    entree.mode = static_cast<unsigned>(etat.st_mode & 07777);
    return entree;
}

// Where donnee/ is, from the root: its real path when it resolves, else under the working
// directory.
std::string cheminDuDossier() {
    if (char* reel = ::realpath(DOSSIER_DONNEES, nullptr); reel != nullptr) {
        std::string chemin = reel;
        std::free(reel);
        return chemin;
    }
    char ici[PATH_MAX];
    if (::getcwd(ici, sizeof ici) == nullptr) {
        return DOSSIER_DONNEES;
    }
    return std::string(ici) + "/" + DOSSIER_DONNEES;
}

// What the load `chargement` says of its table's file, as a session would read it now.
TableDuDossier tableDe(const Chargement& chargement) {
    TableDuDossier table;
    table.enregistrements = chargement.lignes;
    table.entree = entreeDe(chargement.chemin);
    ArretDeLecture arret;
    if (chargement.erreurOuverture == ENOENT) {
        table.lecture = LectureDeTable::Absente;
    } else if (chargement.erreurOuverture != 0) {
        table.lecture = LectureDeTable::Impossible;
        table.erreur = chargement.erreurOuverture;
    } else if (chargement.erreurLecture != 0) {
        table.lecture = LectureDeTable::Interrompue;
        table.erreur = chargement.erreurLecture;
    } else if (arretDeLecture(chargement, arret)) {
        table.lecture = arret.deborde ? LectureDeTable::Deborde : LectureDeTable::Illisible;
        table.arret = arret.enregistrement;
        table.ligne = arret.ligne;
    }
    return table;
}

// Whether this account may use the lock file as a session opens it (read and write), or create
// it where it is missing.
void accesAuVerrou(RapportDesFichiers& r) {
    switch (r.verrou.sorte) {
        case SorteDEntree::Absente:
            r.accesVerrou = r.accesDossier == 0 ? AccesAuVerrou::ACreer : AccesAuVerrou::NonCreable;
            return;
        case SorteDEntree::Fichier:
            if (::faccessat(AT_FDCWD, FICHIER_VERROU, R_OK | W_OK, AT_EACCESS) == 0) {
                r.accesVerrou = AccesAuVerrou::Ouvrable;
            } else {
                r.accesVerrou = AccesAuVerrou::Interdit;
                r.erreurVerrou = errno;
            }
            return;
        case SorteDEntree::Illisible:
            r.accesVerrou = AccesAuVerrou::Interdit;
            r.erreurVerrou = r.verrou.erreur;
            return;
        case SorteDEntree::Dossier:
        case SorteDEntree::Lien:
        case SorteDEntree::Autre:
            break;
    }
    r.accesVerrou = AccesAuVerrou::PasUnFichier;
}

// The sessions that the lock file's bytes show; none without a lock file.
void lireSessions(RapportDesFichiers& r) {
    SessionsDesFichiers& s = r.sessions;
    if (r.verrou.sorte == SorteDEntree::Absente) {
        s.lues = true;
        return;
    }
    VerrousTenus tenus;
    const int erreur = lireVerrousTenus(tenus);
    s.lues = erreur == 0 || erreur == ENOENT;
    s.erreur = s.lues ? 0 : erreur;
    s.bureau = tenus.responsable;
    s.clients = tenus.clients;
    s.tousLesClients = tenus.tousLesClients;
    s.donneesRetenues = tenus.donnees;
}

void lireTemporaires(RapportDesFichiers& r) {
    const int fd = ::open(DOSSIER_DONNEES, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        r.erreurTemporaires = errno;
        return;
    }
    r.erreurTemporaires = listerTemporaires(fd, r.temporaires);
    ::close(fd);
}

// What keeps a till's session from opening, from the first fact that does.
void juger(RapportDEtat& rapport) {
    const RapportDesFichiers& r = rapport.fichiers;
    const auto empeche = [&](Empechement e, int erreur = 0) {
        rapport.empechement = e;
        rapport.erreur = erreur;
    };
    if (r.entreeDossier.sorte == SorteDEntree::Absente) {
        empeche(Empechement::DossierAbsent);
    } else if (r.entreeDossier.sorte == SorteDEntree::Illisible) {
        empeche(Empechement::DossierIllisible, r.entreeDossier.erreur);
    } else if (r.entreeDossier.sorte != SorteDEntree::Dossier) {
        empeche(Empechement::PasUnDossier);
    } else if (r.accesDossier != 0) {
        empeche(Empechement::DossierInterdit, r.accesDossier);
    } else if (r.accesVerrou == AccesAuVerrou::PasUnFichier) {
        empeche(Empechement::VerrouPasUnFichier);
    } else if (r.accesVerrou == AccesAuVerrou::Interdit) {
        empeche(Empechement::VerrouInterdit, r.erreurVerrou);
    } else if (!r.sessions.lues) {
        empeche(Empechement::VerrouIllisible, r.sessions.erreur);
    } else if (r.sessions.donneesRetenues) {
        empeche(Empechement::DonneesRetenues);
    }
}

}  // namespace

namespace magasin_fichiers {

RapportDEtat rapporter() {
    RapportDEtat rapport;
    rapport.sorte = SorteDeMagasin::Fichiers;
    RapportDesFichiers& r = rapport.fichiers;
    r.dossier = cheminDuDossier();
    r.entreeDossier = entreeDe(DOSSIER_DONNEES, true);
    if (r.entreeDossier.sorte == SorteDEntree::Dossier) {
        r.accesDossier =
            ::faccessat(AT_FDCWD, DOSSIER_DONNEES, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
        Instantane t;
        r.tables[0] = tableDe(lireArticles(t.ref, t.poids, t.volume, t.prix, TAILLE_MAX));
        r.tables[1] = tableDe(lire_clients(t.numClient, t.cagnotte, t.etat, TAILLE_MAX));
        r.motDePasse = entreeDe(FICHIER_MDP);
        r.verrou = entreeDe(FICHIER_VERROU);
        accesAuVerrou(r);
        lireSessions(r);
        lireTemporaires(r);
    }
    juger(rapport);
    return rapport;
}

}  // namespace magasin_fichiers
