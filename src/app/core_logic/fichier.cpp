// Data files: opening one safely, replacing one without ever losing it or its owner, and the
// locks that let sessions share donnee/.
#include "app/core_logic/fichier.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core_logic/format.hpp"

namespace {

// Keeps errno as the first failure left it while the cleanup calls run.
struct GardeErrno {
    int valeur = errno;
    ~GardeErrno() { errno = valeur; }
};

// Permission bits for a new file that replaces nothing: 0666 less the umask.
mode_t droitsParDefaut() {
    const mode_t masque = ::umask(0);
    ::umask(masque);
    return 0666 & ~masque;
}

std::string dossierDe(const std::string& chemin) {
    const std::size_t barre = chemin.rfind('/');
    return barre == std::string::npos ? "." : chemin.substr(0, barre);
}

std::string nomDe(const std::string& chemin) {
    const std::size_t barre = chemin.rfind('/');
    return barre == std::string::npos ? chemin : chemin.substr(barre + 1);
}

// Whether the file at `chemin` may be replaced: a file that exists but that this user may not
// write (a read-only catalogue) is refused as opening it for writing would be, rather than
// silently replaced by the rename.
bool remplacable(const char* chemin) {
    if (::faccessat(AT_FDCWD, chemin, F_OK, AT_EACCESS) != 0) {
        return true;  // a new file: creating the temporary file will say whether it can be
    }
    return ::faccessat(AT_FDCWD, chemin, W_OK, AT_EACCESS) == 0;
}

// The lock file of donnee/, open for the rest of the process once preparerVerrous has opened
// it; -1 before, and for a run that goes without locks.
int fdVerrou = -1;
bool verrousPrets = false;
int profondeurDonnees = 0;    // nested holds of the data lock
bool verrouConfirme = false;  // a lock of this run stood on the file named FICHIER_VERROU
bool perdu = false;           // the lock file was lost after that: nothing is written any more
bool perteSignalee = false;
// What is left of the budget of an AttenteCommune, while one lives.
bool attenteCommune = false;
std::chrono::steady_clock::duration attenteRestante{};

// One byte of the lock file locked for writing, or unlocked, by an open-file-description lock:
// it belongs to this open file, not to the process, and the system releases it whatever ends
// the process. Returns 0, -1 when another session holds it, -2 with errno set.
int poserVerrou(off_t octet, short type) {
    struct flock verrou {};
    verrou.l_type = type;
    verrou.l_whence = SEEK_SET;
    verrou.l_start = octet;
    verrou.l_len = 1;
    if (::fcntl(fdVerrou, F_OFD_SETLK, &verrou) != 0) {
        return errno == EAGAIN || errno == EACCES ? -1 : -2;
    }
    return 0;
}

// Whether a lock on the lock file that this run has open still excludes every other run: it is
// still the file named FICHIER_VERROU, which they all open (a lock on a file that was removed or
// replaced excludes nobody), or donnee/ itself is gone, where no run can work (the saves say
// why they fail).
bool verrouToujoursNomme() {
    struct stat ouvert {};
    struct stat nomme {};
    if (::lstat(FICHIER_VERROU, &nomme) != 0) {
        return errno == ENOENT && ::access(DOSSIER_DONNEES, F_OK) != 0 && errno == ENOENT;
    }
    return ::fstat(fdVerrou, &ouvert) == 0 && ouvert.st_dev == nomme.st_dev &&
           ouvert.st_ino == nomme.st_ino;
}

// Whether this run may write in donnee/ at all: when it may not (or there is no donnee/), it can
// overwrite nobody, and it goes without locks; the savers will say why they fail.
bool peutEcrireDonnees() {
    return ::faccessat(AT_FDCWD, DOSSIER_DONNEES, W_OK, AT_EACCESS) == 0;
}

// The extended attribute that holds a file's access ACL, where the file system has ACLs.
constexpr const char* ACL_ACCES = "system.posix_acl_access";

// Gives the open file `fd` exactly the access ACL of the file at `modele`, or none when it has
// none (one that `fd` inherited from its directory's default ACL is removed). True when done, and
// where the file system has no ACLs (ENOTSUP); false with errno set otherwise. Setting an ACL
// also sets the group bits of the mode from its mask: a fchmod must come after, not before.
bool copierAcl(const char* modele, int fd) {
    std::vector<char> acl;
    ssize_t taille = 0;
    do {
        taille = ::lgetxattr(modele, ACL_ACCES, nullptr, 0);
        if (taille > 0) {
            acl.resize(static_cast<std::size_t>(taille));
            taille = ::lgetxattr(modele, ACL_ACCES, acl.data(), acl.size());
        }
    } while (taille < 0 && errno == ERANGE);  // the ACL grew between the two calls
    if (taille >= 0) {
        return ::fsetxattr(fd, ACL_ACCES, acl.data(), static_cast<std::size_t>(taille), 0) == 0 ||
               errno == ENOTSUP;
    }
    if (errno == ENOTSUP) {
        return true;  // no ACLs on this file system: there is nothing to keep
    }
    if (errno != ENODATA) {
        return false;
    }
    return ::fremovexattr(fd, ACL_ACCES) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// The data file whose group, read and write bits and ACL the lock file follows: client.txt, else
// articles.txt, when it is a regular file (a link is no data file); its state goes into `etat`.
const char* modeleDuVerrou(struct stat& etat) {
    for (const char* modele : {FICHIER_CLIENTS, FICHIER_ARTICLES}) {
        if (::lstat(modele, &etat) == 0 && S_ISREG(etat.st_mode)) {
            return modele;
        }
    }
    return nullptr;
}

// The read and write bits of the lock file for a data file of mode `mode`: the data file's, and
// always its own owner's, who could not open it again otherwise (a read-only catalogue).
mode_t droitsVerrouPour(mode_t mode) {
    return (mode & 0666) | S_IRUSR | S_IWUSR;
}

// Gives the lock file `fd` the group, read and write bits and access ACL of the data files, so
// that every account that may write them may lock too. What the system refuses is left as it is.
void alignerSurDonnees(int fd) {
    struct stat etat {};
    const char* modele = modeleDuVerrou(etat);
    if (modele == nullptr) {
        return;
    }
    static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), etat.st_gid));
    static_cast<void>(copierAcl(modele, fd));
    static_cast<void>(::fchmod(fd, droitsVerrouPour(etat.st_mode)));
}

