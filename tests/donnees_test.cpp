// The data files: what a data file may be to be opened, where a load stops and what it leaves,
// and what this run remembers of its loads for the saves.
#include "app/core_logic/magasin/fichiers/donnees.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/console.hpp"

namespace {

// A fresh working directory with donnee/ in it; nothing remembered of any load.
struct Donnees : ::testing::Test {
    essai::DossierDeTravail dossier;
    Donnees() { ::mkdir(DOSSIER_DONNEES, 0755); }
};

// Only a regular file is a data file: anything else in its place is refused with its own errno,
// and never followed or waited on.
TEST_F(Donnees, SeulUnFichierOrdinaireSOuvre) {
    struct Cas {
        const char* nom;
        void (*mettre)();
        int erreur;  // 0: opened
    };
    const Cas cas[] = {
        {"fichier ordinaire", [] { essai::ecrireFichier(FICHIER_CLIENTS, "7 1 0\n"); }, 0},
        {"absent", [] {}, ENOENT},
        {"dossier", [] { ::mkdir(FICHIER_CLIENTS, 0755); }, EISDIR},
        {"tube nommé", [] { ::mkfifo(FICHIER_CLIENTS, 0644); }, EINVAL},
        {"lien vers un fichier ordinaire",
         [] {
             essai::ecrireFichier("cible", "7 1 0\n");
             ::symlink("../cible", FICHIER_CLIENTS);
         },
         ELOOP},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ::rmdir(FICHIER_CLIENTS);
        ::unlink(FICHIER_CLIENTS);
        c.mettre();
        errno = 0;
        const int fd = ouvrirDonnee(FICHIER_CLIENTS);
        if (c.erreur == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads block as usual once open";
            fermerDonnee(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.erreur);
        }
    }
}

// Where a load stops: after the last record stored, at the first that does not convert or does
// not fit; what follows starts at its first byte that is not white space.
TEST_F(Donnees, OuLeChargementSArrete) {
    struct Cas {
        const char* nom;
        std::string fichier;
        int capacite;
        int lignes;
        bool deborde;
        bool reste;
        off_t debutReste;
    };
    const Cas cas[] = {
        {"vide", "", 10, 0, false, false, 0},
        {"blancs seuls", " \n\t\n", 10, 0, false, false, 4},
        {"tout lu", "1\n2\n", 10, 2, false, false, 4},
        {"arrêt sur un mot", "1\n 2\n x 3\n", 10, 2, false, true, 6},
        {"au-delà de la capacité", "1\n2\n  3\n", 2, 2, true, true, 6},
        {"enregistrement illisible au-delà de la capacité", "1\n2\nx\n", 2, 2, false, true, 4},
        {"capacité nulle", "1\n", 0, 0, true, true, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        essai::ecrireFichier(FICHIER_ARTICLES, c.fichier);
        std::vector<int> lus(static_cast<std::size_t>(TAILLE_MAX));
        int valeur = 0;
        const Chargement ch = chargerEnregistrements(
            FICHIER_ARTICLES, c.capacite,
            [&](Flux& flux) { return convertirEntier(flux, valeur) == Conversion::Reussie; },
            [&](int ligne) { lus[static_cast<std::size_t>(ligne)] = valeur; });
        EXPECT_EQ(ch.chemin, FICHIER_ARTICLES);
        EXPECT_EQ(ch.lignes, c.lignes);
        EXPECT_EQ(ch.deborde, c.deborde);
        EXPECT_EQ(ch.reste, c.reste);
        EXPECT_EQ(ch.debutReste, c.debutReste);
        EXPECT_EQ(ch.erreurOuverture, 0);
        EXPECT_EQ(ch.erreurLecture, 0);
        EXPECT_EQ(erreurDeChargement(ch), 0);
        for (int i = 0; i < c.lignes; ++i) {
            EXPECT_EQ(lus[static_cast<std::size_t>(i)], i + 1);
        }
    }
}

// What a load left: a missing file stands for an empty table, anything else that kept the file
// from being read does not.
TEST_F(Donnees, ErreurDeChargementSelonLOuvertureEtLaLecture) {
    struct Cas {
        const char* nom;
        int ouverture, lecture, attendu;
    };
    const Cas cas[] = {
        {"lu en entier", 0, 0, 0},
        {"fichier absent", ENOENT, 0, 0},
        {"ouverture refusée", EACCES, 0, EACCES},
        {"lecture interrompue", 0, EIO, EIO},
    };
    for (const Cas& c : cas) {
        Chargement ch;
        ch.erreurOuverture = c.ouverture;
        ch.erreurLecture = c.lecture;
        EXPECT_EQ(erreurDeChargement(ch), c.attendu) << c.nom;
    }
}

// What this run remembers of each file's latest load, for the saves: whether it was read whole,
// and where it stopped; each file apart, until forgotten.
TEST_F(Donnees, CeQueLePassageRetientDeSesChargements) {
    oublierChargements();
    EXPECT_EQ(erreurRetenue(FICHIER_CLIENTS), 0) << "never loaded";
    retenirErreurDeChargement(FICHIER_CLIENTS, EIO);
    EXPECT_EQ(erreurRetenue(FICHIER_CLIENTS), EIO);
    EXPECT_EQ(erreurRetenue(FICHIER_ARTICLES), 0);
    retenirErreurDeChargement(FICHIER_CLIENTS, 0);
    EXPECT_EQ(erreurRetenue(FICHIER_CLIENTS), 0) << "a later whole load clears it";

    Chargement charge;
    charge.chemin = FICHIER_CLIENTS;
    charge.lignes = 2;
    charge.reste = true;
    EXPECT_FALSE(arretChange(charge)) << "never loaded: nothing to differ from";
    noterArret(charge);
    Chargement relu = charge;
    EXPECT_FALSE(arretChange(relu));
    relu.debutReste = 40;  // the rest may move: only the rows and whether one follows count
    EXPECT_FALSE(arretChange(relu));
    relu.lignes = 3;
    EXPECT_TRUE(arretChange(relu));
    relu.lignes = 2;
    relu.reste = false;
    EXPECT_TRUE(arretChange(relu));
    Chargement autre = relu;
    autre.chemin = FICHIER_ARTICLES;
    EXPECT_FALSE(arretChange(autre)) << "another file's load";

    retenirErreurDeChargement(FICHIER_CLIENTS, EIO);
    oublierChargements();
    EXPECT_EQ(erreurRetenue(FICHIER_CLIENTS), 0);
    EXPECT_FALSE(arretChange(relu));
}

}  // namespace
