// One run at a time on a donnee/ directory: while a run that holds it waits at a prompt, a
// second run is refused and changes nothing; once the first has ended, the next run works.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/resp_commun.hpp"

extern char** environ;

namespace {

const e2e::Donnees BOUTIQUE = {
    {"articles.txt", "\t 1\t  1.50\t 2.00\t 3.99\n\t 2\t  10.00\t 20.00\t 5.00\n"},
    {"client.txt", "7 12.50 0\n8 3.20 1\n"},
    {"mdp.txt", resp::FICHIER_MDP},
};

const std::string OCCUPE = "Une autre session utilise déjà donnee/ ; réessayez plus tard.\n";

constexpr auto DELAI = std::chrono::seconds(20);

// A run whose standard input is a pipe that the test keeps open, so that it waits at a prompt
// for as long as the test wants.
class RunEnAttente {
  public:
    RunEnAttente(const std::string& dossier, const std::string& fichierErreur) {
        int entree[2];
        int sortie[2];
        if (::pipe2(entree, O_CLOEXEC) != 0 || ::pipe2(sortie, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dossier.c_str());
        posix_spawn_file_actions_adddup2(&actions, entree[0], 0);
        posix_spawn_file_actions_adddup2(&actions, sortie[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, fichierErreur.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string v = *e;
            if (v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("UBSAN_OPTIONS=", 0) == 0) {
                env.push_back(v);
            }
        }
        std::vector<char*> envp;
        for (auto& v : env) {
            envp.push_back(v.data());
        }
        envp.push_back(nullptr);
        const std::string programme = e2e::programmeBoutique();
        char* argv[] = {const_cast<char*>(programme.c_str()), nullptr};
        const int rc =
            ::posix_spawn(&pid_, programme.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(entree[0]);
        ::close(sortie[1]);
        entree_ = entree[1];
        sortie_ = sortie[0];
        if (rc != 0) {
            ADD_FAILURE() << "posix_spawn : " << rc;
            pid_ = -1;
        }
    }

    ~RunEnAttente() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            attendreFin();
        }
        fermer(entree_);
        fermer(sortie_);
    }

    RunEnAttente(const RunEnAttente&) = delete;
    RunEnAttente& operator=(const RunEnAttente&) = delete;

    void taper(const std::string& texte) {
        ASSERT_EQ(::write(entree_, texte.data(), texte.size()), static_cast<ssize_t>(texte.size()));
    }

    // Reads standard output until it ends with `invite`: the run is then waiting for input.
    // False when it does not come in time or the run ends first.
    bool attendreInvite(const std::string& invite) {
        const auto limite = std::chrono::steady_clock::now() + DELAI;
        while (lu_.size() < invite.size() ||
               lu_.compare(lu_.size() - invite.size(), invite.size(), invite) != 0) {
            const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
                limite - std::chrono::steady_clock::now());
            if (reste.count() <= 0) {
                return false;
            }
            pollfd p{sortie_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(reste.count())) <= 0) {
                return false;
            }
            char tampon[4096];
            const ssize_t n = ::read(sortie_, tampon, sizeof tampon);
            if (n <= 0) {
                return false;
            }
            lu_.append(tampon, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Types the rest of the session, closes standard input and returns the exit status.
    int finir(const std::string& reste) {
        taper(reste);
        fermer(entree_);
        char tampon[4096];
        while (::read(sortie_, tampon, sizeof tampon) > 0) {
        }
        return attendreFin();
    }

  private:
    static void fermer(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    int attendreFin() {
        int etat = 0;
        while (::waitpid(pid_, &etat, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFSIGNALED(etat) ? 128 + WTERMSIG(etat) : WEXITSTATUS(etat);
    }

    pid_t pid_ = -1;
    int entree_ = -1;
    int sortie_ = -1;
    std::string lu_;
};

struct Resultat {
    int statut = -1;
    std::string sortie;
    std::string erreur;
};

// A run on `dossier` with a whole input from a file, as a user would start it.
Resultat executer(const std::string& base, const std::string& dossier, const std::string& entree) {
    e2e::ecrireFichier(base + "/entree", entree);
    Resultat r;
    r.statut = e2e::executer(dossier, e2e::programmeBoutique(), {}, base + "/entree",
                             base + "/sortie", base + "/erreur");
    r.sortie = e2e::lireFichier(base + "/sortie").value_or("");
    r.erreur = e2e::lireFichier(base + "/erreur").value_or("");
    return r;
}

// The run that holds donnee/: how it gets to its menu, how it ends, and what it leaves.
struct Detenteur {
    const char* nom = "";
    std::string jusquAuMenu;
    std::string fin;
    e2e::Donnees apres;
    std::string ligneVueEnsuite;  // a row of the client list that shows its change
};

class Verrou : public testing::TestWithParam<Detenteur> {};

TEST_P(Verrou, UneSecondeSessionEstRefuseeSansRienToucher) {
    const Detenteur& d = GetParam();
    const std::string base = e2e::dossierTemporaire();
    const std::string dossier = base + "/travail";
    e2e::preparerDonnees(dossier, BOUTIQUE);

    RunEnAttente premier(dossier, base + "/erreur-premier");
    premier.taper(d.jusquAuMenu);
    ASSERT_TRUE(premier.attendreInvite(e2e::INVITE_MENU))
        << "la première session n'atteint pas son menu";

    // Both kinds of second run are refused, each after what it shows before loading anything.
    const Resultat responsable = executer(base, dossier, resp::session("4\n12\n"));
    EXPECT_EQ(responsable.statut, 1);
    EXPECT_EQ(responsable.sortie, resp::CHOIX_RESPONSABLE + resp::BIENVENUE);
    EXPECT_EQ(responsable.erreur, OCCUPE);
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), BOUTIQUE);

    const Resultat client = executer(base, dossier, "2\n7\n0\n10\n10\n9\n0\n");
    EXPECT_EQ(client.statut, 1);
    EXPECT_EQ(client.sortie, e2e::CHOIX_INTERFACE + e2e::CHOISI_CLIENT);
    EXPECT_EQ(client.erreur, OCCUPE);
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), BOUTIQUE);

    // The first run was not disturbed: it saves its own changes.
    EXPECT_EQ(premier.finir(d.fin), 0);
    EXPECT_EQ(e2e::lireFichier(base + "/erreur-premier").value_or("?"), "");
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), d.apres);