// What every temporary name carries between the data file's name and its random part: a word
// between tildes, which nobody types when naming a copy by hand, so that the sweep never takes
// a person's file (".client.txt.241224", ".articles.txt.Copie1").
constexpr std::string_view MARQUE_TEMPORAIRE = "~boutique~";

// The six random characters of a temporary name.
constexpr std::size_t LONGUEUR_ALEA = 6;

// Six characters drawn at random from the letters and digits.
std::string tirerAlea() {
    static constexpr std::string_view LETTRES_CHIFFRES =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char octets[LONGUEUR_ALEA];
    if (::getrandom(octets, sizeof octets, 0) != static_cast<ssize_t>(sizeof octets)) {
        std::random_device source;
        for (unsigned char& o : octets) {
            o = static_cast<unsigned char>(source());
        }
    }
    std::string alea(LONGUEUR_ALEA, ' ');
    for (std::size_t i = 0; i < LONGUEUR_ALEA; ++i) {
        alea[i] = LETTRES_CHIFFRES[octets[i] % LETTRES_CHIFFRES.size()];
    }
    return alea;
}

// Creates the temporary file for `chemin` in `dossier`, readable and writable by this run
// alone; its name goes into `temporaire`. Returns its descriptor, or -1 with errno set. Every
// name it makes is one the sweep recognises, so a run killed at any point leaves nothing that
// the next run will not remove.
int creerTemporaire(const std::string& dossier, const std::string& chemin,
                    std::string& temporaire) {
    constexpr int ESSAIS = 100;
    for (int essai = 0; essai < ESSAIS; ++essai) {
        // A leading dot keeps the temporary file apart from the data files; a run killed before
        // the rename leaves only such a file, which no loader ever opens.
        temporaire = dossier + "/" + nomTemporaire(chemin.c_str());
        const int fd =
            ::open(temporaire.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;  // errno EEXIST
}

// Whether the account `uid` belongs to the group `gid` (as its main group or as a member).
bool membreDuGroupe(uid_t uid, gid_t gid) {
    std::vector<char> tampon(16 * 1024);
    passwd compte{};
    passwd* trouve = nullptr;
    if (::getpwuid_r(uid, &compte, tampon.data(), tampon.size(), &trouve) != 0 ||
        trouve == nullptr) {
        return false;
    }
    if (compte.pw_gid == gid) {
        return true;
    }
    const std::string nom = compte.pw_name;
    group groupe{};
    group* g = nullptr;
    std::vector<char> tamponGroupe(64 * 1024);
    if (::getgrgid_r(gid, &groupe, tamponGroupe.data(), tamponGroupe.size(), &g) != 0 ||
        g == nullptr) {
        return false;
    }
    for (char** membre = groupe.gr_mem; *membre != nullptr; ++membre) {
        if (nom == *membre) {
            return true;
        }
    }
    return false;
}

// The read and write bits that the permission class of a file gives someone, from its mode.
constexpr mode_t LECTURE_ECRITURE = 06;
mode_t bitsProprietaire(mode_t mode) {
    return (mode >> 6) & LECTURE_ECRITURE;
}
mode_t bitsGroupe(mode_t mode) {
    return (mode >> 3) & LECTURE_ECRITURE;
}
mode_t bitsAutres(mode_t mode) {
    return mode & LECTURE_ECRITURE;
}

// Whether a file owned by `neuf` (its uid and gid), with the old mode, would give the old
// file's owner or group less reading or writing than they had.
bool retireAcces(const struct stat& ancien, uid_t uidNeuf, gid_t gidNeuf) {
    const mode_t mode = ancien.st_mode;
    mode_t proprietaire = bitsAutres(mode);
    if (uidNeuf == ancien.st_uid) {
        proprietaire = bitsProprietaire(mode);
    } else if (membreDuGroupe(ancien.st_uid, gidNeuf)) {
        proprietaire = bitsGroupe(mode);
    }
    const mode_t groupe = gidNeuf == ancien.st_gid ? bitsGroupe(mode) : bitsAutres(mode);
    return (bitsProprietaire(mode) & ~proprietaire) != 0 || (bitsGroupe(mode) & ~groupe) != 0;
}

// Gives the new file `fd` the old file's owner and group wherever the system allows it (root:
// both; another account: the group, when it belongs to it). False, with errno EPERM, when what
// could be kept would take access away from the old file's owner or group.
bool garderProprietaire(int fd, const struct stat& ancien) {
    if (::fchown(fd, ancien.st_uid, ancien.st_gid) == 0) {
        return true;
    }
    static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), ancien.st_gid));
    struct stat neuf {};
    if (::fstat(fd, &neuf) != 0) {
        return false;
    }
    if (retireAcces(ancien, neuf.st_uid, neuf.st_gid)) {
        errno = EPERM;
        return false;
    }
    return true;
}

