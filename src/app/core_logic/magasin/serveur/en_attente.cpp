// A till's saves kept on its own disk, one file each in donnee/en-attente/.
#include "app/core_logic/magasin/serveur/en_attente.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"

namespace {

// The first line of a kept save: what it is, and the version of its layout.
constexpr const char* ENTETE = "sauvegarde gardée 1";

// Makes `dossier` as donnee/ is (its mode and group), if it is not there. 0, or an errno.
int creerCommeDonnee(const std::string& dossier) {
    struct stat donnee {};
    if (::stat(DOSSIER_DONNEES, &donnee) != 0) {
        return errno;
    }
    if (::mkdir(dossier.c_str(), donnee.st_mode & 07777) != 0) {
        return errno == EEXIST ? 0 : errno;
    }
    // The group where this account may give it, and the mode again past the umask.
    static_cast<void>(::chown(dossier.c_str(), static_cast<uid_t>(-1), donnee.st_gid));
    static_cast<void>(::chmod(dossier.c_str(), donnee.st_mode & 07777));
    const int fd = ::open(DOSSIER_DONNEES, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
    return 0;
}

std::string cheminDe(const char* dossier, const std::string& jeton) {
    return std::string(dossier) + "/" + jeton;
}

// A float as the kept save holds it: every digit that reads it back as the same float.
std::string texteDe(float valeur) {
    char texte[64];
    std::snprintf(texte, sizeof texte, "%.9g", static_cast<double>(valeur));
    return texte;
}

// Whether `texte` is one whole float (as texteDe writes it), into `valeur`.
bool lireReel(const std::string& texte, float& valeur) {
    if (texte.empty()) {
        return false;
    }
    char* fin = nullptr;
    errno = 0;
    valeur = std::strtof(texte.c_str(), &fin);
    return errno == 0 && fin == texte.c_str() + texte.size();
}

bool lireEntier(const std::string& texte, long long& valeur) {
    if (texte.empty()) {
        return false;
    }
    char* fin = nullptr;
    errno = 0;
    valeur = std::strtoll(texte.c_str(), &fin, 10);
    return errno == 0 && fin == texte.c_str() + texte.size();
}

// Reads the kept save of the file `chemin`: false when it is not one, whole.
bool lire(const std::string& chemin, SauvegardeGardee& s) {
    std::string texte;
    const int fd = ouvrirDonnee(chemin.c_str());
    if (fd < 0) {
        return false;
    }
    char bloc[1024];
    ssize_t lu = 0;
    while ((lu = ::read(fd, bloc, sizeof bloc)) > 0 && texte.size() < 8192) {
        texte.append(bloc, static_cast<std::size_t>(lu));
    }
    fermerDonnee(fd);
    if (lu != 0) {
        return false;
    }
    std::vector<std::string> lignes;
    for (std::size_t debut = 0; debut < texte.size();) {
        const std::size_t fin = texte.find('\n', debut);
        if (fin == std::string::npos) {
            return false;  // a last line without its end: not written whole
        }
        lignes.push_back(texte.substr(debut, fin - debut));
        debut = fin + 1;
    }
    if (lignes.size() != 9 || lignes[0] != ENTETE) {
        return false;
    }
    const auto champ = [&](std::size_t i, const char* cle, std::string& valeur) {
        const std::string prefixe = std::string(cle) + "=";
        if (lignes[i].rfind(prefixe, 0) != 0) {
            return false;
        }
        valeur = lignes[i].substr(prefixe.size());
        return true;
    };
    std::string v[8];
    const char* cles[] = {"jeton", "identite", "client",    "lu",
                          "fin",   "credits",  "deduction", "moment"};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!champ(i + 1, cles[i], v[i])) {
            return false;
        }
    }
    long long client = 0;
    s.jeton = v[0];
    s.identite = v[1];
    s.fichier = chemin;
    if (s.jeton.empty() || !lireEntier(v[2], client) || !lireReel(v[3], s.lu) ||
        !lireReel(v[4], s.fin) || !lireReel(v[5], s.credits) || !lireReel(v[6], s.deduction) ||
        !lireEntier(v[7], s.moment) || client < 0 || client > 2147483647LL) {
        return false;
    }
    s.client = static_cast<int>(client);
    return true;
}

}  // namespace

