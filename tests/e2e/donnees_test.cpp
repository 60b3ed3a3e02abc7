// Data files at the edges: a read that fails, a save that fails, files of other accounts, a FIFO
// or a directory in a data file's place, a lock file that cannot be made or taken, and a standard
// input left non-blocking.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "e2e/client_commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/resp_commun.hpp"
#include "support/processus.hpp"

namespace {

const std::string ARTICLES = e2e::ligneArticle(1, 1.5, 2, 3.99) + e2e::ligneArticle(2, 1, 1, 10);
const std::string CLIENTS = e2e::ligneClient(7, 12.5, 0) + e2e::ligneClient(8, 0, 1);

const char* const STRACE = "/usr/bin/strace";
const char* const SETPRIV = "/usr/bin/setpriv";

// A client run that adds one article 1 (kitty 12.50 + 0.40) and quits without using the kitty.
const std::string CLIENT_ACHAT = "2\n7\n0\n10\n10\n3\n1\n1\n9\n0\n";
const std::string CLIENTS_APRES_ACHAT = e2e::ligneClient(7, 12.9, 0) + e2e::ligneClient(8, 0, 1);

// Runs the program under strace with `injection` (strace's own options) and the given input.
// strace's own remarks on standard error are left out.
e2e::Execution sousStrace(const std::vector<std::string>& injection, const std::string& entree,
                          const e2e::Donnees& avant) {
    e2e::Options options;
    options.programme = STRACE;
    // LeakSanitizer cannot work under ptrace: a sanitized build leaves it out here.
    options.arguments = {"-qqq", "-f", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0"};
    options.arguments.insert(options.arguments.end(), injection.begin(), injection.end());
    options.arguments.push_back(e2e::programmeBoutique());
    e2e::Execution r = e2e::lancer(entree, avant, options);
    for (std::string* flux : {&r.erreur, &r.melange}) {
        std::string garde;
        std::size_t debut = 0;
        while (debut < flux->size()) {
            std::size_t fin = flux->find('\n', debut);
            fin = fin == std::string::npos ? flux->size() : fin + 1;
            const std::string ligne = flux->substr(debut, fin - debut);
            if (ligne.rfind("strace: ", 0) != 0 &&
                ligne.rfind(std::string(STRACE) + ": ", 0) != 0) {
                garde += ligne;
            }
            debut = fin;
        }
        *flux = garde;
    }
    return r;
}

bool estExecutable(const char* chemin) {
    return ::access(chemin, X_OK) == 0;
}

// Runs a shell command; true when it succeeded.
bool commande(const std::string& texte) {
    return std::system((texte + " >/dev/null 2>&1").c_str()) == 0;
}

// The access ACL of `chemin` as getfacl shows it (numeric ids, without its header).
std::string aclDe(const std::string& chemin) {
    const std::string sortie = e2e::dossierTemporaire() + "/acl";
    if (!commande("getfacl -c -n -- '" + chemin + "' >'" + sortie + "'")) {
        return "<getfacl>";
    }
    return e2e::lireFichier(sortie).value_or("<getfacl>");
}

// Whether setfacl can give a file of `dossier` an ACL: the acl package is there and the file
// system has ACLs.
bool aclPossibles(const std::string& dossier) {
    const std::string sonde = dossier + "/sonde-acl";
    e2e::ecrireFichier(sonde, "");
    const bool possible = commande("setfacl -m u:1501:r '" + sonde + "'");
    std::filesystem::remove(sonde);
    return possible;
}

// A read of articles.txt that fails must not pass for its end: the manager's quit would then
// replace the whole catalogue by what was read before the failure.
TEST(LectureEchouee, LaTableIncompleteNEstJamaisEcrite) {
    if (!estExecutable(STRACE)) {
        GTEST_SKIP() << "strace absent";
    }
    const auto r = sousStrace(
        {"-e", "trace=read", "-P", "donnee/articles.txt", "-e", "inject=read:error=EIO:when=1"},
        resp::session("8\n9\n12\n"), resp::boutique(ARTICLES, CLIENTS));
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.erreur,
              "Lecture de donnee/articles.txt interrompue : Input/output error ; ce fichier ne "
              "sera pas remplacé.\n"
              "donnee/articles.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
              "\n Problème ouverture ficher\n");
    EXPECT_TRUE(
        r.sortie.ends_with(resp::menu() + "Sauvegarde des clients effectuée.\nAu revoir !\n"))
        << r.sortie;
    EXPECT_EQ(r.apres, resp::boutique(ARTICLES, CLIENTS + e2e::ligneClient(9, 0, 0)));
}

// A save that fails is never confirmed, and the run says so by its status.
TEST(SauvegardeEchouee, NiConfirmeeNiStatutZero) {
    if (!estExecutable(STRACE)) {
        GTEST_SKIP() << "strace absent";
    }
    struct Cas {
        const char* nom;
        std::vector<std::string> injection;
        std::string entree;
        std::string erreur;
        std::string finSortie;
        e2e::Donnees apres;
    };
    const Cas cas[] = {
        {"client, renommage refusé",
         {"-e", "trace=rename", "-e", "inject=rename:error=ENOSPC"},
         CLIENT_ACHAT,
         "fopen: No space left on device\n",
         "Au revoir !\n",
         resp::boutique(ARTICLES, CLIENTS)},
        {"responsable, seconde sauvegarde refusée",
         {"-e", "trace=rename", "-e", "inject=rename:error=EIO:when=2"},
         resp::session("12\n"),
         "fopen: Input/output error\n",
         "Vous choisissez: Sauvegarde des articles effectuée.\nAu revoir !\n",
         resp::boutique(ARTICLES, CLIENTS)},
        // The directory that cannot be synced leaves the new content, which may not last.
        {"client, dossier non synchronisé",
         {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=2"},
         CLIENT_ACHAT,
         "donnee/client.txt est écrit, mais le dossier n'a pas pu être synchronisé "
         "(Input/output error) : le nouveau contenu peut ne pas survivre à une coupure.\n",
         "Au revoir !\n",
         resp::boutique(ARTICLES, CLIENTS_APRES_ACHAT)},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = sousStrace(c.injection, c.entree, resp::boutique(ARTICLES, CLIENTS));
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.erreur, c.erreur);
        EXPECT_TRUE(r.sortie.ends_with(c.finSortie)) << r.sortie;
        EXPECT_EQ(r.sortie.find("Sauvegarde des clients effectuée."), std::string::npos);
        EXPECT_EQ(r.apres, c.apres);
    }
}

// Every save keeps what its reading of the file did not store, byte for byte from its first byte
// that is not white space: the record that does not convert and all after it, or the records
// beyond the capacity. A read that fails while copying them keeps the old file.
TEST(SauvegardeComplete, CeQuiNEstPasLuEstGarde) {
    std::string cent;
    for (int ref = 1; ref <= 100; ++ref) {
        cent += e2e::ligneArticle(ref, 1, 2, 3);
    }
    struct Cas {
        const char* nom;
        e2e::Donnees avant;
        std::string entree;
        std::vector<std::string> injection;  // strace's, or none
        int statut;
        std::string erreur;
        e2e::Donnees apres;
    };
    const Cas cas[] = {
        {"responsable sans changement, état écrit en mot",
         resp::boutique(ARTICLES, "17 1 0\n5 2 x\n8 1 1\n"),
         resp::session("12\n"),
         {},
         0,
         "",
         resp::boutique(ARTICLES, "17 1.00 0\n5 2 x\n8 1 1\n")},
        {"catalogue de 101 lignes",
         resp::boutique(cent + e2e::ligneArticle(101, 1, 2, 3), CLIENTS),
         resp::session("12\n"),
         {},
         0,
         "Tableau plein",
         resp::boutique(cent + "101\t  1.00\t 2.00\t 3.00\n", CLIENTS)},
        {"client 1, virgule décimale à la troisième ligne",
         resp::boutique(ARTICLES, "1 1.00 0\n2 2.00 0\n3 3,00 0\n4 4.00 0\n"),
         "2\n1\n0\n10\n10\n3\n1\n1\n9\n0\n",
         {},
         0,
         "",
         resp::boutique(ARTICLES, "1 1.40 0\n2 2.00 0\n3 3,00 0\n4 4.00 0\n")},
        {"lecture du reste échouée",
         resp::boutique(ARTICLES, "17 1 0\n5 2 x\n8 1 1\n"),
         resp::session("12\n"),
         {"-e", "trace=pread64", "-P", "donnee/client.txt", "-e", "inject=pread64:error=EIO"},
         1,
         "donnee/client.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
         "fopen: Input/output error\n",
         resp::boutique(ARTICLES, "17 1 0\n5 2 x\n8 1 1\n")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        if (!c.injection.empty() && !estExecutable(STRACE)) {
            continue;  // strace absent
        }
        const auto r = c.injection.empty() ? e2e::lancer(c.entree, c.avant)
                                           : sousStrace(c.injection, c.entree, c.avant);
        EXPECT_EQ(r.statut, c.statut);
        EXPECT_EQ(r.erreur, c.erreur);
        EXPECT_EQ(r.apres, c.apres);
    }
}

// The owner, group and mode of each file a run replaces, by name.
struct Proprietaire {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const Proprietaire&) const = default;
};

Proprietaire proprietaireDe(const std::string& chemin) {
    struct stat etat {};
    if (::stat(chemin.c_str(), &etat) != 0) {
        return {0, 0, 0};
    }
    return {etat.st_uid, etat.st_gid, etat.st_mode & 07777};
}

void attribuer(const std::string& chemin, const Proprietaire& p) {
    ASSERT_EQ(::chown(chemin.c_str(), p.uid, p.gid), 0) << chemin;
    ASSERT_EQ(::chmod(chemin.c_str(), p.mode), 0) << chemin;
}

// A shop prepared in a directory that any account may enter, with every file of donnee/ given
// to `p`; returns the working directory.
std::string boutiqueDe(const Proprietaire& p) {
    const std::string base = e2e::dossierTemporaire();
    const std::string travail = base + "/travail";
    e2e::preparerDonnees(travail, resp::boutique(ARTICLES, CLIENTS));
    ::chmod(base.c_str(), 0755);
    ::chmod(travail.c_str(), 0777);
    ::chmod((travail + "/donnee").c_str(), 0777);
    for (const char* nom : {"articles.txt", "client.txt", "mdp.txt"}) {
        attribuer(travail + "/donnee/" + nom, p);
    }
    e2e::ecrireFichier(base + "/entree", CLIENT_ACHAT);
    return travail;
}

// Runs the client purchase in `travail` as `compte` (setpriv's options), standard error into
// the returned string.
int acheterEnTantQue(const std::string& travail, const std::vector<std::string>& compte,
                     std::string& erreur) {
    std::vector<std::string> arguments = compte;
    arguments.push_back(e2e::programmeBoutique());
    const std::string base = std::filesystem::path(travail).parent_path().string();
    const int statut = e2e::executer(travail, SETPRIV, arguments, base + "/entree",
                                     base + "/sortie", base + "/erreur");
    erreur = e2e::lireFichier(base + "/erreur").value_or("");
    return statut;
}

// A run from another account must not leave the shop's own account unable to read its files.
TEST(Proprietaires, LeFichierRemplaceGardeSonProprietaire) {
    if (::geteuid() != 0 || !estExecutable(SETPRIV)) {
        GTEST_SKIP() << "demande root et setpriv";
    }
    constexpr uid_t BOUTIQUE = 4242;
    constexpr gid_t GROUPE_BOUTIQUE = 4243;
    constexpr uid_t COLLEGUE = 4343;
    // The account "daemon" (uid and group 1) exists on every Debian system: a real owner whose
    // group a colleague can belong to.
    constexpr uid_t DAEMON = 1;
    struct Cas {
        const char* nom;
        Proprietaire avant;
        std::vector<std::string> compte;  // empty: root itself
        int statut;
        std::string erreur;
        Proprietaire apres;
        std::string clients;
    };
    const std::string REFUS =
        "donnee/client.txt appartient à un autre compte ou groupe, que ce passage ne peut pas "
        "lui garder : il n'est pas remplacé.\nfopen: Operation not permitted\n";
    const Cas cas[] = {
        {"root garde propriétaire et groupe",
         {BOUTIQUE, GROUPE_BOUTIQUE, 0640},
         {"--reuid=0", "--regid=0", "--clear-groups"},
         0,
         "",
         {BOUTIQUE, GROUPE_BOUTIQUE, 0640},
         CLIENTS_APRES_ACHAT},
        // The colleague may write the file through its group but cannot give it back to its
        // owner, who has no account here and would lose it: refused, the old file kept.
        {"collègue sans moyen de rendre le fichier",
         {BOUTIQUE, GROUPE_BOUTIQUE, 0660},
         {"--reuid=4343", "--regid=4343", "--groups=4243"},
         1,
         REFUS,
         {BOUTIQUE, GROUPE_BOUTIQUE, 0660},
         CLIENTS},
        // The group is kept, and the old owner belongs to it: nobody loses anything.
        {"collègue du même groupe",
         {DAEMON, DAEMON, 0660},
         {"--reuid=4343", "--regid=4343", "--groups=1"},
         0,
         "",
         {COLLEGUE, DAEMON, 0660},
         CLIENTS_APRES_ACHAT},
        // A file that every account may write gives nobody less when its owner changes.
        {"fichier ouvert à tous",
         {BOUTIQUE, GROUPE_BOUTIQUE, 0666},
         {"--reuid=4343", "--regid=4343", "--clear-groups"},
         0,
         "",
         {COLLEGUE, 4343, 0666},
         CLIENTS_APRES_ACHAT},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string travail = boutiqueDe(c.avant);
        std::string erreur;
        EXPECT_EQ(acheterEnTantQue(travail, c.compte, erreur), c.statut);
        EXPECT_EQ(erreur, c.erreur);
        EXPECT_EQ(proprietaireDe(travail + "/donnee/client.txt"), c.apres);
        EXPECT_EQ(e2e::lireFichier(travail + "/donnee/client.txt"), c.clients);
        EXPECT_EQ(proprietaireDe(travail + "/donnee/articles.txt"), c.avant);
        EXPECT_EQ(e2e::lireDossier(travail + "/donnee").size(), 3u) << "temporaire laissé";
    }
}

// Runs `entree` in `travail` as uid and gid 4343; standard output and error into the strings.
int lancerEnTantQue4343(const std::string& travail, const std::string& entree, std::string& sortie,
                        std::string& erreur) {
    const std::string base = std::filesystem::path(travail).parent_path().string();
    e2e::ecrireFichier(base + "/entree", entree);
    const int statut =
        e2e::executer(travail, SETPRIV,
                      {"--reuid=4343", "--regid=4343", "--clear-groups", e2e::programmeBoutique()},
                      base + "/entree", base + "/sortie", base + "/erreur");
    sortie = e2e::lireFichier(base + "/sortie").value_or("");
    erreur = e2e::lireFichier(base + "/erreur").value_or("");
    return statut;
}

// Only a donnee/ where the run cannot write goes without locks: it can overwrite nobody, and
// its save says itself why it fails. One that it can write but not read still locks.
TEST(FichierDeVerrou, SansVerrouSeulementLaOuRienNePeutEtreEcrit) {
    if (::geteuid() != 0 || !estExecutable(SETPRIV)) {
        GTEST_SKIP() << "demande root et setpriv";
    }
    {
        const std::string travail = boutiqueDe({0, 0, 0644});
        ::chmod((travail + "/donnee").c_str(), 0555);
        std::string sortie;
        std::string erreur;
        EXPECT_EQ(lancerEnTantQue4343(travail, CLIENT_ACHAT, sortie, erreur), 1);
        EXPECT_EQ(erreur, "fopen: Permission denied\n");
        EXPECT_TRUE(sortie.ends_with("Au revoir !\n"));
        EXPECT_FALSE(std::filesystem::exists(travail + "/donnee/.verrou"));
        EXPECT_EQ(e2e::lireFichier(travail + "/donnee/client.txt"), CLIENTS);
    }
    {
        // Writable but not readable: the lock file is made there and used, so a second manager
        // is refused while another holds the manager's lock.
        const std::string travail = boutiqueDe({4343, 4343, 0600});
        ASSERT_EQ(::chown((travail + "/donnee").c_str(), 4343, 4343), 0);
        ::chmod((travail + "/donnee").c_str(), 0300);
        std::string sortie;
        std::string erreur;
        EXPECT_EQ(lancerEnTantQue4343(travail, CLIENT_ACHAT, sortie, erreur), 0);
        EXPECT_EQ(erreur, "");
        EXPECT_EQ(e2e::lireFichier(travail + "/donnee/client.txt"), CLIENTS_APRES_ACHAT);
        const int responsable = essai::tenirVerrou(travail, OCTET_RESPONSABLE);
        ASSERT_GE(responsable, 0);
        EXPECT_EQ(lancerEnTantQue4343(travail, resp::session("8\n9\n12\n"), sortie, erreur), 1);
        ::close(responsable);
        EXPECT_EQ(erreur,
                  "Un autre responsable travaille déjà sur donnee/ ; réessayez quand il aura "
                  "quitté.\n");
        EXPECT_EQ(e2e::lireFichier(travail + "/donnee/client.txt"), CLIENTS_APRES_ACHAT);
    }
}

// The lock file follows the data files: a shop shared with a group after its lock file was made
// (chmod 660 donnee/* does not match it) tells a member what to run, and the next run of the lock
// file's owner gives it the data files' group, read and write bits and ACL, so that every member
// may then lock.
TEST(FichierDeVerrou, LeVerrouSuitLesDroitsDesDonnees) {
    if (::geteuid() != 0 || !estExecutable(SETPRIV)) {
        GTEST_SKIP() << "demande root et setpriv";
    }
    // The shop's files belong to "daemon" (uid and group 1, on every Debian system), whose group
    // the member 4343 belongs to; the lock file is root's.
    constexpr uid_t DAEMON = 1;
    constexpr gid_t GROUPE = 1;
    const std::string travail = boutiqueDe({DAEMON, GROUPE, 0660});
    const std::string base = std::filesystem::path(travail).parent_path().string();
    const std::string donnee = travail + "/donnee";
    ASSERT_EQ(::chown(donnee.c_str(), 0, GROUPE), 0);
    ASSERT_EQ(::chmod(donnee.c_str(), 0770), 0);
    // As a run under the umask 022 made it before the files were given to the group.
    e2e::ecrireFichier(donnee + "/.verrou", "");
    attribuer(donnee + "/.verrou", {0, 0, 0644});
    const bool acl = aclPossibles(base);
    if (acl) {
        ASSERT_TRUE(commande("setfacl -m u:1501:rw '" + donnee + "/client.txt'"));
    }
    const std::vector<std::string> membre = {"--reuid=4343", "--regid=4343", "--groups=1"};
    std::string erreur;
    EXPECT_EQ(acheterEnTantQue(travail, membre, erreur), 1);
    EXPECT_EQ(erreur,
              "Impossible d'ouvrir donnee/.verrou en écriture : Permission denied\n"
              "Son propriétaire (ou root) peut lui donner le groupe et les droits des fichiers "
              "de données : chgrp daemon donnee/.verrou && chmod 660 donnee/.verrou\n");
    EXPECT_EQ(e2e::lireFichier(donnee + "/client.txt"), CLIENTS);

    // The owner's run, which ends at once, aligns it before it locks.
    e2e::ecrireFichier(base + "/entree-root", "2\n");
    EXPECT_EQ(e2e::executer(travail, e2e::programmeBoutique(), {}, base + "/entree-root",
                            base + "/sortie", base + "/erreur"),
              1);
    EXPECT_EQ(proprietaireDe(donnee + "/.verrou"), (Proprietaire{0, GROUPE, 0660}));
    if (acl) {
        EXPECT_EQ(aclDe(donnee + "/.verrou"), aclDe(donnee + "/client.txt"));
    }
    EXPECT_EQ(acheterEnTantQue(travail, membre, erreur), 0);
    EXPECT_EQ(erreur, "");
    EXPECT_EQ(e2e::lireFichier(donnee + "/client.txt"), CLIENTS_APRES_ACHAT);
}

// Runs boutique in `travail` with `entree`, standard error into `erreur`, bounded in time: a
// run that hangs is killed and reported as status -1.
int lancerBorne(const std::string& travail, const std::string& entree, std::string& sortie,
                std::string& erreur) {
    const std::string base = std::filesystem::path(travail).parent_path().string();
    e2e::ecrireFichier(base + "/entree", entree);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(20);  // a run that hangs ends by SIGALRM rather than holding the suite
        const int statut = e2e::executer(travail, e2e::programmeBoutique(), {}, base + "/entree",
                                         base + "/sortie", base + "/erreur");
        ::_exit(statut);
    }
    int etat = 0;
    ::waitpid(pid, &etat, 0);
    sortie = e2e::lireFichier(base + "/sortie").value_or("");
    erreur = e2e::lireFichier(base + "/erreur").value_or("");
    return WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
}

