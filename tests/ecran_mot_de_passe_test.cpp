// The password change screen on its own: long words, a file that cannot be written, end of input.
#include "app/interface/ecran_mot_de_passe.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/console.hpp"

using essai::surConsole;
using namespace std::string_literals;

namespace {

// The screen's text up to the first typing. The tests compare whole outputs, so where an expected
// string ends shows which prompt the screen stopped at.
const std::string DEBUT =
    "\t /!/ Vous entrez dans le menu de modification du mot de passe /!/\n"
    "\t Êtes-vous sur de vouloir changer le mot de passe ?\n Si oui, entrez 0 et sinon entrez 1\n"
    "Veuillez entrer le nouveau mot de passe.\n\n\tMAXIXMUM 20 CARACTERES ET SEULEMENT DES "
    "LETTRES\n\t";
// Adds the prompts for the second typing and the shift. Seeing it proves that the first typing was
// accepted and that the shift was asked for.
const std::string JUSQU_AU_DECALAGE = DEBUT +
                                      "Veuillez entrer à nouveau le mot de passe.\n\t"
                                      "\t Veuillez entrer le nouveau décalage\n";
const std::string ECHEC = "\t/!/ Erreur lors du changement de mot de passe. /!/\n";
// What donnee/mdp.txt holds before each test, in the stored form: the word, a space, the shift.
// Finding it unchanged means that the save did not happen.
const std::string ANCIEN = "sdwurq 3";

// A working directory whose donnee/ holds the old password file.
struct Changement : ::testing::Test {
    // As a member it is built before SetUp runs, so the relative path donnee/ below is created
    // inside it.
    essai::DossierDeTravail dossier;
    void SetUp() override {
        std::filesystem::create_directory("donnee");
        essai::ecrireFichier("donnee/mdp.txt", ANCIEN);
    }
};

TEST_F(Changement, UnMotTresLongEstLuEntierSansDeborder) {
    const std::string long5000(5000, 'x');
    auto ecran = surConsole("0\n" + long5000 + " suite\n", [] { affichModifMDP(); });
    EXPECT_EQ(ecran.sortie, DEBUT + "\t /!/ Mot de passe trop long /!/ \n");
    // The 5000 letters are consumed up to the space, not just the first 20, so no tail of the word
    // is left to answer a later prompt.
    EXPECT_EQ(ecran.resteEntree, " suite\n");

    // Here the second typing is the long one. It is not reported as too long: the shift 2 is still
    // read, and only then are the two words found to differ.
    ecran = surConsole("0\nneuf " + long5000 + "\n2\n", [] { affichModifMDP(); });
    EXPECT_EQ(ecran.sortie, JUSQU_AU_DECALAGE + ECHEC);
    EXPECT_EQ(ecran.erreur, "\tLes mot de passe ne sont pas identiques !\n");
    EXPECT_EQ(essai::lireFichier("donnee/mdp.txt"), ANCIEN);
}

TEST_F(Changement, FichierImpossibleAEcrireEntierGardeLAncien) {
    // A file size limit below the new content makes the write stop short.
    struct rlimit avant {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &avant), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit come back as
    // an ordinary error that the save can report.
    const auto signalAvant = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limite = avant;
    // Stored with shift 3, "neuf" takes six bytes, so three cut it midway. Only the soft limit is
    // lowered, because an unprivileged process could not raise the hard one again.
    limite.rlim_cur = 3;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
    const auto ecran = surConsole("0\nneuf\nneuf\n3\n", [] { affichModifMDP(); });
    // The limit holds for the whole process, so it is lifted before the checks and the tests that
    // follow. The signal comes second: while the limit stands, it must stay ignored.
    setrlimit(RLIMIT_FSIZE, &avant);
    std::signal(SIGXFSZ, signalAvant);

    EXPECT_EQ(ecran.sortie, JUSQU_AU_DECALAGE + ECHEC);
    EXPECT_EQ(ecran.erreur, "Erreur lors de l'ouverture du fichier.\n");
    EXPECT_EQ(essai::lireFichier("donnee/mdp.txt"), ANCIEN);
    // No temporary file is left beside it.
    int fichiers = 0;
    // The iterator returns hidden names but not "." and "..", so a count of 1 leaves room for
    // mdp.txt alone.
    for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator("donnee")) {
        ++fichiers;
    }
    EXPECT_EQ(fichiers, 1);
}

// A typing is compared and stored whole: a zero byte in it cuts nothing short.
TEST_F(Changement, UnOctetNulDansUneSaisieGardeLAncien) {
    struct Cas {
        const char* nom;
        // A std::string built with the s suffix keeps what follows the zero byte, where a const
        // char* would end at "neuf". In "\0ab" the escape stops before the a, which is no octal
        // digit.
        std::string entree;
        std::string erreur;
    };
    // A comparison stopping at the zero byte would find "neuf" twice in the first case. In the
    // second the words do match, and it is the save that refuses them, with its usual error text.
    const Cas cas[] = {
        {"saisies différentes après l'octet nul", "0\nneuf\0ab\nneuf\0cd\n3\n"s,
         "\tLes mot de passe ne sont pas identiques !\n"},
        {"saisies identiques avec un octet nul", "0\nneuf\0ab\nneuf\0ab\n3\n"s,
         "Erreur lors de l'ouverture du fichier.\n"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto ecran = surConsole(c.entree, [] { affichModifMDP(); });
        EXPECT_EQ(ecran.sortie, JUSQU_AU_DECALAGE + ECHEC);
        EXPECT_EQ(ecran.erreur, c.erreur);
        EXPECT_EQ(essai::lireFichier("donnee/mdp.txt"), ANCIEN);
    }
}

// Once the screen is done, the console's buffer holds nothing of the typed words.
TEST_F(Changement, LesSaisiesNeRestentDansLeTamponDeLaConsole) {
    const char* entrees[] = {"0\nneuf\nneuf\n3\n", "0\nneuf\nneuve\n3\n", "0\nneuf neuf 3 suite\n"};
    for (const char* entree : entrees) {
        SCOPED_TRACE(entree);
        surConsole(entree, [] { affichModifMDP(); });
        const Flux& console = entreeConsole();
        // Built from pointer and size, the copy takes in bytes already read and does not stop at a
        // zero byte. The search is for "neu" because "neuf" and "neuve" both start with it.
        const std::string tampon(console.tampon.data(), console.tampon.size());
        EXPECT_EQ(tampon.find("neu"), std::string::npos);
    }
}

// Uses TEST because the fixture would create donnee/. The last check shows that a failed save does
// not create the directory either.
TEST(ChangementSansDossier, DossierDonneeAbsent) {
    essai::DossierDeTravail dossier;
    const auto ecran = surConsole("0\nneuf\nneuf\n3\n", [] { affichModifMDP(); });
    EXPECT_EQ(ecran.sortie, JUSQU_AU_DECALAGE + ECHEC);
    EXPECT_EQ(ecran.erreur, "Erreur lors de l'ouverture du fichier.\n");
    EXPECT_FALSE(std::filesystem::exists("donnee"));
}

TEST_F(Changement, FinDeSaisieAvantLeDecalageNEcritRien) {
    const auto ecran = surConsole("0\nneuf\nneuf\n", [] { affichModifMDP(); });
    EXPECT_TRUE(ecran.finDeSaisie);
    // The output ends at the shift prompt without the failure line: running out of input is told
    // apart from a change that was refused.
    EXPECT_EQ(ecran.sortie, JUSQU_AU_DECALAGE);
    EXPECT_EQ(essai::lireFichier("donnee/mdp.txt"), ANCIEN);
}

}  // namespace
