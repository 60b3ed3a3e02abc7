// Replacing a data file whole: permissions, owner and ACL kept, links refused, the unread rest
// copied, and every failure leaving the old file as it was with no temporary file.
#include "app/core_logic/magasin/fichiers/remplacement.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "support/console.hpp"
#include "support/dossier_donnees.hpp"
#include "support/processus.hpp"

using essai::contenuDonnees;
using essai::dansUnFils;
using essai::droits;
using essai::surConsole;

namespace {

Contenu contenuDe(const char* texte) {
    Contenu c;
    ajouterTexte(c, "%s", texte);
    return c;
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

// A fresh working directory with donnee/ in it.
struct Remplacement : ::testing::Test {
    essai::DossierDeTravail dossier;
    Remplacement() { ::mkdir(DOSSIER_DONNEES, 0755); }
};

struct Umask {
    mode_t avant;
    explicit Umask(mode_t m) : avant(::umask(m)) {}
    ~Umask() { ::umask(avant); }
};

TEST_F(Remplacement, NouveauFichier0666MoinsLeMasque) {
    const mode_t masques[] = {022, 077, 0, 027, 0777};
    for (const mode_t masque : masques) {
        ::unlink(FICHIER_ARTICLES);
        Umask garde(masque);
        ASSERT_TRUE(remplacerFichier(FICHIER_ARTICLES, contenuDe("neuf")).fait()) << masque;
        EXPECT_EQ(droits(FICHIER_ARTICLES), 0666 & ~masque) << "umask " << std::oct << masque;
    }
}

TEST_F(Remplacement, AncienFichierGardeSesDroits) {
    const mode_t modes[] = {0600, 0640, 0604, 0755, 0666};
    Umask garde(077);  // the umask must play no part when the file exists
    for (const mode_t mode : modes) {
        essai::ecrireFichier(FICHIER_CLIENTS, "ancien");
        ::chmod(FICHIER_CLIENTS, mode);
        ASSERT_TRUE(remplacerFichier(FICHIER_CLIENTS, contenuDe("nouveau")).fait());
        EXPECT_EQ(droits(FICHIER_CLIENTS), mode) << std::oct << mode;
        EXPECT_EQ(contenuDonnees(), (std::map<std::string, std::string>{{"client.txt", "nouveau"}}))
            << "no temporary file left after a save";
    }
}

// A set-user-id, set-group-id or sticky bit is never carried over to the new file: a data file
// that a person made executable and set-id must not stay so after a save rewrote it.
TEST_F(Remplacement, AncienFichierPerdSesBitsSpeciaux) {
    struct Cas {
        mode_t avant;
        mode_t apres;
    };
    const Cas cas[] = {{04755, 0755}, {02660, 0660}, {01644, 0644}, {07777, 0777}, {06600, 0600}};
    for (const Cas& c : cas) {
        essai::ecrireFichier(FICHIER_CLIENTS, "ancien");
        ASSERT_EQ(::chmod(FICHIER_CLIENTS, c.avant), 0);
        ASSERT_EQ(droits(FICHIER_CLIENTS), c.avant) << std::oct << c.avant;
        ASSERT_TRUE(remplacerFichier(FICHIER_CLIENTS, contenuDe("nouveau")).fait());
        EXPECT_EQ(droits(FICHIER_CLIENTS), c.apres) << std::oct << c.avant;
        EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "nouveau");
    }
}

// The new file gets exactly the old one's access ACL, and none when it had none, whatever the
// directory's default ACL gives a new file: an account that was given the file keeps it, and no
// other gains it.
TEST_F(Remplacement, LAclDeLAncienFichierEstGardeeTelleQuelle) {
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
        ASSERT_TRUE(remplacerFichier(FICHIER_CLIENTS, contenuDe("nouveau")).fait());
        EXPECT_EQ(essai::lireFichier(FICHIER_CLIENTS), "nouveau");
        EXPECT_EQ(aclDe(FICHIER_CLIENTS), avant);
        EXPECT_EQ(droits(FICHIER_CLIENTS), modeAvant) << std::oct << modeAvant;
        EXPECT_EQ(aUneAcl(FICHIER_CLIENTS), c.aclFichier != nullptr);
    }
}

// A symbolic link in a data file's place is neither read through nor replaced, dangling or not:
// whoever may write in donnee/ could point one at another account's file.
TEST_F(Remplacement, LienSymboliqueNiLuNiRemplace) {
    essai::ecrireFichier("cible", "secret\n");
    for (const char* cible : {"../cible", "../absente"}) {
        SCOPED_TRACE(cible);
        ::unlink(FICHIER_CLIENTS);
        ASSERT_EQ(::symlink(cible, FICHIER_CLIENTS), 0);
        errno = 0;
        EXPECT_EQ(ouvrirDonnee(FICHIER_CLIENTS), -1);
        EXPECT_EQ(errno, ELOOP);
        const ResultatRemplacement remplace =
            remplacerFichier(FICHIER_CLIENTS, contenuDe("7 1.00 0\n"));
        EXPECT_EQ(remplace.issue, IssueRemplacement::Echoue);
        EXPECT_EQ(remplace.erreur, ELOOP);
        struct stat etat {};
        ASSERT_EQ(::lstat(FICHIER_CLIENTS, &etat), 0);
        EXPECT_TRUE(S_ISLNK(etat.st_mode));
        EXPECT_EQ(std::filesystem::read_symlink(FICHIER_CLIENTS), cible);
        EXPECT_EQ(contenuDonnees().size(), 1u) << "no temporary file left";
    }
    EXPECT_EQ(essai::lireFichier("cible"), "secret\n");
    EXPECT_FALSE(std::filesystem::exists("absente"));
}

TEST_F(Remplacement, ContenuTropLongRienNEstTouche) {
    essai::ecrireFichier(FICHIER_MDP, "def 3");
    Contenu c;
    const std::string bloc(1000, 'x');
    for (std::size_t i = 0; i <= Contenu::CAPACITE / bloc.size(); ++i) {
        ajouterTexte(c, "%s", bloc.c_str());
    }
    EXPECT_TRUE(c.deborde);
    const ResultatRemplacement remplace = remplacerFichier(FICHIER_MDP, c);
    EXPECT_EQ(remplace.issue, IssueRemplacement::Echoue);
    EXPECT_EQ(remplace.erreur, EFBIG);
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

TEST_F(Remplacement, SauvegardeReussieSansTemporaire) {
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
TEST_F(Remplacement, EchecDeSauvegardeGardeLAncienFichier) {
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
TEST_F(Remplacement, LeResteDuFichierRelu) {
    essai::ecrireFichier(FICHIER_CLIENTS, "1 1 0\n 5 2 x\n");
    {
        Relecture relu;
        relu.chargement.chemin = FICHIER_CLIENTS;
        relu.fd = ::open(FICHIER_CLIENTS, O_RDONLY | O_CLOEXEC);
        relu.chargement.debutReste = 7;
        ASSERT_TRUE(remplacerApresRelecture(FICHIER_CLIENTS, contenuDe("1 9.00 0\n"), relu).fait());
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
        const ResultatRemplacement remplace =
            remplacerApresRelecture(FICHIER_CLIENTS, contenuDe("neuf\n"), relu);
        EXPECT_EQ(remplace.issue, IssueRemplacement::LectureIncomplete) << illisible.nom;
        EXPECT_EQ(remplace.erreur, illisible.erreur) << illisible.nom;
        EXPECT_EQ(contenuDonnees(), avant) << illisible.nom;
    }
}

TEST_F(Remplacement, FichierEnLectureSeuleRefuseCommeAOuvrir) {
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

}  // namespace
