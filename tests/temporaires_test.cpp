// The temporary names of the saves: every name made is recognised, no name a person would type
// is, and the sweep removes only the regular files of such names.
#include "app/core_logic/magasin/fichiers/temporaires.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "support/console.hpp"
#include "support/dossier_donnees.hpp"

using essai::contenuDonnees;
using essai::surConsole;

namespace {

// A fresh working directory with donnee/ in it.
struct Temporaires : ::testing::Test {
    essai::DossierDeTravail dossier;
    Temporaires() { ::mkdir(DOSSIER_DONNEES, 0755); }
};

// Every name the saver makes for its temporary files is one the sweep removes, and has the form
// its contract states.
TEST_F(Temporaires, ChaqueNomFaitEstReconnu) {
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
}

// No name that a person, an editor or an older save gives a file is one, however much it looks
// like one.
TEST_F(Temporaires, AucunNomDePersonneNEstReconnu) {
    struct Cas {
        const char* nom;
        const char* pourquoi;
    };
    const Cas personnes[] = {
        {"client.txt~", "an editor's backup"},
        {".client.txt.swp", "vim's swap file"},
        {"#client.txt#", "emacs's autosave"},
        {"client.txt.bak", "a backup by hand"},
        {".client.txt.Ab12Cd", "the form of older saves"},
        {".mdp.txt.Ab12Cd", "the form of older saves"},
        {".client.txt.241224", "a date"},
        {".client.txt.BACKUP", "a word in capitals"},
        {".articles.txt.Copie1", "a word and a digit"},
        {".articles.txt.ancien", "a word"},
        {".client.txt.~1~", "a numbered backup"},
        {".client.txt.~boutique~", "the marker alone"},
        {".client.txt.~boutique~Ab12C", "five characters"},
        {".client.txt.~boutique~Ab12Cd7", "seven characters"},
        {".client.txt.~boutique~Ab-12C", "not letters and digits"},
        {".client.txt.~Boutique~Ab12Cd", "another marker"},
        {"client.txt.~boutique~Ab12Cd", "no leading dot"},
        {".notes.txt.~boutique~Ab12Cd", "not a data file's"},
        {".client.txt~boutique~Ab12Cd", "no dot after the file's name"},
        {".verrou", "the lock file"},
        {"client.txt", "a data file"},
        {"", "no name"},
    };
    for (const Cas& c : personnes) {
        EXPECT_FALSE(estTemporaire(c.nom)) << c.nom << " (" << c.pourquoi << ")";
    }
}

// The sweep takes the regular files of temporary names and nothing else: not a person's copy,
// nor a directory or a link that bears such a name.
TEST_F(Temporaires, LeBalayageNePrendQueLesFichiersTemporaires) {
    const std::string d = std::string(DOSSIER_DONNEES) + "/";
    essai::ecrireFichier(d + ".client.txt.~boutique~Ab12Cd", "99 99 1\n");
    essai::ecrireFichier(d + ".mdp.txt.~boutique~q1w2e3", "xyz 0");
    essai::ecrireFichier(d + "client.txt", "7 1.00 0\n");
    essai::ecrireFichier(d + "client.txt~", "copie\n");
    essai::ecrireFichier(d + ".client.txt.Ab12Cd", "ancienne\n");
    ASSERT_EQ(::mkdir((d + ".articles.txt.~boutique~Dossie").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("client.txt", (d + ".client.txt.~boutique~Lien00").c_str()), 0);
    const int fd = ::open(DOSSIER_DONNEES, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    balayerTemporaires(fd);
    ::close(fd);
    auto attendu = contenuDonnees();
    EXPECT_EQ(attendu.erase(".client.txt.~boutique~Ab12Cd"), 0u);
    EXPECT_EQ(attendu.erase(".mdp.txt.~boutique~q1w2e3"), 0u);
    EXPECT_EQ(attendu, (std::map<std::string, std::string>{
                           {".articles.txt.~boutique~Dossie", "<dossier>"},
                           {".client.txt.Ab12Cd", "ancienne\n"},
                           {".client.txt.~boutique~Lien00", "7 1.00 0\n"},
                           {"client.txt", "7 1.00 0\n"},
                           {"client.txt~", "copie\n"},
                       }));
}

// A run killed between the creation of its temporary file and the rename leaves a hidden file
// behind; the next run neither reads it nor trips over it.
TEST_F(Temporaires, TemporaireAbandonneSansEffet) {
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

}  // namespace