int garderSauvegarde(const SauvegardeGardee& s) {
    if (const int erreur = creerCommeDonnee(DOSSIER_EN_ATTENTE); erreur != 0) {
        return erreur;
    }
    const std::string texte =
        std::string(ENTETE) + "\njeton=" + s.jeton + "\nidentite=" + s.identite +
        "\nclient=" + std::to_string(s.client) + "\nlu=" + texteDe(s.lu) +
        "\nfin=" + texteDe(s.fin) + "\ncredits=" + texteDe(s.credits) +
        "\ndeduction=" + texteDe(s.deduction) + "\nmoment=" + std::to_string(s.moment) + "\n";
    Contenu contenu;
    ajouterTexte(contenu, "%s", texte.c_str());
    const std::string chemin = cheminDe(DOSSIER_EN_ATTENTE, s.jeton);
    const ResultatRemplacement cree =
        ::access(FICHIER_SERVEUR, F_OK) == 0
            ? creerFichierComme(chemin.c_str(), contenu, FICHIER_SERVEUR)
            : creerFichier(chemin.c_str(), contenu, droitsParDefaut());
    return cree.fait() || cree.erreur == EEXIST ? 0 : (cree.erreur != 0 ? cree.erreur : EIO);
}

void oublierSauvegarde(const std::string& jeton) {
    if (::unlink(cheminDe(DOSSIER_EN_ATTENTE, jeton).c_str()) == 0) {
        const int fd = ::open(DOSSIER_EN_ATTENTE, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            static_cast<void>(::fsync(fd));
            ::close(fd);
        }
    }
}

std::vector<SauvegardeGardee> sauvegardesGardees() {
    std::vector<SauvegardeGardee> gardees;
    DIR* dossier = ::opendir(DOSSIER_EN_ATTENTE);
    if (dossier == nullptr) {
        return gardees;
    }
    std::vector<std::string> noms;
    while (const dirent* entree = ::readdir(dossier)) {
        // Dot names: a temporary of a run cut off while writing, never a kept save.
        if (entree->d_name[0] != '.') {
            noms.emplace_back(entree->d_name);
        }
    }
    ::closedir(dossier);
    std::sort(noms.begin(), noms.end());
    for (const std::string& nom : noms) {
        SauvegardeGardee s;
        const std::string chemin = cheminDe(DOSSIER_EN_ATTENTE, nom);
        struct stat etat {};
        if (::lstat(chemin.c_str(), &etat) == 0 && S_ISREG(etat.st_mode) && lire(chemin, s) &&
            s.jeton == nom) {
            gardees.push_back(std::move(s));
        }
    }
    return gardees;
}

bool sauvegardeGardeePour(int numero) {
    const std::vector<SauvegardeGardee> gardees = sauvegardesGardees();
    return std::any_of(gardees.begin(), gardees.end(),
                       [&](const SauvegardeGardee& s) { return s.client == numero; });
}

int mettreDeCote(const SauvegardeGardee& s) {
    if (const int erreur = creerCommeDonnee(DOSSIER_MIS_DE_COTE); erreur != 0) {
        return erreur;
    }
    if (::rename(s.fichier.c_str(), cheminDe(DOSSIER_MIS_DE_COTE, s.jeton).c_str()) != 0) {
        return errno;
    }
    for (const char* dossier : {DOSSIER_MIS_DE_COTE, DOSSIER_EN_ATTENTE}) {
        const int fd = ::open(dossier, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            static_cast<void>(::fsync(fd));
            ::close(fd);
        }
    }
    return 0;
}