    // Once it has ended, the next run gets donnee/ and finds the first run's changes.
    const Resultat apres = executer(base, dossier, resp::session("4\n12\n"));
    EXPECT_EQ(apres.statut, 0);
    EXPECT_EQ(apres.erreur, "");
    EXPECT_NE(apres.sortie.find(d.ligneVueEnsuite), std::string::npos) << apres.sortie;
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), d.apres);
}

Detenteur detenteurResponsable() {
    Detenteur d;
    d.nom = "responsable";
    d.jusquAuMenu = resp::session("");
    d.fin = "8\n9\n12\n";  // add client 9, quit
    d.apres = BOUTIQUE;
    d.apres["client.txt"] = "7 12.50 0\n8 3.20 1\n9 0.00 0\n";
    d.ligneVueEnsuite = "\t 9\t\t 0.00\t\t 0\n\n";
    return d;
}

Detenteur detenteurClient() {
    Detenteur d;
    d.nom = "client";
    d.jusquAuMenu = "2\n7\n0\n10\n10\n";
    d.fin = "3\n1\n1\n9\n0\n";  // one article 1 (kitty +0.40), quit without paying from it
    d.apres = BOUTIQUE;
    d.apres["client.txt"] = "7 12.90 0\n8 3.20 1\n";
    d.ligneVueEnsuite = "\t 7\t\t 12.90\t\t 0\n\n";
    return d;
}

INSTANTIATE_TEST_SUITE_P(Sessions, Verrou,
                         testing::Values(detenteurResponsable(), detenteurClient()),
                         [](const testing::TestParamInfo<Detenteur>& cas) {
                             return std::string(cas.param.nom);
                         });

// The lock is taken only after a correct password: a manager run still at its login prompt
// blocks no one.
TEST(Verrou, UneConnexionEnAttenteNeBloquePersonne) {
    const std::string base = e2e::dossierTemporaire();
    const std::string dossier = base + "/travail";
    e2e::preparerDonnees(dossier, BOUTIQUE);

    RunEnAttente premier(dossier, base + "/erreur-premier");
    premier.taper("1\n");
    ASSERT_TRUE(premier.attendreInvite(resp::INVITE_MDP));

    const Resultat second = executer(base, dossier, resp::session("12\n"));
    EXPECT_EQ(second.statut, 0);
    EXPECT_EQ(second.erreur, "");
    EXPECT_EQ(e2e::lireDossier(dossier + "/donnee"), BOUTIQUE);

    EXPECT_EQ(premier.finir("mauvais\n"), 0);
}

}  // namespace
