// boutique-init --etat on the files of donnee/: the report of a folder whole, of tables that a
// session would not read whole, of sessions open elsewhere, and of a folder where no session
// could open; each run checked to leave donnee/ as it was, its entries, rights and bytes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/tables.hpp"
#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "support/processus.hpp"

namespace {

const char* const SETPRIV = "/usr/bin/setpriv";

// The owner and group of the files this test makes, as the report names them.
std::string proprietaire() {
    const passwd* compte = ::getpwuid(::geteuid());
    const group* groupe = ::getgrgid(::getegid());
    return std::string(compte != nullptr ? compte->pw_name : std::to_string(::geteuid())) + ":" +
           (groupe != nullptr ? groupe->gr_name : std::to_string(::getegid()));
}

// `texte` with each « @ » made the working directory's real path and each « % » the owner and
// group of the test's files.
std::string avecChemins(const std::string& texte, const std::string& travail) {
    const std::string reel = std::filesystem::canonical(travail).string();
    std::string fait;
    for (const char c : texte) {
        fait += c == '@' ? reel : c == '%' ? proprietaire() : std::string(1, c);
    }
    return fait;
}

// A working directory that every account may enter, whose donnee/ (mode 0755) holds `donnees`,
// each file of mode `mode`.
std::string travailAvec(const e2e::Donnees& donnees, mode_t mode = 0644) {
    const std::string base = e2e::dossierTemporaire();
    const std::string travail = base + "/travail";
    e2e::preparerDonnees(travail, donnees);
    ::chmod(base.c_str(), 0755);
    ::chmod(travail.c_str(), 0755);
    ::chmod((travail + "/donnee").c_str(), 0755);
    for (const auto& [nom, contenu] : donnees) {
        ::chmod((travail + "/donnee/" + nom).c_str(), mode);
    }
    return travail;
}

// The report of `travail` (see init::etat) compared with `attendu` (avecChemins), its status,
// nothing on standard error, and donnee/ left exactly as it was.
void verifierEtat(const std::string& travail, const std::string& attendu, int statut,
                  const std::vector<std::string>& compte = {}) {
    const std::string avant = e2e::empreinte(travail);
    const e2e::Execution r = init::etat(travail, compte);
    const std::string texte = avecChemins(attendu, travail);
    EXPECT_EQ(r.sortie, texte);
    EXPECT_EQ(r.erreur, "");
    EXPECT_EQ(r.melange, texte);
    EXPECT_EQ(r.statut, statut);
    EXPECT_EQ(e2e::empreinte(travail), avant) << "donnee/ a changé";
}

const std::string ARTICLES = e2e::ligneArticle(12, 1.5, 2, 3.99) + e2e::ligneArticle(30, 10, 0, 1) +
                             e2e::ligneArticle(31, 0.25, 0.5, 12);
const std::string CLIENTS = e2e::ligneClient(7, 12.5, 0) + e2e::ligneClient(15, 0, 1);
// A whole donnee/: both tables, the password (secret, shift 3) and the sessions' lock file.
const e2e::Donnees DONNEE_ENTIERE = {
    {"articles.txt", ARTICLES}, {"client.txt", CLIENTS}, {"mdp.txt", "vhfuhw 3"}, {".verrou", ""}};

// The report's lines from the lock file's to the verdict, for a folder without a session.
const std::string SANS_SESSION =
    "bureau : libre\n"
    "clients servis : aucun\n"
    "verrou des données : libre\n";
const std::string OUVRABLE = "verdict : Une session de caisse peut s'ouvrir ici.\n";

// The report's first lines, those of donnee/ itself, for a donnee/ of mode 0755.
const std::string DOSSIER =
    "magasin : fichiers\n"
    "dossier : @/donnee\n"
    "dossier droits : 0755 %\n"
    "dossier accès : écriture permise à ce compte\n";

TEST(InitEtat, UnDossierEntierEtRienNeChange) {
    const std::string travail = travailAvec(DONNEE_ENTIERE);
    ::chmod((travail + "/donnee/client.txt").c_str(), 0640);
    ::chmod((travail + "/donnee/mdp.txt").c_str(), 0600);
    ::chmod((travail + "/donnee/.verrou").c_str(), 0660);
    verifierEtat(travail,
                 DOSSIER +
                     "donnee/articles.txt enregistrements : 3\n"
                     "donnee/articles.txt lecture : entière\n"
                     "donnee/articles.txt droits : 0644 %\n"
                     "donnee/client.txt enregistrements : 2\n"
                     "donnee/client.txt lecture : entière\n"
                     "donnee/client.txt droits : 0640 %\n"
                     "donnee/mdp.txt droits : 0600 %\n"
                     "donnee/.verrou droits : 0660 %\n"
                     "donnee/.verrou accès : lecture et écriture permises à ce compte\n" +
                     SANS_SESSION + "temporaires : aucun\n" + OUVRABLE,
                 0);
}

// A table that a session would not read whole is reported where its reading stops, and keeps
// the status 0; the lock file is not created, the temporary files are named and not swept.
TEST(InitEtat, LesTablesQuiNeSeLisentPasEnEntierNeChangentPasLeStatut) {
    std::string plein;
    for (int ref = 1; ref <= TAILLE_MAX + 1; ++ref) {
        plein += e2e::ligneArticle(ref, 1, 1, 1);
    }
    struct Cas {
        const char* nom;
        e2e::Donnees donnees;
        std::string tables;  // the lines of the two tables
    };
    const Cas cas[] = {
        {"une faute de frappe au troisième client",
         {{"articles.txt", ARTICLES}, {"client.txt", CLIENTS + "9 abc 0\n"}},
         "donnee/articles.txt enregistrements : 3\n"
         "donnee/articles.txt lecture : entière\n"
         "donnee/articles.txt droits : 0644 %\n"
         "donnee/client.txt enregistrements : 2\n"
         "donnee/client.txt lecture : s'arrête à l'enregistrement 3 (ligne 3), qui ne se lit pas\n"
         "donnee/client.txt droits : 0644 %\n"},
        {"la ligne comptée par-delà des lignes vides",
         {{"articles.txt", "\n\n12 1.5\n  2 3.99\n\nx\n"}, {"client.txt", ""}},
         "donnee/articles.txt enregistrements : 1\n"
         "donnee/articles.txt lecture : s'arrête à l'enregistrement 2 (ligne 6), qui ne se lit "
         "pas\n"
         "donnee/articles.txt droits : 0644 %\n"
         "donnee/client.txt enregistrements : 0\n"
         "donnee/client.txt lecture : entière\n"
         "donnee/client.txt droits : 0644 %\n"},
        {"un catalogue plein, un registre absent",
         {{"articles.txt", plein}},
         "donnee/articles.txt enregistrements : 100\n"
         "donnee/articles.txt lecture : s'arrête à l'enregistrement 101 (ligne 101) : plus de "
         "100 enregistrements\n"
         "donnee/articles.txt droits : 0644 %\n"
         "donnee/client.txt enregistrements : 0\n"
         "donnee/client.txt lecture : fichier absent, table vide\n"
         "donnee/client.txt droits : absent\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string travail = travailAvec(c.donnees);
        const std::string donnee = travail + "/donnee/";
        // What the next save would sweep, and what it would not: another file's name, a
        // person's copy.
        e2e::ecrireFichier(donnee + ".client.txt.~boutique~Ab12Cd", "moitié");
        e2e::ecrireFichier(donnee + ".articles.txt.~boutique~zz9ZZ9", "");
        e2e::ecrireFichier(donnee + ".client.txt.241224", "copie");
        verifierEtat(travail,
                     DOSSIER + c.tables +
                         "donnee/mdp.txt droits : absent\n"
                         "donnee/.verrou droits : absent\n"
                         "donnee/.verrou accès : à créer par la première session\n" +
                         SANS_SESSION +
                         "temporaires : .articles.txt.~boutique~zz9ZZ9 "
                         ".client.txt.~boutique~Ab12Cd\n" +
                         OUVRABLE,
                     0);
    }
}

// A data file that is a symbolic link, which no session opens.
TEST(InitEtat, UnFichierDeDonneesEnLienSymbolique) {
    const std::string travail = travailAvec({{"articles.txt", ARTICLES}});
    e2e::ecrireFichier(travail + "/vrai", CLIENTS);
    ASSERT_EQ(::symlink("../vrai", (travail + "/donnee/client.txt").c_str()), 0);
    verifierEtat(travail,
                 DOSSIER +
                     "donnee/articles.txt enregistrements : 3\n"
                     "donnee/articles.txt lecture : entière\n"
                     "donnee/articles.txt droits : 0644 %\n"
                     "donnee/client.txt enregistrements : 0\n"
                     "donnee/client.txt lecture : impossible (Too many levels of symbolic links)\n"
                     "donnee/client.txt droits : 0777 % (lien symbolique)\n"
                     "donnee/mdp.txt droits : absent\n"
                     "donnee/.verrou droits : absent\n"
                     "donnee/.verrou accès : à créer par la première session\n" +
                     SANS_SESSION + "temporaires : aucun\n" + OUVRABLE,
                 0);
}

// The lock file's bytes as another run's open holds them: every byte from `debut` on, or
// `longueur` of them.
int tenirDepuis(const std::string& travail, off_t debut, off_t longueur = 0) {
    const int fd = ::open((travail + "/" + FICHIER_VERROU).c_str(), O_RDWR | O_CLOEXEC);
    struct flock verrou {};
    verrou.l_type = F_WRLCK;
    verrou.l_whence = SEEK_SET;
    verrou.l_start = debut;
    verrou.l_len = longueur;
    EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &verrou), 0);
    return fd;
}