// Syncs the directory `dossier`, so that a rename or a link in it lasts. False with errno set.
// A directory that this run may write but not read cannot be opened to be synced at all: that
// is its owner's choice, not a failure of the save.
bool synchroniserDossier(const std::string& dossier) {
    const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno == EACCES;
    }
    const bool fait = ::fsync(fd) == 0;
    GardeErrno garde;
    ::close(fd);
    return fait;
}

// The tables of this run that were not read whole, with the errno of the read that failed.
std::map<std::string, int>& lecturesIncompletes() {
    static std::map<std::string, int> lectures;
    return lectures;
}

// Where this run's latest load of each file stopped: the rows it stored, and whether anything
// followed them.
struct Arret {
    int lignes = 0;
    bool reste = false;
    bool operator==(const Arret&) const = default;
};
std::map<std::string, Arret>& arretsDesChargements() {
    static std::map<std::string, Arret> arrets;
    return arrets;
}

// Appends to `fd` the bytes of `source` from `debut` to its end, in blocks, never the whole at
// once. False with errno set when a read or a write fails; `lu` is false then when it was the
// read.
bool copierReste(int fd, int source, off_t debut, bool& lu) {
    lu = true;
    char bloc[TAILLE_BLOC];
    for (;;) {
        const ssize_t n = ::pread(source, bloc, sizeof bloc, debut);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            lu = false;
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!ecrireTout(fd, bloc, static_cast<std::size_t>(n))) {
            return false;
        }
        debut += n;
    }
}