// The extended ACL of a data file is kept by its save; when it cannot be, the save is refused
// with a text of its own and the old file kept; a file system without ACLs lets the save go on.
TEST(Acl, GardeeOuLaSauvegardeEstRefusee) {
    if (!estExecutable(STRACE)) {
        GTEST_SKIP() << "strace absent";
    }
    if (!aclPossibles(e2e::dossierTemporaire())) {
        GTEST_SKIP() << "setfacl absent, or no ACLs on this file system";
    }
    struct Cas {
        const char* nom;
        const char* aclFichier;  // setfacl -m of client.txt; nullptr: none
        const char* aclDossier;  // setfacl -d -m of donnee/; nullptr: none
        std::vector<std::string> injection;
        int statut;
        std::string erreur;
        std::string clients;
    };
    const std::string REFUS =
        "Les droits d'accès étendus (ACL) de donnee/client.txt n'ont pas pu être gardés "
        "(Input/output error) : il n'est pas remplacé.\nfopen: Input/output error\n";
    const Cas cas[] = {
        {"ACL d'un second compte gardée", "u:1501:rw", nullptr, {}, 0, "", CLIENTS_APRES_ACHAT},
        {"ACL refusée au nouveau fichier",
         "u:1501:rw",
         nullptr,
         {"-e", "trace=fsetxattr", "-e", "inject=fsetxattr:error=EIO"},
         1,
         REFUS,
         CLIENTS},
        {"ACL du dossier qui ne peut pas être retirée",
         nullptr,
         "u:1501:rw",
         {"-e", "trace=fremovexattr", "-e", "inject=fremovexattr:error=EIO"},
         1,
         REFUS,
         CLIENTS},
        {"système de fichiers sans ACL",
         "u:1501:rw",
         nullptr,
         {"-e", "trace=lgetxattr", "-e", "inject=lgetxattr:error=EOPNOTSUPP"},
         0,
         "",
         CLIENTS_APRES_ACHAT},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string base = e2e::dossierTemporaire();
        const std::string travail = base + "/travail";
        e2e::preparerDonnees(travail, resp::boutique(ARTICLES, CLIENTS));
        const std::string clients = travail + "/donnee/client.txt";
        if (c.aclFichier != nullptr) {
            ASSERT_TRUE(commande(std::string("setfacl -m ") + c.aclFichier + " '" + clients + "'"));
        }
        if (c.aclDossier != nullptr) {
            ASSERT_TRUE(commande(std::string("setfacl -d -m ") + c.aclDossier + " '" + travail +
                                 "/donnee'"));
        }
        const std::string avant = aclDe(clients);
        std::string programme = e2e::programmeBoutique();
        std::vector<std::string> arguments;
        if (!c.injection.empty()) {
            programme = STRACE;
            arguments = {"-qqq", "-f", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0"};
            arguments.insert(arguments.end(), c.injection.begin(), c.injection.end());
            arguments.push_back(e2e::programmeBoutique());
        }
        e2e::ecrireFichier(base + "/entree", CLIENT_ACHAT);
        EXPECT_EQ(e2e::executer(travail, programme, arguments, base + "/entree", base + "/sortie",
                                base + "/erreur"),
                  c.statut);
        EXPECT_EQ(e2e::lireFichier(base + "/erreur"), c.erreur);
        EXPECT_EQ(e2e::lireFichier(clients), c.clients);
        if (c.statut != 0 || c.injection.empty()) {
            EXPECT_EQ(aclDe(clients), avant);
        }
        EXPECT_EQ(e2e::lireDossier(travail + "/donnee").size(), 3u) << "temporaire laissé";
    }
}

// A lock that cannot be taken for another reason than another session holding it is said as
// what it is, and the run, which could write in donnee/, does not go on unlocked.
TEST(FichierDeVerrou, ErreurDuSystemeDiteCommeTelle) {
    const std::string travail = e2e::dossierTemporaire() + "/travail";
    e2e::preparerDonnees(travail, resp::boutique(ARTICLES, CLIENTS));
    ASSERT_EQ(::mkdir((travail + "/donnee/.verrou").c_str(), 0700), 0);
    std::string sortie;
    std::string erreur;
    EXPECT_EQ(lancerBorne(travail, "2\n7\n0\n10\n10\n9\n0\n", sortie, erreur), 1);
    EXPECT_EQ(sortie, client::CHOIX_CLIENT);
    EXPECT_EQ(erreur, "Impossible de verrouiller donnee/ : Is a directory\n");
    EXPECT_EQ(e2e::lireFichier(travail + "/donnee/client.txt"), CLIENTS);
}

// Only regular files are data files: a FIFO would hang the run, a directory would pass for an
// empty table.
TEST(FichiersOrdinaires, AutreChoseSignaleCommeUnFichierIntrouvable) {
    struct Cas {
        const char* nom;
        const char* fichier;
        bool fifo;  // a FIFO, else a directory
        std::string entree;
        int statut;
        std::string erreur;
    };
    const Cas cas[] = {
        {"FIFO au catalogue", "articles.txt", true, "2\n7\n", 1,
         "fopen: Invalid argument\n" + e2e::FIN_DE_SAISIE},
        {"dossier au registre", "client.txt", false, "2\n", 1,
         "fopen: Is a directory\n" + e2e::FIN_DE_SAISIE},
        {"FIFO au mot de passe", "mdp.txt", true, resp::session(""), 0, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string travail = e2e::dossierTemporaire() + "/travail";
        e2e::Donnees donnees = resp::boutique(ARTICLES, CLIENTS);
        donnees.erase(c.fichier);
        e2e::preparerDonnees(travail, donnees);
        const std::string chemin = travail + "/donnee/" + c.fichier;
        ASSERT_EQ(c.fifo ? ::mkfifo(chemin.c_str(), 0600) : ::mkdir(chemin.c_str(), 0700), 0);
        std::string sortie;
        std::string erreur;
        EXPECT_EQ(lancerBorne(travail, c.entree, sortie, erreur), c.statut);
        EXPECT_EQ(erreur, c.erreur);
        if (std::string(c.fichier) == "mdp.txt") {
            EXPECT_TRUE(sortie.ends_with("\t Problème ouverture fichier !\n")) << sortie;
        }
    }
}

// A file that could not be opened for another reason than being missing was not read: its empty
// table must not replace it at the manager's quit, which says so and ends with status 1.
TEST(FichiersOrdinaires, CeQuiNAPasPuEtreOuvertNEstPasRemplace) {
    const std::string travail = e2e::dossierTemporaire() + "/travail";
    e2e::Donnees donnees = resp::boutique(ARTICLES, CLIENTS);
    donnees.erase("articles.txt");
    e2e::preparerDonnees(travail, donnees);
    const std::string chemin = travail + "/donnee/articles.txt";
    ASSERT_EQ(::mkfifo(chemin.c_str(), 0600), 0);
    std::string sortie;
    std::string erreur;
    EXPECT_EQ(lancerBorne(travail, resp::session("12\n"), sortie, erreur), 1);
    EXPECT_EQ(erreur,
              "fopen: Invalid argument\n"
              "donnee/articles.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
              "\n Problème ouverture ficher\n");
    EXPECT_TRUE(sortie.ends_with("Sauvegarde des clients effectuée.\nAu revoir !\n")) << sortie;
    struct stat etat {};
    ASSERT_EQ(::lstat(chemin.c_str(), &etat), 0);
    EXPECT_TRUE(S_ISFIFO(etat.st_mode));
    EXPECT_EQ(e2e::lireFichier(travail + "/donnee/client.txt"), CLIENTS);
}

// A data file that is a symbolic link is not read through, whatever it points to (another
// account's file), and never replaced: neither the link nor its target changes.
TEST(FichiersOrdinaires, UnLienSymboliqueNEstNiLuNiRemplace) {
    struct Cas {
        const char* fichier;
        std::string cible;  // what the link points to
        std::string entree;
        int statut;
        std::string erreur;
    };
    const std::string LIEN = "fopen: Too many levels of symbolic links\n";
    const Cas cas[] = {
        {"articles.txt", e2e::ligneArticle(4321, 1, 1, 1), resp::session("1\n12\n"), 1,
         LIEN + "donnee/articles.txt n'a pas été lu en entier : il n'est pas remplacé.\n"
                "\n Problème ouverture ficher\n"},
        {"client.txt", e2e::ligneClient(4321, 1, 0), resp::session("4\n12\n"), 1,
         LIEN + "donnee/client.txt n'a pas été lu en entier : il n'est pas remplacé.\n" + LIEN},
        {"mdp.txt", resp::MDP + " 0", resp::session(""), 0, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.fichier);
        const std::string base = e2e::dossierTemporaire();
        const std::string travail = base + "/travail";
        e2e::Donnees donnees = resp::boutique(ARTICLES, CLIENTS);
        donnees.erase(c.fichier);
        e2e::preparerDonnees(travail, donnees);
        e2e::ecrireFichier(base + "/cible", c.cible);
        ::chmod((base + "/cible").c_str(), 0600);
        const std::string chemin = travail + "/donnee/" + c.fichier;
        ASSERT_EQ(::symlink((base + "/cible").c_str(), chemin.c_str()), 0);
        std::string sortie;
        std::string erreur;
        EXPECT_EQ(lancerBorne(travail, c.entree, sortie, erreur), c.statut);
        EXPECT_EQ(erreur, c.erreur);
        EXPECT_EQ(sortie.find("4321"), std::string::npos) << sortie;
        if (std::string(c.fichier) == "mdp.txt") {
            EXPECT_TRUE(sortie.ends_with("\t Problème ouverture fichier !\n")) << sortie;
        }
        EXPECT_EQ(std::filesystem::read_symlink(chemin), base + "/cible");
        EXPECT_EQ(e2e::lireFichier(base + "/cible"), c.cible);
        EXPECT_EQ(e2e::lireDossier(travail + "/donnee").size(), 3u) << "temporaire laissé";
    }
}

// A standard input that another program left non-blocking has nothing to give yet: the run
// waits for the answer instead of taking it for the end of the input.
TEST(EntreeNonBloquante, LeProgrammeAttendLaReponse) {
    const std::string travail = e2e::dossierTemporaire() + "/travail";
    e2e::preparerDonnees(travail, resp::boutique(ARTICLES, CLIENTS));
    int tube[2];
    ASSERT_EQ(::pipe(tube), 0);
    ASSERT_EQ(::fcntl(tube[0], F_SETFL, ::fcntl(tube[0], F_GETFL) | O_NONBLOCK), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(tube[1]);
        ::dup2(tube[0], STDIN_FILENO);
        ::alarm(20);
        if (::chdir(travail.c_str()) != 0) {
            ::_exit(100);
        }
        const int nul = ::open("/dev/null", O_WRONLY);
        ::dup2(nul, STDOUT_FILENO);
        ::dup2(nul, STDERR_FILENO);
        const std::string programme = e2e::programmeBoutique();
        ::execl(programme.c_str(), programme.c_str(), static_cast<char*>(nullptr));
        ::_exit(101);
    }
    ::close(tube[0]);
    // Each answer comes after the program has had time to find nothing to read. A program that
    // took that for the end is gone by then: its closed pipe must not end the test.
    const auto avant = std::signal(SIGPIPE, SIG_IGN);
    for (const char* ligne :
         {"2\n", "7\n", "0\n", "10\n", "10\n", "3\n", "1\n", "1\n", "9\n", "0\n"}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        static_cast<void>(::write(tube[1], ligne, std::strlen(ligne)));
    }
    ::close(tube[1]);
    std::signal(SIGPIPE, avant);
    int etat = 0;
    ::waitpid(pid, &etat, 0);
    ASSERT_TRUE(WIFEXITED(etat)) << "tué par le signal " << WTERMSIG(etat);
    EXPECT_EQ(WEXITSTATUS(etat), 0);
    EXPECT_EQ(e2e::lireFichier(travail + "/donnee/client.txt"), CLIENTS_APRES_ACHAT);
}

}  // namespace