// The report's lines of a folder whole, up to the sessions'.
const std::string ENTIER = DOSSIER +
                           "donnee/articles.txt enregistrements : 3\n"
                           "donnee/articles.txt lecture : entière\n"
                           "donnee/articles.txt droits : 0644 %\n"
                           "donnee/client.txt enregistrements : 2\n"
                           "donnee/client.txt lecture : entière\n"
                           "donnee/client.txt droits : 0644 %\n"
                           "donnee/mdp.txt droits : 0644 %\n"
                           "donnee/.verrou droits : 0644 %\n"
                           "donnee/.verrou accès : lecture et écriture permises à ce compte\n";

// The sessions that other runs hold are read from the lock file's bytes, none taken: the office
// and the clients served leave the status 0; a data lock held as long as a session waits, as a
// run that holds all of donnee/ holds it, gives 1.
TEST(InitEtat, LesSessionsOuvertesAilleurs) {
    const std::string travail = travailAvec(DONNEE_ENTIERE);
    {
        const essai::AutreSession bureau(OCTET_RESPONSABLE, travail);
        const essai::AutreSession client7(octetDuClient(7), travail);
        const essai::AutreSession client15(octetDuClient(15), travail);
        // Two clients of one open, next to each other: one lock for both.
        const int fd = tenirDepuis(travail, octetDuClient(40), 2);
        ASSERT_TRUE(bureau.tenu && client7.tenu && client15.tenu);
        verifierEtat(travail,
                     ENTIER +
                         "bureau : ouvert\n"
                         "clients servis : 7 15 40 41\n"
                         "verrou des données : libre\n"
                         "temporaires : aucun\n" +
                         OUVRABLE,
                     0);
        ::close(fd);
        // The sessions' locks are still theirs.
        EXPECT_TRUE(essai::verrouTenu(travail, octetDuClient(7)));
    }
    {
        const int fd = tenirDepuis(travail, OCTET_DONNEES);
        const auto debut = std::chrono::steady_clock::now();
        verifierEtat(travail,
                     ENTIER +
                         "bureau : ouvert\n"
                         "clients servis : tous\n"
                         "verrou des données : retenu plus longtemps qu'une session n'attend\n"
                         "temporaires : aucun\n"
                         "verdict : Une autre session garde donnee/ plus longtemps qu'une session "
                         "n'attend : réessayez plus tard.\n",
                     1);
        EXPECT_GE(std::chrono::steady_clock::now() - debut, 2 * ATTENTE_VERROU_MAX)
            << "deux passages qui attendent chacun le verrou des données";
        ::close(fd);
    }
    {
        // A save's data lock, given back within the wait: a session would have had it.
        const int donnees = essai::tenirVerrou(travail, OCTET_DONNEES);
        ASSERT_GE(donnees, 0);
        std::thread rendre([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ::close(donnees);
        });
        const e2e::Execution r = init::etat(travail);
        rendre.join();
        EXPECT_EQ(r.statut, 0) << r.sortie;
        EXPECT_NE(r.sortie.find("verrou des données : libre\n"), std::string::npos) << r.sortie;
    }
}