// A run killed between the creation of a temporary file and its rename leaves it behind. Every
// run that writes holds the lock, so once it is held no such file can still be in use.
void retirerTemporaires(int fdDossier) {
    const int fd = ::dup(fdDossier);
    DIR* dossier = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dossier == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    while (const dirent* entree = ::readdir(dossier)) {
        struct stat etat {};
        if (estTemporaire(entree->d_name) &&
            ::fstatat(fdDossier, entree->d_name, &etat, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(etat.st_mode)) {
            ::unlinkat(fdDossier, entree->d_name, 0);
        }
    }
    ::closedir(dossier);
}

}  // namespace

std::string nomTemporaire(const char* chemin) {
    return "." + nomDe(chemin) + "." + std::string(MARQUE_TEMPORAIRE) + tirerAlea();
}

bool estTemporaire(std::string_view nom) {
    for (const char* chemin : {FICHIER_ARTICLES, FICHIER_CLIENTS, FICHIER_MDP}) {
        const std::string prefixe = "." + nomDe(chemin) + "." + std::string(MARQUE_TEMPORAIRE);
        if (nom.size() == prefixe.size() + LONGUEUR_ALEA &&
            nom.substr(0, prefixe.size()) == prefixe &&
            std::all_of(nom.begin() + static_cast<std::ptrdiff_t>(prefixe.size()), nom.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
            return true;
        }
    }
    return false;
}

void ajouterTexte(Contenu& contenu, const char* format, ...) {
    if (contenu.deborde) {
        return;
    }
    va_list args;
    // The same formatting as the screens, so that a file never holds -0.00 either.
    va_start(args, format);
    char* fin = nullptr;
    const Formatage f = formaterCourant(contenu.octets + contenu.taille,
                                        contenu.octets + Contenu::CAPACITE, fin, format, args);
    va_end(args);
    if (f == Formatage::Fait) {
        contenu.taille = static_cast<std::size_t>(fin - contenu.octets);
    } else {
        contenu.deborde = true;
    }
}

void noterLecture(const char* chemin, int erreur) {
    if (erreur == 0) {
        lecturesIncompletes().erase(chemin);
    } else {
        lecturesIncompletes()[chemin] = erreur;
    }
}

namespace {

// remplacerFichier, with after `contenu` the bytes of `source` (when it is not -1) from `debut`.
int remplacer(const char* chemin, const Contenu& contenu, int source, off_t debut) {
    if (const auto lecture = lecturesIncompletes().find(chemin);
        lecture != lecturesIncompletes().end()) {
        errno = lecture->second;
        return REMPLACEMENT_LECTURE_INCOMPLETE;
    }
    if (contenu.deborde) {
        errno = EFBIG;
        return REMPLACEMENT_ECHOUE;
    }
    const std::string dossier = dossierDe(chemin);
    struct stat ancien {};
    const bool remplace = ::lstat(chemin, &ancien) == 0;
    if (remplace && S_ISLNK(ancien.st_mode)) {
        // A link is no data file: replacing it would give its target's content a new home, and
        // following it would write wherever it points.
        errno = ELOOP;
        return REMPLACEMENT_ECHOUE;
    }
    if (!remplacable(chemin)) {
        return REMPLACEMENT_ECHOUE;  // errno says why (EACCES, EROFS)
    }
    // Read, write and execute bits only: a set-id or sticky bit is nobody's to give a data file.
    const mode_t droits = remplace ? (ancien.st_mode & 0777) : droitsParDefaut();

    std::string temporaire;
    const int fd = creerTemporaire(dossier, chemin, temporaire);
    if (fd < 0) {
        return REMPLACEMENT_ECHOUE;
    }
    int code = REMPLACEMENT_ECHOUE;
    bool lu = true;
    bool ecrit = ecrireTout(fd, contenu.octets, contenu.taille) &&
                 (source < 0 || copierReste(fd, source, debut, lu));
    if (!lu) {
        code = REMPLACEMENT_LECTURE_INCOMPLETE;
    }
    if (ecrit && remplace && !garderProprietaire(fd, ancien)) {
        code = REMPLACEMENT_PROPRIETAIRE;
        ecrit = false;
    }
    // Before the fchmod, which then sets the group bits as the old mode has them (the ACL's mask).
    if (ecrit && remplace && !copierAcl(chemin, fd)) {
        code = REMPLACEMENT_ACL;
        ecrit = false;
    }
    ecrit = ecrit && ::fchmod(fd, droits) == 0 && ::fsync(fd) == 0;
    if (!ecrit) {
        GardeErrno garde;
        ::close(fd);
        ::unlink(temporaire.c_str());
        return code;
    }
    if (::close(fd) != 0 || ::rename(temporaire.c_str(), chemin) != 0) {
        GardeErrno garde;
        ::unlink(temporaire.c_str());
        return REMPLACEMENT_ECHOUE;
    }
    // The rename is only lasting once the directory itself reaches the disk.
    return synchroniserDossier(dossier) ? REMPLACEMENT_FAIT : REMPLACEMENT_NON_DURABLE;
}

}  // namespace

int remplacerFichier(const char* chemin, const Contenu& contenu) {
    return remplacer(chemin, contenu, -1, 0);
}

int remplacerApresRelecture(const char* chemin, const Contenu& contenu, const Relecture& relu) {
    return remplacer(chemin, contenu, relu.fd, relu.chargement.debutReste);
}

void noterArret(const Chargement& chargement) {
    arretsDesChargements()[chargement.chemin] = {chargement.lignes, chargement.reste};
}

void oublierChargements() {
    lecturesIncompletes().clear();
    arretsDesChargements().clear();
}

int refusDeRelecture(const Relecture& relu, bool commeLeChargement) {
    const Chargement& lu = relu.chargement;
    if (const auto lecture = lecturesIncompletes().find(lu.chemin);
        lecture != lecturesIncompletes().end()) {
        errno = lecture->second;
        return REMPLACEMENT_LECTURE_INCOMPLETE;
    }
    if (lu.erreurOuverture == ENOENT) {
        return REMPLACEMENT_FAIT;  // the file is gone: nothing in it can be lost
    }
    if (lu.erreurOuverture != 0) {
        errno = lu.erreurOuverture;
        return REMPLACEMENT_ECHOUE;
    }
    if (lu.erreurLecture != 0) {
        errno = lu.erreurLecture;
        return REMPLACEMENT_LECTURE_INCOMPLETE;
    }
    // The table written stands for the rows that this run loaded: over a file whose records
    // now stop elsewhere, it would drop rows or write some twice.
    if (const auto arret = arretsDesChargements().find(lu.chemin);
        commeLeChargement && arret != arretsDesChargements().end() &&
        !(arret->second == Arret{lu.lignes, lu.reste})) {
        errno = ESTALE;
        return REMPLACEMENT_LECTURE_INCOMPLETE;
    }
    return REMPLACEMENT_FAIT;
}

int echecDuVerrou(int resultat) {
    if (resultat == VERROU_PERDU) {
        return REMPLACEMENT_VERROU_PERDU;
    }
    return resultat == VERROU_OCCUPE ? REMPLACEMENT_VERROU : REMPLACEMENT_ECHOUE;
}

int remplacerSousVerrou(const char* chemin, const Contenu& contenu) {
    const GardeDonnees garde;
    if (garde.resultat != 0) {
        return echecDuVerrou(garde.resultat);
    }
    return remplacerFichier(chemin, contenu);
}

int creerFichier(const char* chemin, const Contenu& contenu, mode_t droits) {
    if (contenu.deborde) {
        errno = EFBIG;
        return REMPLACEMENT_ECHOUE;
    }
    const std::string dossier = dossierDe(chemin);
    std::string temporaire;
    const int fd = creerTemporaire(dossier, chemin, temporaire);
    if (fd < 0) {
        return REMPLACEMENT_ECHOUE;
    }
    // Written and synced whole under its temporary name, then given its real name by a link,
    // which fails when the name exists: at no moment is there a partial file at `chemin`.
    const bool ecrit = ecrireTout(fd, contenu.octets, contenu.taille) &&
                       ::fchmod(fd, droits) == 0 && ::fsync(fd) == 0;
    const bool ferme = ::close(fd) == 0;
    const bool lie = ecrit && ferme && ::link(temporaire.c_str(), chemin) == 0;
    {
        GardeErrno garde;
        ::unlink(temporaire.c_str());
    }
    if (!lie) {
        return REMPLACEMENT_ECHOUE;
    }
    return synchroniserDossier(dossier) ? REMPLACEMENT_FAIT : REMPLACEMENT_NON_DURABLE;
}

int preparerVerrous() {
    if (verrousPrets) {
        return 0;
    }
    int fd = ::open(FICHIER_VERROU, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    droitsParDefaut());
    bool existant = false;
    if (fd < 0 && errno == EEXIST) {
        existant = true;
        fd = ::open(FICHIER_VERROU, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        const int erreur = errno;
        if (!peutEcrireDonnees()) {
            verrousPrets = true;  // without locks: this run cannot write anything
            return 0;
        }
        errno = erreur;
        // A lock file of rights that do not follow the data files: its owner can mend it.
        return existant && erreur == EACCES ? VERROU_INACCESSIBLE : VERROU_IMPOSSIBLE;
    }
    struct stat etat {};
    int erreur = 0;
    if (::fstat(fd, &etat) != 0) {
        erreur = errno;
    } else if (!S_ISREG(etat.st_mode)) {
        erreur = EINVAL;  // a FIFO or a device: no lock file
    }
    if (erreur != 0) {
        ::close(fd);
        errno = erreur;
        return -2;
    }
    fdVerrou = fd;
    verrousPrets = true;
    alignerVerrou();
    return 0;
}

namespace {

// Takes the lock on `octet` (poserVerrou), then checks that it stands on the file named
// FICHIER_VERROU. At the run's first lock, a mismatch is a race with the file's creation (it was
// replaced between this run's open and its lock): nothing is held or loaded yet, so the file is
// opened and locked again. After that, the run has lost it: VERROU_PERDU, nothing held.
int verrouillerOctet(off_t octet) {
    constexpr int ESSAIS = 10;  // a file replaced again and again is lost all the same
    for (int essai = 1;; ++essai) {
        const int resultat = perdu ? VERROU_PERDU : poserVerrou(octet, F_WRLCK);
        if (resultat != VERROU_PRIS) {
            return resultat;
        }
        if (verrouToujoursNomme()) {
            verrouConfirme = true;
            return VERROU_PRIS;
        }
        static_cast<void>(poserVerrou(octet, F_UNLCK));
        if (verrouConfirme || essai == ESSAIS) {
            perdu = true;
            return VERROU_PERDU;
        }
        ::close(fdVerrou);
        fdVerrou = -1;
        verrousPrets = false;
        if (preparerVerrous() != 0) {
            return VERROU_IMPOSSIBLE;
        }
        if (fdVerrou < 0) {
            return VERROU_PRIS;  // this run may no longer write in donnee/: it goes without locks
        }
    }
}

}  // namespace

bool verrouPerdu() {
    return perdu;
}

bool perteDuVerrouASignaler() {
    if (!perdu || perteSignalee) {
        return false;
    }
    perteSignalee = true;
    return true;
}

AttenteCommune::AttenteCommune() {
    attenteCommune = true;
    attenteRestante = ATTENTE_VERROU_MAX;
}

AttenteCommune::~AttenteCommune() {
    attenteCommune = false;
}

void alignerVerrou() {
    struct stat etat {};
    // Only the run that owns it: another account may not change its group and mode, and root
    // leaves another account's file as that account made it.
    if (fdVerrou >= 0 && ::fstat(fdVerrou, &etat) == 0 && etat.st_uid == ::geteuid()) {
        GardeErrno garde;
        alignerSurDonnees(fdVerrou);
    }
}

bool droitsDuVerrou(gid_t& groupe, mode_t& droits) {
    struct stat etat {};
    if (modeleDuVerrou(etat) == nullptr) {
        return false;
    }
    groupe = etat.st_gid;
    droits = droitsVerrouPour(etat.st_mode);
    return true;
}

int prendreVerrouDonnees() {
    if (perdu) {
        return VERROU_PERDU;
    }
    if (fdVerrou < 0 || profondeurDonnees > 0) {
        if (fdVerrou >= 0) {
            ++profondeurDonnees;
        }
        return 0;
    }
    // Held for milliseconds by a load or a save: a few seconds of waiting are plenty, and a
    // run never waits forever.
    const auto debut = std::chrono::steady_clock::now();
    const auto limite = debut + (attenteCommune ? attenteRestante : ATTENTE_VERROU_MAX);
    auto pause = std::chrono::microseconds(200);
    int resultat = VERROU_OCCUPE;
    for (;;) {
        resultat = verrouillerOctet(OCTET_DONNEES);
        if (resultat != VERROU_OCCUPE || std::chrono::steady_clock::now() >= limite) {
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    if (attenteCommune) {
        attenteRestante -= std::min(attenteRestante, std::chrono::steady_clock::now() - debut);
    }
    if (resultat != VERROU_PRIS || fdVerrou < 0) {
        return resultat;
    }
    profondeurDonnees = 1;
    // Every run that writes holds this lock, so a temporary file found now is no save's any
    // more: only a run killed during a save leaves one.
    const int fdDossier = ::open(DOSSIER_DONNEES, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDossier >= 0) {
        retirerTemporaires(fdDossier);
        ::close(fdDossier);
    }
    return 0;
}

void rendreVerrouDonnees() {
    if (fdVerrou < 0 || profondeurDonnees == 0) {
        return;
    }
    if (--profondeurDonnees == 0) {
        GardeErrno garde;
        static_cast<void>(poserVerrou(OCTET_DONNEES, F_UNLCK));
    }
}

int verrouillerResponsable() {
    return fdVerrou < 0 ? 0 : verrouillerOctet(OCTET_RESPONSABLE);
}

int verrouillerClient(int numero) {
    if (fdVerrou < 0) {
        return 0;
    }
    return verrouillerOctet(octetDuClient(numero));
}

bool clientServiAilleurs(int numero) {
    if (fdVerrou < 0) {
        return false;
    }
    // The system says which lock would stand in the way of this one; this run's own are none.
    struct flock verrou {};
    verrou.l_type = F_WRLCK;
    verrou.l_whence = SEEK_SET;
    verrou.l_start = octetDuClient(numero);
    verrou.l_len = 1;
    return ::fcntl(fdVerrou, F_OFD_GETLK, &verrou) == 0 && verrou.l_type != F_UNLCK;
}

void deverrouillerClient(int numero) {
    if (fdVerrou >= 0) {
        GardeErrno garde;
        static_cast<void>(poserVerrou(octetDuClient(numero), F_UNLCK));
    }
}

int verrouillerDonnees() {
    const int pret = preparerVerrous();
    return pret != 0 ? pret : prendreVerrouDonnees();
}

void deverrouillerDonnees() {
    if (fdVerrou >= 0) {
        ::close(fdVerrou);  // releases every lock of this open file
        fdVerrou = -1;
    }
    verrousPrets = false;
    profondeurDonnees = 0;
    verrouConfirme = false;
    perdu = false;
    perteSignalee = false;
}

int ouvrirDonnee(const char* chemin) {
    // Opened without blocking, so that a FIFO put in a data file's place cannot hang the run,
    // then refused unless it is a regular file: a directory or a device is no table.
    // Never through a symbolic link: whoever may write in donnee/ could point one at a file of
    // another account, which this run would then show and replace.
    const int fd = ::open(chemin, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat etat {};
    int erreur = 0;
    if (::fstat(fd, &etat) != 0) {
        erreur = errno;
    } else if (S_ISDIR(etat.st_mode)) {
        erreur = EISDIR;
    } else if (!S_ISREG(etat.st_mode)) {
        erreur = EINVAL;  // a FIFO, a socket, a device
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        erreur = errno;
    }
    if (erreur != 0) {
        ::close(fd);
        errno = erreur;
        return -1;
    }
    return fd;
}

void fermerDonnee(int fd) {
    ::close(fd);
}
