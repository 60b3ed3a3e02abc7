// Replacing a data file: permissions, failures that leave the old file whole, stale temporaries,
// and the lock on donnee/.
#include "app/core_logic/fichier.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/core_logic/articles.hpp"
#include "app/core_logic/clients.hpp"
#include "app/core_logic/mot_de_passe.hpp"
#include "support/console.hpp"

using essai::surConsole;

namespace {

// Every entry of donnee/ (hidden ones included) with its content; directories show as "<dossier>".
std::map<std::string, std::string> contenuDonnees() {
    std::map<std::string, std::string> entrees;
    std::error_code erreur;
    for (const auto& e : std::filesystem::directory_iterator(DOSSIER_DONNEES, erreur)) {
        const std::string nom = e.path().filename().string();
        entrees[nom] = e.is_directory() ? "<dossier>" : essai::lireFichier(e.path().string());
    }
    return entrees;
}

mode_t droits(const char* chemin) {
    struct stat etat {};
    return ::stat(chemin, &etat) == 0 ? (etat.st_mode & 07777) : 0;
}

Contenu contenuDe(const char* texte) {
    Contenu c;
    ajouterTexte(c, "%s", texte);
    return c;
}

// Runs `piece` in a child process and returns what it returned; the child may change its own
// limits and signals without touching the test program.
std::string dansUnFils(const std::function<std::string()>& piece) {
    int tube[2];
    if (::pipe(tube) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(tube[0]);
        const std::string rapport = piece();
        const char* p = rapport.data();
        std::size_t reste = rapport.size();
        while (reste > 0) {
            const ssize_t n = ::write(tube[1], p, reste);
            if (n <= 0) {
                break;
            }
            p += n;
            reste -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(tube[1]);
    std::string rapport;
    char bloc[512];
    ssize_t n = 0;
    while ((n = ::read(tube[0], bloc, sizeof bloc)) > 0) {
        rapport.append(bloc, static_cast<std::size_t>(n));
    }
    ::close(tube[0]);
    int etat = 0;
    ::waitpid(pid, &etat, 0);
    EXPECT_TRUE(WIFEXITED(etat) && WEXITSTATUS(etat) == 0) << "the child process failed";
    return rapport;
}

// Lets every write to a regular file beyond `octets` fail with EFBIG, as a full disk would.
void limiterEcriture(rlim_t octets) {
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limite { octets, octets };
    ::setrlimit(RLIMIT_FSIZE, &limite);
}

// Runs a shell command; true when it succeeded.
bool commande(const std::string& texte) {
    return std::system((texte + " >/dev/null 2>&1").c_str()) == 0;
}

// The access ACL of `chemin` as getfacl shows it (numeric ids, without its header), or "<getfacl>"
// when getfacl cannot read it.
std::string aclDe(const std::string& chemin) {
    FILE* tube = ::popen(("getfacl -c -n -- '" + chemin + "' 2>/dev/null").c_str(), "r");
    if (tube == nullptr) {
        return "<getfacl>";
    }
    std::string texte;
    char bloc[256];
    std::size_t n = 0;
    while ((n = std::fread(bloc, 1, sizeof bloc, tube)) > 0) {
        texte.append(bloc, n);
    }
    return ::pclose(tube) == 0 ? texte : "<getfacl>";
}

bool aUneAcl(const char* chemin) {
    return ::lgetxattr(chemin, "system.posix_acl_access", nullptr, 0) >= 0;
}

// Whether setfacl can give a file of the current directory an ACL: the acl package is there and
// the file system has ACLs.
bool aclPossibles() {
    essai::ecrireFichier("sonde-acl", "");
    const bool possible = commande("setfacl -m u:1501:r sonde-acl");
    ::unlink("sonde-acl");
    return possible;
}

struct FichierTest : ::testing::Test {
    essai::DossierDeTravail dossier;
    FichierTest() { ::mkdir(DOSSIER_DONNEES, 0755); }
};

struct Umask {
    mode_t avant;
    explicit Umask(mode_t m) : avant(::umask(m)) {}
    ~Umask() { ::umask(avant); }
};

TEST_F(FichierTest, NouveauFichier0666MoinsLeMasque) {
    const mode_t masques[] = {022, 077, 0, 027, 0777};
    for (const mode_t masque : masques) {
        ::unlink(FICHIER_ARTICLES);
        Umask garde(masque);
        ASSERT_EQ(remplacerFichier(FICHIER_ARTICLES, contenuDe("neuf")), 0) << masque;
        EXPECT_EQ(droits(FICHIER_ARTICLES), 0666 & ~masque) << "umask " << std::oct << masque;
    }
}

TEST_F(FichierTest, AncienFichierGardeSesDroits) {
    const mode_t modes[] = {0600, 0640, 0604, 0755, 0666};
    Umask garde(077);  // the umask must play no part when the file exists
    for (const mode_t mode : modes) {
        essai::ecrireFichier(FICHIER_CLIENTS, "ancien");
        ::chmod(FICHIER_CLIENTS, mode);
        ASSERT_EQ(remplacerFichier(FICHIER_CLIENTS, contenuDe("nouveau")), 0);
        EXPECT_EQ(droits(FICHIER_CLIENTS), mode) << std::oct << mode;
        EXPECT_EQ(contenuDonnees(), (std::map<std::string, std::string>{{"client.txt", "nouveau"}}))
            << "no temporary file left after a save";
    }
}

// A set-user-id, set-group-id or sticky bit is never carried over to the new file: a data file
// that a person made executable and set-id must not stay so after a save rewrote it.
TEST_F(FichierTest, AncienFichierPerdSesBitsSpeciaux) {
    struct Cas {
        mode_t avant;
        mode_t apres;
    };
    const Cas cas[] = {{04755, 0755}, {02660, 0660}, {01644, 0644}, {07777, 0777}, {06600, 0600}};
    for (const Cas& c : cas) {
        essai::ecrireFichier(FICHIER_CLIENTS, "ancien");
        ASSERT_EQ(::chmod(FICHIER_CLIENTS, c.avant), 0);
        ASSERT_EQ(droits(FICHIER_CLIENTS), c.avant) << std::oct << c.avant;
        ASSERT_EQ(remplacerFichier(FICHIER_CLIENTS, contenuDe("nouveau")), 0);
        EXPECT_EQ(droits(FICHIER_CLIENTS), c.apres) << std::oct << c.avant;
        EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "nouveau");
    }
}

// The new file gets exactly the old one's access ACL, and none when it had none, whatever the
// directory's default ACL gives a new file: an account that was given the file keeps it, and no
// other gains it.
TEST_F(FichierTest, LAclDeLAncienFichierEstGardeeTelleQuelle) {
    if (!aclPossibles()) {
        GTEST_SKIP() << "setfacl absent, or no ACLs on this file system";
    }
    struct Cas {
        const char* nom;
        mode_t mode;
        const char* aclFichier;  // setfacl -m of the old file; nullptr: none
        const char* aclDossier;  // setfacl -d -m of donnee/; nullptr: none
    };
    const Cas cas[] = {
        {"un second compte", 0640, "u:1501:rw", nullptr},
        {"un masque plus étroit que les entrées", 0660, "u:1501:rw,g:1502:rw,m::r", nullptr},
        {"aucune, dans un dossier à ACL par défaut", 0640, nullptr, "u:1501:rw"},
        {"la sienne, pas celle du dossier", 0600, "u:1502:r", "u:1501:rw"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        std::filesystem::remove_all(DOSSIER_DONNEES);
        ::mkdir(DOSSIER_DONNEES, 0755);
        essai::ecrireFichier(FICHIER_CLIENTS, "ancien");
        ASSERT_EQ(::chmod(FICHIER_CLIENTS, c.mode), 0);
        if (c.aclFichier != nullptr) {
            ASSERT_TRUE(
                commande(std::string("setfacl -m ") + c.aclFichier + " " + FICHIER_CLIENTS));
        }
        if (c.aclDossier != nullptr) {
            ASSERT_TRUE(
                commande(std::string("setfacl -d -m ") + c.aclDossier + " " + DOSSIER_DONNEES));
        }
        const std::string avant = aclDe(FICHIER_CLIENTS);
        const mode_t modeAvant = droits(FICHIER_CLIENTS);
        ASSERT_EQ(remplacerFichier(FICHIER_CLIENTS, contenuDe("nouveau")), REMPLACEMENT_FAIT);
        EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "nouveau");
        EXPECT_EQ(aclDe(FICHIER_CLIENTS), avant);
        EXPECT_EQ(droits(FICHIER_CLIENTS), modeAvant) << std::oct << modeAvant;
        EXPECT_EQ(aUneAcl(FICHIER_CLIENTS), c.aclFichier != nullptr);
    }
}

// A symbolic link in a data file's place is neither read through nor replaced, dangling or not:
// whoever may write in donnee/ could point one at another account's file.
TEST_F(FichierTest, LienSymboliqueNiLuNiRemplace) {
    essai::ecrireFichier("cible", "secret\n");
    for (const char* cible : {"../cible", "../absente"}) {
        SCOPED_TRACE(cible);
        ::unlink(FICHIER_CLIENTS);
        ASSERT_EQ(::symlink(cible, FICHIER_CLIENTS), 0);
        errno = 0;
        EXPECT_EQ(ouvrirDonnee(FICHIER_CLIENTS), -1);
        EXPECT_EQ(errno, ELOOP);
        errno = 0;
        EXPECT_EQ(remplacerFichier(FICHIER_CLIENTS, contenuDe("7 1.00 0\n")), REMPLACEMENT_ECHOUE);
        EXPECT_EQ(errno, ELOOP);
        struct stat etat {};
        ASSERT_EQ(::lstat(FICHIER_CLIENTS, &etat), 0);
        EXPECT_TRUE(S_ISLNK(etat.st_mode));
        EXPECT_EQ(std::filesystem::read_symlink(FICHIER_CLIENTS), cible);
        EXPECT_EQ(contenuDonnees().size(), 1u) << "no temporary file left";
    }
    EXPECT_EQ(essai::lireFichier("cible"), "secret\n");
    EXPECT_FALSE(std::filesystem::exists("absente"));
}

// Every name the saver makes for its temporary files is one the sweep removes; no name that a
// person gives a copy by hand is, however much it looks like one.
TEST(Temporaires, LeBalayageNeReconnaitQueLesNomsDuSauveur) {
    for (const char* chemin : {FICHIER_ARTICLES, FICHIER_CLIENTS, FICHIER_MDP}) {
        const std::string prefixe =
            "." + std::filesystem::path(chemin).filename().string() + ".~boutique~";
        for (int tirage = 0; tirage < 2000; ++tirage) {
            const std::string nom = nomTemporaire(chemin);
            ASSERT_TRUE(estTemporaire(nom)) << nom;
            ASSERT_EQ(nom.substr(0, prefixe.size()), prefixe) << nom;
            ASSERT_EQ(nom.size(), prefixe.size() + 6) << nom;
        }
    }
    const char* const personnes[] = {
        ".client.txt.241224",             // a date
        ".client.txt.BACKUP",             // a word in capitals
        ".articles.txt.Copie1",           // a word and a digit
        ".articles.txt.ancien",           // a word
        ".mdp.txt.Ab12Cd",                // the form of older saves
        ".client.txt.~1~",                // a numbered backup
        ".client.txt.~boutique~",         // the marker alone
        ".client.txt.~boutique~Ab12C",    // five characters
        ".client.txt.~boutique~Ab12Cd7",  // seven characters
        ".client.txt.~boutique~Ab-12C",   // not letters and digits
        ".client.txt.~Boutique~Ab12Cd",   // another marker
        "client.txt.~boutique~Ab12Cd",    // no leading dot
        ".notes.txt.~boutique~Ab12Cd",    // not a data file's
        ".client.txt~boutique~Ab12Cd",    // no dot after the file's name
        ".verrou",
        "client.txt",
    };
    for (const char* nom : personnes) {
        EXPECT_FALSE(estTemporaire(nom)) << nom;
    }
}

TEST_F(FichierTest, ContenuTropLongRienNEstTouche) {
    essai::ecrireFichier(FICHIER_MDP, "def 3");
    Contenu c;
    const std::string bloc(1000, 'x');
    for (std::size_t i = 0; i <= Contenu::CAPACITE / bloc.size(); ++i) {
        ajouterTexte(c, "%s", bloc.c_str());
    }
    EXPECT_TRUE(c.deborde);
    errno = 0;
    EXPECT_EQ(remplacerFichier(FICHIER_MDP, c), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(contenuDonnees(), (std::map<std::string, std::string>{{"mdp.txt", "def 3"}}));
}

// Each saver, and the text by which it reports a failed save.
struct Sauveur {
    const char* nom;
    const char* fichier;
    std::function<int()> sauver;  // the saver's result: 0 or -1 (0 for those with none)
    std::function<std::string(const char* systeme)> texte;
};

const Sauveur SAUVEURS[] = {
    {"articles", "articles.txt",
     [] {
         ColonneInt ref{};
         ColonneFloat p{}, v{}, x{};
         ref[0] = 12;
         p[0] = v[0] = x[0] = 1.5f;
         sauvegardArticles(ref, p, v, x, 1);
         return 0;
     },
     [](const char*) { return std::string("\n Problème ouverture ficher\n"); }},
    {"clients", "client.txt",
     [] {
         ColonneInt num{}, etat{};
         ColonneFloat cagnotte{};
         num[0] = 7;
         cagnotte[0] = 12.5f;
         sauvegarde_clients(num, cagnotte, etat, 1);
         return 0;
     },
     [](const char* systeme) { return std::string("fopen: ") + systeme + "\n"; }},
    {"mot de passe", "mdp.txt",
     [] {
         char mdp[MDP_TAMPON] = "nouveau";
         return enregistrerMotDePasse(mdp, 3);
     },
     [](const char*) { return std::string("Erreur lors de l'ouverture du fichier.\n"); }},
};

TEST_F(FichierTest, SauvegardeReussieSansTemporaire) {
    for (const auto& s : SAUVEURS) {
        const std::string chemin = std::string(DOSSIER_DONNEES) + "/" + s.fichier;
        essai::ecrireFichier(chemin, "ancien contenu\n");
        int resultat = 99;
        const auto ecran = surConsole("", [&] { resultat = s.sauver(); });
        EXPECT_EQ(resultat, 0) << s.nom;
        EXPECT_EQ(ecran.erreur, "") << s.nom;
        const auto apres = contenuDonnees();
        EXPECT_EQ(apres.size(), 1u) << s.nom;
        EXPECT_NE(apres.at(s.fichier), "ancien contenu\n") << s.nom;
        ::unlink(chemin.c_str());
    }
}

// Every way a save can fail: the old file stays exactly as it was, no temporary file is left,
// and the failure is reported with the file's own text.
TEST_F(FichierTest, EchecDeSauvegardeGardeLAncienFichier) {
    struct Echec {
        const char* nom;
        std::function<void(const std::string& chemin)> preparer;  // in the test program
        std::function<void()> dansLeFils;                         // before the save, in the child
        const char* systeme;                                      // strerror of the failure
    };
    // Every failure: the password save answers -1, the other saves 0.
    constexpr int RESULTAT_MDP_EN_ECHEC = -1;
    const Echec echecs[] = {
        {"dossier donnee absent",
         [](const std::string&) { std::filesystem::remove_all(DOSSIER_DONNEES); }, [] {},
         "No such file or directory"},
        {"écriture refusée en cours de route (disque plein)",
         [](const std::string& chemin) { essai::ecrireFichier(chemin, "ancien contenu\n"); },
         [] { limiterEcriture(4); }, "File too large"},
        {"aucun octet ne peut être écrit",
         [](const std::string& chemin) { essai::ecrireFichier(chemin, "ancien contenu\n"); },
         [] { limiterEcriture(0); }, "File too large"},
        {"renommage impossible (la cible est un dossier)",
         [](const std::string& chemin) {
             std::filesystem::create_directory(chemin);
             essai::ecrireFichier(chemin + "/dedans", "garde-moi");
         },
         [] {}, "Is a directory"},
    };
    for (const auto& echec : echecs) {
        for (const auto& s : SAUVEURS) {
            std::filesystem::remove_all(DOSSIER_DONNEES);
            ::mkdir(DOSSIER_DONNEES, 0755);
            const std::string chemin = std::string(DOSSIER_DONNEES) + "/" + s.fichier;
            echec.preparer(chemin);
            const auto avant = contenuDonnees();
            const std::string avantDedans = essai::lireFichier(chemin + "/dedans");
            const std::string rapport = dansUnFils([&] {
                echec.dansLeFils();
                int resultat = 99;
                const auto ecran = surConsole("", [&] { resultat = s.sauver(); });
                return std::to_string(resultat) + "|" + ecran.sortie + "|" + ecran.erreur;
            });
            const std::string attendu =
                std::to_string(s.nom == std::string("mot de passe") ? RESULTAT_MDP_EN_ECHEC : 0) +
                "||" + s.texte(echec.systeme);
            EXPECT_EQ(rapport, attendu) << echec.nom << " / " << s.nom;
            EXPECT_EQ(contenuDonnees(), avant) << echec.nom << " / " << s.nom;
            EXPECT_EQ(essai::lireFichier(chemin + "/dedans"), avantDedans);
        }
    }
}

// What follows the rows parsed is copied from the open file after the new content, from the
// offset given; a read that fails while copying leaves the old file and no temporary file.
TEST_F(FichierTest, LeResteDuFichierRelu) {
    essai::ecrireFichier(FICHIER_CLIENTS, "1 1 0\n 5 2 x\n");
    {
        Relecture relu;
        relu.chargement.chemin = FICHIER_CLIENTS;
        relu.fd = ::open(FICHIER_CLIENTS, O_RDONLY | O_CLOEXEC);
        relu.chargement.debutReste = 7;
        ASSERT_EQ(remplacerApresRelecture(FICHIER_CLIENTS, contenuDe("1 9.00 0\n"), relu), 0);
    }
    EXPECT_EQ(contenuDonnees(),
              (std::map<std::string, std::string>{{"client.txt", "1 9.00 0\n5 2 x\n"}}));
    const std::map<std::string, std::string> avant = contenuDonnees();
    struct Illisible {
        const char* nom;
        int (*ouvrir)();
        int erreur;
    };
    const Illisible illisibles[] = {
        {"dossier", [] { return ::open(DOSSIER_DONNEES, O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
         EISDIR},
        {"ouvert pour écrire seulement",
         [] { return ::open(FICHIER_CLIENTS, O_WRONLY | O_CLOEXEC); }, EBADF},
    };
    for (const auto& illisible : illisibles) {
        Relecture relu;
        relu.chargement.chemin = FICHIER_CLIENTS;
        relu.fd = illisible.ouvrir();
        ASSERT_GE(relu.fd, 0) << illisible.nom;
        errno = 0;
        EXPECT_EQ(remplacerApresRelecture(FICHIER_CLIENTS, contenuDe("neuf\n"), relu),
                  REMPLACEMENT_LECTURE_INCOMPLETE)
            << illisible.nom;
        EXPECT_EQ(errno, illisible.erreur) << illisible.nom;
        EXPECT_EQ(contenuDonnees(), avant) << illisible.nom;
    }
}

TEST_F(FichierTest, FichierEnLectureSeuleRefuseCommeAOuvrir) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root: permission bits do not stop root from writing";
    }
    essai::ecrireFichier(FICHIER_ARTICLES, "ancien\n");
    ::chmod(FICHIER_ARTICLES, 0444);
    const auto ecran = surConsole("", [] {
        ColonneInt ref{};
        ColonneFloat p{}, v{}, x{};
        sauvegardArticles(ref, p, v, x, 0);
    });
    EXPECT_EQ(ecran.erreur, "\n Problème ouverture ficher\n");
    EXPECT_EQ(essai::lireFichier(FICHIER_ARTICLES), "ancien\n");
    EXPECT_EQ(contenuDonnees().size(), 1u);
}

// A run killed between the creation of its temporary file and the rename leaves a hidden file
// behind; the next run neither reads it nor trips over it.
TEST_F(FichierTest, TemporaireAbandonneSansEffet) {
    essai::ecrireFichier(FICHIER_ARTICLES, "5 5 5 5\n");
    essai::ecrireFichier(FICHIER_CLIENTS, "7 1.00 0\n");
    essai::ecrireFichier(FICHIER_MDP, "def 3");
    const std::map<std::string, std::string> restes = {
        {".articles.txt.~boutique~AbC123", "1 1 1 1\n2 2 2 2\n"},
        {".client.txt.~boutique~Zz9999", "99 99 1\n"},
        {".mdp.txt.~boutique~q1w2e3", "xyz 0"}};
    for (const auto& [nom, contenu] : restes) {
        essai::ecrireFichier(std::string(DOSSIER_DONNEES) + "/" + nom, contenu);
    }
    ColonneInt ref{}, num{}, etat{};
    ColonneFloat p{}, v{}, x{}, cagnotte{};
    int nbArticles = 0, nbClients = 0, connexion = 99, changement = 99;
    const auto ecran = surConsole("", [&] {
        nbArticles = chargementArticles(ref, p, v, x, TAILLE_MAX);
        nbClients = charger_clients(num, cagnotte, etat, TAILLE_MAX);
        char saisi[MDP_TAMPON] = "abc";
        connexion = decodageMDP(saisi);
        sauvegardArticles(ref, p, v, x, nbArticles);
        sauvegarde_clients(num, cagnotte, etat, nbClients);
        char nouveau[MDP_TAMPON] = "abc";
        changement = enregistrerMotDePasse(nouveau, 1);
    });
    EXPECT_EQ(ecran.erreur, "");
    EXPECT_EQ(nbArticles, 1);
    EXPECT_EQ(ref[0], 5);
    EXPECT_EQ(nbClients, 1);
    EXPECT_EQ(num[0], 7);
    EXPECT_EQ(connexion, 0);
    EXPECT_EQ(changement, 0);
    auto attendu = restes;
    attendu["articles.txt"] = "\t 5\t  5.00\t 5.00\t 5.00\n";
    attendu["client.txt"] = "7 1.00 0\n";
    attendu["mdp.txt"] = "bcd 1";
    EXPECT_EQ(contenuDonnees(), attendu);
}

// Another session, in a child process: `prendre` takes its locks (true when all were taken);
// the child then holds them until it is killed. Returns its pid once they are held, or -1.
pid_t autreSession(bool (*prendre)()) {
    int tube[2];
    if (::pipe(tube) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(tube[0]);
        if (::write(tube[1], prendre() ? "v" : "x", 1) != 1) {
            ::_exit(1);
        }
        ::pause();
        ::_exit(0);
    }
    ::close(tube[1]);
    char c = 0;
    const bool tenus = ::read(tube[0], &c, 1) == 1 && c == 'v';
    ::close(tube[0]);
    if (!tenus && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return tenus ? pid : -1;
}

void tuer(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Each session lock belongs to the run that took it: another run is refused that lock, and only
// that one, until the holder ends however it ends; the data lock is only ever held briefly.
TEST_F(FichierTest, ChaqueVerrouDeSessionAUnSeulDetenteur) {
    const pid_t pid = autreSession([] {
        return preparerVerrous() == 0 && verrouillerResponsable() == 0 && verrouillerClient(7) == 0;
    });
    ASSERT_GT(pid, 0);
    ASSERT_EQ(preparerVerrous(), 0);
    EXPECT_EQ(verrouillerResponsable(), -1);
    EXPECT_EQ(verrouillerClient(7), -1);
    EXPECT_EQ(verrouillerClient(8), 0);
    EXPECT_EQ(prendreVerrouDonnees(), 0);
    EXPECT_EQ(prendreVerrouDonnees(), 0);  // holds nest within one run
    rendreVerrouDonnees();
    rendreVerrouDonnees();
    tuer(pid);
    // The holder is gone, killed: its locks went with it.
    EXPECT_EQ(verrouillerResponsable(), 0);
    EXPECT_EQ(verrouillerClient(7), 0);
    deverrouillerDonnees();
}

// A data lock held by another session for longer than a run waits: the save gives up, says so
// (and nothing about opening a file: none was opened) and keeps the old file.
TEST_F(FichierTest, SauvegardeQuiNObtientPasLeVerrouGardeLAncienFichier) {
    essai::ecrireFichier(FICHIER_CLIENTS, "7 1.00 0\n");
    const pid_t pid =
        autreSession([] { return preparerVerrous() == 0 && prendreVerrouDonnees() == 0; });
    ASSERT_GT(pid, 0);
    ASSERT_EQ(preparerVerrous(), 0);
    ColonneInt num{7}, etat{0};
    ColonneFloat cagnotte{2.0f};
    int resultat = 0;
    const auto ecran =
        surConsole("", [&] { resultat = sauvegarde_clients(num, cagnotte, etat, 1); });
    tuer(pid);
    EXPECT_EQ(resultat, -1);
    EXPECT_EQ(ecran.erreur,
              "Une autre session garde donnee/ trop longtemps : donnee/client.txt n'est pas "
              "remplacé.\n");
    EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "7 1.00 0\n");
    deverrouillerDonnees();
}

// Whether a lock that another open of the lock file would meet stands on `octet` of the file
// named donnee/.verrou: asked through an open of its own, as another session would.
bool octetTenu(off_t octet) {
    const int fd = ::open(FICHIER_VERROU, O_RDWR | O_CLOEXEC);
    struct flock verrou {};
    verrou.l_type = F_WRLCK;
    verrou.l_whence = SEEK_SET;
    verrou.l_start = octet;
    verrou.l_len = 1;
    const bool tenu = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &verrou) == 0 && verrou.l_type != F_UNLCK;
    if (fd >= 0) {
        ::close(fd);
    }
    return tenu;
}

// The ways the file named donnee/.verrou stops being the one a run opened.
struct Perte {
    const char* nom;
    std::function<void()> perdre;
};
const Perte PERTES[] = {
    {"supprimé", [] { ::unlink(FICHIER_VERROU); }},
    {"remplacé par un autre fichier",
     [] {
         ::unlink(FICHIER_VERROU);
         essai::ecrireFichier(FICHIER_VERROU, "");
     }},
    {"remplacé par un lien vers un autre fichier",
     [] {
         essai::ecrireFichier(std::string(DOSSIER_DONNEES) + "/autre", "");
         ::unlink(FICHIER_VERROU);
         ::symlink("autre", FICHIER_VERROU);
     }},
};

// Between a run's open of the lock file and its first lock, the file may be replaced: the run
// then locks the file that the name gives, as every later run will.
TEST_F(FichierTest, PremierVerrouSurUnFichierRemplaceLePrendSurLeNouveau) {
    struct Premier {
        const char* nom;
        int (*prendre)();
        off_t octet;
    };
    const Premier premiers[] = {
        {"verrou des données", prendreVerrouDonnees, 0},
        {"session du responsable", verrouillerResponsable, 1},
        {"session d'un client", [] { return verrouillerClient(7); }, 9},
    };
    // A link in its place is no lock file for any run (none follows it): not this case.
    for (const Perte& perte : {PERTES[0], PERTES[1]}) {
        for (const Premier& premier : premiers) {
            SCOPED_TRACE(std::string(perte.nom) + " / " + premier.nom);
            ASSERT_EQ(preparerVerrous(), 0);
            perte.perdre();
            EXPECT_EQ(premier.prendre(), VERROU_PRIS);
            EXPECT_TRUE(octetTenu(premier.octet));
            EXPECT_FALSE(verrouPerdu());
            deverrouillerDonnees();
        }
    }
}

// Lost after the run's first lock, the lock file stops every save: the first one says it once,
// in one line, the password change fails with its own text too, and no file is touched.
TEST_F(FichierTest, VerrouPerduApresLePremierRienNEstPlusEcrit) {
    for (const Perte& perte : PERTES) {
        SCOPED_TRACE(perte.nom);
        essai::ecrireFichier(FICHIER_ARTICLES, "1 1 1 1\n");
        essai::ecrireFichier(FICHIER_CLIENTS, "7 1.00 1\n");
        essai::ecrireFichier(FICHIER_MDP, "def 3");
        ASSERT_EQ(preparerVerrous(), 0);
        ASSERT_EQ(verrouillerResponsable(), VERROU_PRIS);
        perte.perdre();
        const auto avant = contenuDonnees();
        ColonneInt ref{12}, num{7}, etat{0};
        ColonneFloat p{1}, v{1}, x{1}, cagnotte{2};
        int verrou = 99, articles = 99, clients = 99, client = 99, mdp = 99;
        bool perdu = false;
        const auto ecran = surConsole("", [&] {
            verrou = prendreVerrouDonnees();
            perdu = verrouPerdu();
            rafraichir_etat_client(7, num, etat, 1);
            articles = sauvegardArticles(ref, p, v, x, 1);
            clients = sauvegarde_clients(num, cagnotte, etat, 1);
            client = sauvegarde_cagnotte_client(7, num, cagnotte, etat, 1);
            char nouveau[MDP_TAMPON] = "nouveau";
            mdp = enregistrerMotDePasse(nouveau, 1);
        });
        EXPECT_EQ(verrou, VERROU_PERDU);
        EXPECT_TRUE(perdu);
        EXPECT_EQ(etat[0], 0) << "the refresh read nothing";
        EXPECT_EQ(articles, -1);
        EXPECT_EQ(clients, -1);
        EXPECT_EQ(client, -1);
        EXPECT_EQ(mdp, -1);
        EXPECT_EQ(ecran.sortie, "");
        EXPECT_EQ(ecran.erreur,
                  "donnee/.verrou a été supprimé ou remplacé pendant la session : les "
                  "modifications de cette session ne sont pas enregistrées.\n"
                  "Erreur lors de l'ouverture du fichier.\n");
        EXPECT_EQ(contenuDonnees(), avant);
        std::filesystem::remove_all(DOSSIER_DONNEES);
        ::mkdir(DOSSIER_DONNEES, 0755);
    }
}

// The manager's question whether a till serves a client: only another session's lock of that
// client counts, and asking takes nothing.
TEST_F(FichierTest, ClientServiAilleursSeulementSiUneAutreSessionLeTient) {
    const pid_t pid =
        autreSession([] { return preparerVerrous() == 0 && verrouillerClient(7) == 0; });
    ASSERT_GT(pid, 0);
    ASSERT_EQ(preparerVerrous(), 0);
    ASSERT_EQ(verrouillerClient(8), 0);
    EXPECT_TRUE(clientServiAilleurs(7));
    EXPECT_FALSE(clientServiAilleurs(8)) << "this run's own lock";
    EXPECT_FALSE(clientServiAilleurs(9));
    EXPECT_FALSE(octetTenu(2 + 9)) << "asking took nothing";
    tuer(pid);
    EXPECT_FALSE(clientServiAilleurs(7));
    deverrouillerDonnees();
}

// A run that owns the lock file gives it, before it locks, the read and write bits of the data
// file it follows (client.txt, else articles.txt, never a link), and keeps its own.
TEST_F(FichierTest, LeVerrouPrendLesDroitsDuFichierDeDonnees) {
    struct Cas {
        const char* nom;
        const char* modele;  // the data file made, nullptr: none
        mode_t mode;         // its mode
        bool lien;           // client.txt is a link to it instead
        mode_t verrou;       // the lock file's mode after
    };
    const Cas cas[] = {
        {"partagé avec le groupe", FICHIER_CLIENTS, 0660, false, 0660},
        {"lisible du groupe", FICHIER_CLIENTS, 0640, false, 0640},
        {"catalogue seul", FICHIER_ARTICLES, 0664, false, 0664},
        {"en lecture seule : le propriétaire garde les siens", FICHIER_CLIENTS, 0444, false, 0644},
        {"ni exécution ni bit spécial", FICHIER_CLIENTS, 06775, false, 0664},
        {"aucun fichier de données", nullptr, 0, false, 0604},
        {"un lien n'est pas suivi", FICHIER_CLIENTS, 0666, true, 0604},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        std::filesystem::remove_all(DOSSIER_DONNEES);
        ::mkdir(DOSSIER_DONNEES, 0755);
        essai::ecrireFichier(FICHIER_VERROU, "");
        ASSERT_EQ(::chmod(FICHIER_VERROU, 0604), 0);
        if (c.modele != nullptr) {
            const std::string fichier = c.lien ? std::string("cible") : c.modele;
            essai::ecrireFichier(fichier, "");
            ASSERT_EQ(::chmod(fichier.c_str(), c.mode), 0);
            if (c.lien) {
                ASSERT_EQ(::symlink("../cible", c.modele), 0);
            }
        }
        ASSERT_EQ(preparerVerrous(), 0);
        deverrouillerDonnees();
        EXPECT_EQ(droits(FICHIER_VERROU), c.verrou) << std::oct << droits(FICHIER_VERROU);
    }
}

TEST(Verrou, SansDossierLesChargeursDisentPourquoi) {
    essai::DossierDeTravail dossier;
    ColonneInt ref{}, numClient{}, etat{};
    ColonneFloat poids{}, volume{}, prix{}, cagnotte{};
    int verrou = -2, nbArticles = -1, nbClients = -1;
    const auto ecran = surConsole("", [&] {
        verrou = verrouillerDonnees();
        nbArticles = chargementArticles(ref, poids, volume, prix, TAILLE_MAX);
        nbClients = charger_clients(numClient, cagnotte, etat, TAILLE_MAX);
    });
    EXPECT_EQ(verrou, 0);
    EXPECT_EQ(nbArticles, 0);
    EXPECT_EQ(nbClients, 0);
    EXPECT_EQ(ecran.erreur, "fopen: No such file or directory\nfopen: No such file or directory\n");
    EXPECT_EQ(ecran.sortie, "");
}

}  // namespace