// Where no session could open, the report says why on its last line, with the status 1, and
// still changes nothing: no donnee/ made, no lock file made in a donnee/ this account may not
// write.
TEST(InitEtat, UnDossierOuAucuneSessionNePeutSOuvrir) {
    {
        const std::string travail = e2e::dossierTemporaire();
        verifierEtat(travail,
                     "magasin : fichiers\n"
                     "dossier : @/donnee\n"
                     "dossier droits : absent\n"
                     "verdict : donnee/ n'existe pas : lancez boutique-init pour y préparer une "
                     "boutique.\n",
                     1);
    }
    {
        const std::string travail = e2e::dossierTemporaire();
        e2e::ecrireFichier(travail + "/donnee", "un fichier");
        ::chmod((travail + "/donnee").c_str(), 0644);
        verifierEtat(travail,
                     "magasin : fichiers\n"
                     "dossier : @/donnee\n"
                     "dossier droits : 0644 % (fichier)\n"
                     "verdict : donnee existe mais n'est pas un dossier.\n",
                     1);
    }
    {
        const std::string travail =
            travailAvec({{"articles.txt", ARTICLES}, {"client.txt", CLIENTS}});
        ASSERT_EQ(::mkdir((travail + "/donnee/.verrou").c_str(), 0755), 0);
        verifierEtat(travail,
                     DOSSIER +
                         "donnee/articles.txt enregistrements : 3\n"
                         "donnee/articles.txt lecture : entière\n"
                         "donnee/articles.txt droits : 0644 %\n"
                         "donnee/client.txt enregistrements : 2\n"
                         "donnee/client.txt lecture : entière\n"
                         "donnee/client.txt droits : 0644 %\n"
                         "donnee/mdp.txt droits : absent\n"
                         "donnee/.verrou droits : 0755 % (dossier)\n"
                         "donnee/.verrou accès : pas un fichier ordinaire\n"
                         "bureau : inconnu (Invalid argument)\n"
                         "clients servis : inconnu (Invalid argument)\n"
                         "verrou des données : inconnu (Invalid argument)\n"
                         "temporaires : aucun\n"
                         "verdict : donnee/.verrou n'est pas un fichier ordinaire : retirez-le, la "
                         "première session en créera un.\n",
                     1);
    }
}

