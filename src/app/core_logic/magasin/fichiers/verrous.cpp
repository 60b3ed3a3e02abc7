// The locks that let sessions share donnee/: the lock file, the data lock and the session locks.
#include "app/core_logic/magasin/fichiers/verrous.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/temporaires.hpp"

namespace {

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

constexpr ResultatVerrou PRIS{};

ResultatVerrou echec(IssueVerrou issue, int erreur) {
    return {issue, erreur};
}

// One byte of the lock file (or `longueur` from it, 0: all the rest however far) locked for
// writing, or unlocked, by an open-file-description lock: it belongs to this open file, not to
// the process, and the system releases it whatever ends the process.
ResultatVerrou poserVerrou(off_t octet, short type, off_t longueur = 1) {
    struct flock verrou {};
    verrou.l_type = type;
    verrou.l_whence = SEEK_SET;
    verrou.l_start = octet;
    verrou.l_len = longueur;
    if (::fcntl(fdVerrou, F_OFD_SETLK, &verrou) != 0) {
        const int erreur = errno;
        return erreur == EAGAIN || erreur == EACCES ? echec(IssueVerrou::Occupe, erreur)
                                                    : echec(IssueVerrou::Impossible, erreur);
    }
    return PRIS;
}

// Unlocks one byte of the lock file; an unlock that fails leaves nothing this run could mend.
void leverVerrou(off_t octet) {
    static_cast<void>(poserVerrou(octet, F_UNLCK));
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

// Takes the lock on `octet` (poserVerrou), then checks that it stands on the file named
// FICHIER_VERROU. At the run's first lock, a mismatch is a race with the file's creation (it was
// replaced between this run's open and its lock): nothing is held or loaded yet, so the file is
// opened and locked again. After that, the run has lost it: Perdu, nothing held.
ResultatVerrou verrouillerOctet(off_t octet) {
    constexpr int ESSAIS = 10;  // a file replaced again and again is lost all the same
    for (int essai = 1;; ++essai) {
        const ResultatVerrou resultat =
            perdu ? echec(IssueVerrou::Perdu, 0) : poserVerrou(octet, F_WRLCK);
        if (!resultat.pris()) {
            return resultat;
        }
        if (verrouToujoursNomme()) {
            verrouConfirme = true;
            return PRIS;
        }
        leverVerrou(octet);
        if (verrouConfirme || essai == ESSAIS) {
            perdu = true;
            // The file named FICHIER_VERROU is no longer the one this run locked.
            return echec(IssueVerrou::Perdu, ESTALE);
        }
        ::close(fdVerrou);
        fdVerrou = -1;
        verrousPrets = false;
        if (const ResultatVerrou pret = preparerVerrous(); !pret.pris()) {
            return echec(IssueVerrou::Impossible, pret.erreur);
        }
        if (fdVerrou < 0) {
            return PRIS;  // this run may no longer write in donnee/: it goes without locks
        }
    }
}

// Asks `essayer` again until it says the wait is over (true) or `limite` has passed, pausing
// between tries, the pause doubled each time from 200 µs up to 5 ms: a lock held for
// milliseconds is met soon after its end without the wait spinning.
template <typename Essai>
void essayerJusqua(std::chrono::steady_clock::time_point limite, Essai essayer) {
    auto pause = std::chrono::microseconds(200);
    while (!essayer() && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

// Asks `fd` which lock of another open stands on the bytes [debut, fin) (fin -1: to no end):
// true with its bytes in [debutTenu, finTenu) when there is one, false when there is none or
// the system cannot say (`erreur`).
bool verrouSur(int fd, off_t debut, off_t fin, off_t& debutTenu, off_t& finTenu, int& erreur) {
    struct flock verrou {};
    verrou.l_type = F_WRLCK;
    verrou.l_whence = SEEK_SET;
    verrou.l_start = debut;
    verrou.l_len = fin < 0 ? 0 : fin - debut;
    if (::fcntl(fd, F_OFD_GETLK, &verrou) != 0) {
        erreur = errno;
        return false;
    }
    if (verrou.l_type == F_UNLCK) {
        return false;
    }
    debutTenu = verrou.l_start;
    finTenu = verrou.l_len == 0 ? -1 : verrou.l_start + verrou.l_len;
    return true;
}

}  // namespace

ResultatVerrou preparerVerrous() {
    if (verrousPrets) {
        return PRIS;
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
            return PRIS;
        }
        // A lock file of rights that do not follow the data files: its owner can mend it.
        return echec(
            existant && erreur == EACCES ? IssueVerrou::Inaccessible : IssueVerrou::Impossible,
            erreur);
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
        return echec(IssueVerrou::Impossible, erreur);
    }
    fdVerrou = fd;
    verrousPrets = true;
    alignerVerrou();
    return PRIS;
}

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

ResultatVerrou prendreVerrouDonnees() {
    if (perdu) {
        return echec(IssueVerrou::Perdu, 0);
    }
    if (fdVerrou < 0 || profondeurDonnees > 0) {
        if (fdVerrou >= 0) {
            ++profondeurDonnees;
        }
        return PRIS;
    }
    // Held for milliseconds by a load or a save: a few seconds of waiting are plenty, and a
    // run never waits forever.
    const auto debut = std::chrono::steady_clock::now();
    const auto limite = debut + (attenteCommune ? attenteRestante : ATTENTE_VERROU_MAX);
    ResultatVerrou resultat;
    essayerJusqua(limite, [&] {
        resultat = verrouillerOctet(OCTET_DONNEES);
        return resultat.issue != IssueVerrou::Occupe;
    });
    if (attenteCommune) {
        attenteRestante -= std::min(attenteRestante, std::chrono::steady_clock::now() - debut);
    }
    if (!resultat.pris() || fdVerrou < 0) {
        return resultat;
    }
    profondeurDonnees = 1;
    // Every run that writes holds this lock, so a temporary file found now is no save's any
    // more: only a run killed during a save leaves one.
    const int fdDossier = ::open(DOSSIER_DONNEES, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDossier >= 0) {
        balayerTemporaires(fdDossier);
        ::close(fdDossier);
    }
    return PRIS;
}

void rendreVerrouDonnees() {
    if (fdVerrou < 0 || profondeurDonnees == 0) {
        return;
    }
    if (--profondeurDonnees == 0) {
        leverVerrou(OCTET_DONNEES);
    }
}

ResultatVerrou verrouillerResponsable() {
    return fdVerrou < 0 ? PRIS : verrouillerOctet(OCTET_RESPONSABLE);
}

ResultatVerrou verrouillerClient(int numero) {
    return fdVerrou < 0 ? PRIS : verrouillerOctet(octetDuClient(numero));
}

bool clientServiAilleurs(int numero) {
    if (fdVerrou < 0) {
        return false;
    }
    // The system says which lock would stand in the way of this one; this run's own are none.
    const off_t octet = octetDuClient(numero);
    off_t debut = 0;
    off_t fin = 0;
    int erreur = 0;
    return verrouSur(fdVerrou, octet, octet + 1, debut, fin, erreur);
}

namespace {

// The longest run of client bytes that one lock may hold and still be listed client by client:
// past it, the lock holds them all (a run that holds all of donnee/ holds them to no end).
constexpr off_t CLIENTS_LISTES_MAX = 4096;

// Notes in `tenus` the sessions that a lock on the bytes [debut, fin) (fin -1: to no end)
// stands for.
void noterSessions(VerrousTenus& tenus, off_t debut, off_t fin) {
    if (debut <= OCTET_RESPONSABLE && (fin < 0 || fin > OCTET_RESPONSABLE)) {
        tenus.responsable = true;
    }
    const off_t premier = std::max(debut, octetDuClient(0));
    if (fin >= 0 && fin <= premier) {
        return;
    }
    if (fin < 0 || fin - premier > CLIENTS_LISTES_MAX) {
        tenus.tousLesClients = true;
        return;
    }
    for (off_t octet = premier; octet < fin; ++octet) {
        tenus.clients.push_back(static_cast<int>(octet - octetDuClient(0)));
    }
}

}  // namespace

int lireVerrousTenus(VerrousTenus& tenus) {
    // Read-only: asking which lock stands in the way of another needs no more, and creates
    // nothing; without blocking, so that a FIFO in its place cannot hang the run.
    const int fd = ::open(FICHIER_VERROU, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat etat {};
    int erreur = 0;
    if (::fstat(fd, &etat) != 0) {
        erreur = errno;
    } else if (!S_ISREG(etat.st_mode)) {
        erreur = EINVAL;
    }
    VerrousTenus lus;
    // The data lock, waited for as a session waits for it.
    if (erreur == 0) {
        essayerJusqua(std::chrono::steady_clock::now() + ATTENTE_VERROU_MAX, [&] {
            off_t debut = 0;
            off_t fin = 0;
            lus.donnees = verrouSur(fd, OCTET_DONNEES, OCTET_DONNEES + 1, debut, fin, erreur);
            return !lus.donnees;
        });
    }
    // The sessions' bytes: the system names one lock at a time, in no given order, so that the
    // bytes on either side of each lock found are asked again, until none is left.
    std::vector<std::pair<off_t, off_t>> aDemander{{OCTET_RESPONSABLE, -1}};
    while (erreur == 0 && !aDemander.empty()) {
        const auto [debut, fin] = aDemander.back();
        aDemander.pop_back();
        off_t debutTenu = 0;
        off_t finTenu = 0;
        if (!verrouSur(fd, debut, fin, debutTenu, finTenu, erreur)) {
            continue;
        }
        debutTenu = std::max(debutTenu, debut);
        if (fin >= 0 && (finTenu < 0 || finTenu > fin)) {
            finTenu = fin;
        }
        noterSessions(lus, debutTenu, finTenu);
        if (debutTenu > debut) {
            aDemander.emplace_back(debut, debutTenu);
        }
        if (finTenu >= 0 && (fin < 0 || finTenu < fin)) {
            aDemander.emplace_back(finTenu, fin);
        }
    }
    ::close(fd);
    std::sort(lus.clients.begin(), lus.clients.end());
    lus.clients.erase(std::unique(lus.clients.begin(), lus.clients.end()), lus.clients.end());
    tenus = lus;
    return erreur;
}

void deverrouillerClient(int numero) {
    if (fdVerrou >= 0) {
        leverVerrou(octetDuClient(numero));
    }
}

ResultatVerrou verrouillerDonnees() {
    const ResultatVerrou pret = preparerVerrous();
    return pret.pris() ? prendreVerrouDonnees() : pret;
}

ResultatVerrou verrouillerTout() {
    const ResultatVerrou donnees = verrouillerDonnees();
    if (!donnees.pris() || fdVerrou < 0) {
        return donnees;
    }
    // The data lock stays held beneath (its depth never falls to 0 before deverrouillerDonnees,
    // whose close releases both), so that no nested hold unlocks byte 0 out of this one.
    const ResultatVerrou tout = poserVerrou(OCTET_RESPONSABLE, F_WRLCK, 0);
    if (!tout.pris()) {
        rendreVerrouDonnees();
    }
    return tout;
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