// An account that may not write in donnee/, or may not open its lock file for writing, could
// open no session there.
TEST(InitEtat, UnCompteSansDroitSurDonneeOuSonVerrou) {
    if (::geteuid() != 0 || ::access(SETPRIV, X_OK) != 0) {
        GTEST_SKIP() << "demande root et setpriv";
    }
    const std::vector<std::string> compte = {"--reuid=4343", "--regid=4343", "--clear-groups"};
    const std::string tables =
        "donnee/articles.txt enregistrements : 3\n"
        "donnee/articles.txt lecture : entière\n"
        "donnee/articles.txt droits : 0644 %\n"
        "donnee/client.txt enregistrements : 2\n"
        "donnee/client.txt lecture : entière\n"
        "donnee/client.txt droits : 0644 %\n"
        "donnee/mdp.txt droits : absent\n";
    {
        const std::string travail =
            travailAvec({{"articles.txt", ARTICLES}, {"client.txt", CLIENTS}});
        verifierEtat(travail,
                     "magasin : fichiers\n"
                     "dossier : @/donnee\n"
                     "dossier droits : 0755 %\n"
                     "dossier accès : écriture refusée à ce compte (Permission denied)\n" +
                         tables +
                         "donnee/.verrou droits : absent\n"
                         "donnee/.verrou accès : absent, et ce compte ne peut pas le créer\n" +
                         SANS_SESSION +
                         "temporaires : aucun\n"
                         "verdict : Ce compte ne peut pas écrire dans donnee/ (Permission denied) "
                         ": une session n'y enregistrerait rien.\n",
                     1, compte);
    }
    {
        const std::string travail =
            travailAvec({{"articles.txt", ARTICLES}, {"client.txt", CLIENTS}, {".verrou", ""}});
        ::chmod((travail + "/donnee").c_str(), 0777);
        verifierEtat(travail,
                     "magasin : fichiers\n"
                     "dossier : @/donnee\n"
                     "dossier droits : 0777 %\n"
                     "dossier accès : écriture permise à ce compte\n" +
                         tables +
                         "donnee/.verrou droits : 0644 %\n"
                         "donnee/.verrou accès : écriture refusée à ce compte (Permission "
                         "denied)\n" +
                         SANS_SESSION +
                         "temporaires : aucun\n"
                         "verdict : Ce compte ne peut pas ouvrir donnee/.verrou en écriture "
                         "(Permission denied) : son propriétaire (ou root) peut lui donner le "
                         "groupe et les droits des fichiers de données.\n",
                     1, compte);
    }
}

}  // namespace
