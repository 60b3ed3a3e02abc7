// Sessions whose connection to the server goes while they work (its server process ended from
// the test, the answer to a COMMIT lost through a relay): the next step connects again, takes
// the session's locks back and saves the session's own change exactly once, or says in one line
// why it cannot.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/execution.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/processus.hpp"
#include "support/relais.hpp"

namespace {

using sur_serveur::BoutiqueSurServeur;
using sur_serveur::Magasin;

const Magasin MAGASIN{{{101, 1.5, 2, 10}}, {{1, 50, 0}, {2, 20, 0}}};
const std::string CLIENTS = MAGASIN.fichiers().clients;

const std::string INVITE_MENU = "Vous choisissez: ";
const std::string INVITE_MONTANT = "Entrez le montant à déduire de votre cagnotte : ";
const std::string INVITE_DECALAGE = "\t Veuillez entrer le nouveau décalage\n";
// Client 1 at a till, its menu; two of article 101 in the cart (2.00 credited), the checkout
// asked for a deduction.
const std::string CLIENT_1 = "2\n1\n0\n100\n100\n";
const std::string ACHAT = "3\n101\n2\n9\n1\n";
const std::string BUREAU = "1\npatron\n";

std::string nom(const BoutiqueSurServeur& boutique) {
    return boutique.dossier + " (base " + boutique.base + ")";
}

std::string retablie(const std::string& serveur) {
    return "Connexion au serveur " + serveur + " rétablie.\n";
}

// Ends every server process of `boutique`'s database but the test's own, as a server that ends
// its sessions would; waits until they are gone.
void couperLesSessions(const BoutiqueSurServeur& boutique) {
    PGconn* c = boutique.connexion.get();
    base_essai::sql(c,
                    "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = "
                    "current_database() AND pid <> pg_backend_pid()");
}

// A session on a shop of its own, typed up to `invite`, whose connection the test then ends
// (couperLesSessions). `prete` is false, and a failure reported, when it did not get there.
struct SessionCoupee {
    SessionCoupee(const std::string& dossier, const std::string& base, const std::string& avant,
                  const std::string& invite)
        : boutique(dossier, base, MAGASIN),
          erreur(e2e::dossierTemporaire() + "/erreur"),
          run(boutique.poste(), erreur, {e2e::programmeBoutique()}) {
        EXPECT_TRUE(boutique.prete());
        run.taper(avant);
        prete = boutique.prete() && run.attendreInvite(invite);
        EXPECT_TRUE(prete) << run.sortie();
        if (prete) {
            couperLesSessions(boutique);
        }
    }
    // What the session wrote on standard error.
    std::string dit() const { return e2e::lireFichier(erreur).value_or("?"); }

    const BoutiqueSurServeur boutique;
    const std::string erreur;
    essai::RunEnAttente run;
    bool prete = false;
};

std::string valeur(const BoutiqueSurServeur& boutique, const std::string& requete) {
    return base_essai::valeur(boutique.connexion.get(), requete);
}

// The answer to the COMMIT of a till's save, of the manager's save and of a password change is
// lost once the server has done it (the relay closes the connection instead of passing it): the
// session connects again, finds its save's token, and says the save done; nothing is applied
// twice.
TEST(RepriseServeur, CommitFaitSansReponse) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    struct Cas {
        const char* nom;
        std::string avant;  // up to `invite`, where the next COMMIT is the save's
        std::string invite;
        std::string reste;
        std::string clients;
        const char* sorte;
        std::string ensuite;  // a later session, which opens and ends with status 0
    };
    const Cas cas[] = {
        {"l'enregistrement d'une caisse", CLIENT_1 + ACHAT, INVITE_MONTANT, "20\n",
         "1 32.00 0\n2 20.00 0\n", "caisse", "2\n1\n0\n100\n100\n9\n0\n"},
        {"l'enregistrement du responsable", BUREAU + "8\n7\n", INVITE_MENU, "12\n",
         CLIENTS + "7 0.00 0\n", "bureau", BUREAU + "12\n"},
        // The password changed is the one stored: the next session opens with it.
        {"un changement de mot de passe", BUREAU + "11\n0\nneuf\nneuf\n", INVITE_DECALAGE,
         "5\n12\n", CLIENTS, "mot de passe", "1\nneuf\n12\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const BoutiqueSurServeur boutique(dossier, "commit" + std::to_string(&c - cas), MAGASIN);
        ASSERT_TRUE(boutique.prete());
        essai::Relais relais(dossier);
        ASSERT_FALSE(relais.dossier().empty());
        const std::string erreur = e2e::dossierTemporaire() + "/erreur";
        essai::RunEnAttente run(boutique.poste(base_essai::chaine(relais.dossier(), boutique.base)),
                                erreur, {e2e::programmeBoutique()});
        run.taper(c.avant);
        ASSERT_TRUE(run.attendreInvite(c.invite));
        relais.couperAuCommit();
        EXPECT_EQ(run.finir(c.reste), 0) << run.sortie();
        EXPECT_TRUE(relais.commitCoupe());
        const std::string serveur = relais.dossier() + " (base " + boutique.base + ")";
        EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), retablie(serveur));
        EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second, c.clients);
        EXPECT_EQ(valeur(boutique, std::string("SELECT count(*) FROM boutique.sauvegardes WHERE "
                                               "sorte = '") +
                                       c.sorte + "'"),
                  "1");
        const sur_serveur::Run ensuite = sur_serveur::lancerDans(boutique.poste(), c.ensuite);
        EXPECT_EQ(ensuite.statut, 0) << ensuite.erreur;
    }
}

// A step that needs the server, reached once the session's connection went: the password's
// check, the client number's lookup, the manager's next choice, the checkout's card state. Each
// connects again, says so once it is done, and the session goes on and saves.
TEST(RepriseServeur, ChaqueEtapeReprend) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    struct Cas {
        const char* nom;
        std::string avant;
        std::string invite;
        std::string reste;
        std::string clients;
    };
    const Cas cas[] = {
        {"le mot de passe", "1\n", "Entrer le mot de passe responsable : ", "patron\n8\n7\n12\n",
         CLIENTS + "7 0.00 0\n"},
        {"le numéro du client", "2\n", "Veuillez saisir votre numéro de client : ",
         "1\n0\n100\n100\n" + ACHAT + "20\n", "1 32.00 0\n2 20.00 0\n"},
        {"le choix suivant du responsable", BUREAU, INVITE_MENU, "8\n7\n12\n",
         CLIENTS + "7 0.00 0\n"},
        {"l'état de la carte", CLIENT_1, INVITE_MENU, ACHAT + "20\n", "1 32.00 0\n2 20.00 0\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        SessionCoupee s(dossier, "etape" + std::to_string(&c - cas), c.avant, c.invite);
        ASSERT_TRUE(s.prete);
        const BoutiqueSurServeur& boutique = s.boutique;
        essai::RunEnAttente& run = s.run;
        EXPECT_EQ(run.finir(c.reste), 0) << run.sortie();
        EXPECT_EQ(s.dit(), retablie(nom(boutique)));
        EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second, c.clients);
    }
}

// Another till serves the session's client while the session's connection is gone: both tills'
// credits are kept, and the session's deduction is made in full on what the other left, said
// when it takes the kitty below zero.
TEST(RepriseServeur, UnAutrePosteServaitLeClient) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    struct Cas {
        const char* nom;
        std::string autre;  // the other till's session of client 1
        std::string deduction;
        std::string dit;
        std::string clients;
    };
    const Cas cas[] = {
        // 50.00 + 1.00 by the other; then this till's 2.00 credited and 20.00 deducted.
        {"la déduction couverte", "3\n101\n1\n9\n0\n", "20\n", "", "1 33.00 0\n2 20.00 0\n"},
        // The other deducts 50.00 of its 51.00: 1.00 + 2.00 - 20.00.
        {"la déduction découverte", "3\n101\n1\n9\n1\n50\n", "20\n",
         "La cagnotte du client 1 est de -17.00 euros : un autre poste l'a utilisée pendant la "
         "coupure.\n",
         "1 -17.00 0\n2 20.00 0\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        SessionCoupee s(dossier, "autre" + std::to_string(&c - cas), CLIENT_1 + ACHAT,
                        INVITE_MONTANT);
        ASSERT_TRUE(s.prete);
        const BoutiqueSurServeur& boutique = s.boutique;
        essai::RunEnAttente& run = s.run;
        const sur_serveur::Run autre =
            sur_serveur::lancerDans(boutique.poste(), CLIENT_1 + c.autre);
        EXPECT_EQ(autre.statut, 0) << autre.erreur;
        EXPECT_EQ(run.finir(c.deduction), 0);
        EXPECT_EQ(s.dit(), retablie(nom(boutique)) + c.dit);
        EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second, c.clients);
        EXPECT_EQ(valeur(boutique,
                         "SELECT cagnotte_avant || ' ' || credits || ' ' || deduction "
                         "FROM boutique.sauvegardes WHERE client = 1 ORDER BY moment "
                         "DESC LIMIT 1"),
                  "50.00 2.00 20.00");
    }
}

// What ends a session whose connection went: the shop moved back to the files or another shop
// prepared in the database meanwhile (a till, a manager), another office that saved meanwhile,
// another office open at the reconnection. One line, status 1, nothing written.
TEST(RepriseServeur, CeQuiFinitLaSession) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string partie =
        " pendant la coupure : les modifications de cette session ne sont "
        "pas enregistrées.\n";
    struct Cas {
        const char* nom;
        std::string avant;
        std::string invite;
        const char* pendant;      // a statement of the test's while the session is away
        std::string autreBureau;  // another office's session meanwhile: run whole, or kept open
        bool autreOuvert;
        std::string reste;
        std::string dit;  // "%s": the server's name
    };
    const Cas cas[] = {
        {"la boutique ramenée dans des fichiers, à une caisse", CLIENT_1 + ACHAT, INVITE_MONTANT,
         "UPDATE boutique.etat SET demenagee = true", "", false, "20\n",
         "La boutique a quitté le serveur %s" + partie},
        {"une autre boutique préparée, au bureau", BUREAU + "8\n7\n", INVITE_MENU,
         "UPDATE boutique.etat SET identite = 'une autre'", "", false, "12\n",
         "La boutique a quitté le serveur %s" + partie},
        {"un autre bureau a enregistré", BUREAU + "8\n7\n", INVITE_MENU, nullptr,
         BUREAU + "8\n8\n12\n", false, "12\n",
         "Un autre bureau a enregistré pendant la coupure : les modifications de cette session "
         "ne sont pas enregistrées.\n"},
        {"un autre bureau est ouvert", BUREAU + "8\n7\n", INVITE_MENU, nullptr, BUREAU, true,
         "12\n",
         "Un autre bureau est ouvert : les modifications de cette session ne sont pas "
         "enregistrées.\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        SessionCoupee s(dossier, "fin" + std::to_string(&c - cas), c.avant, c.invite);
        ASSERT_TRUE(s.prete);
        const BoutiqueSurServeur& boutique = s.boutique;
        essai::RunEnAttente& run = s.run;
        if (c.pendant != nullptr) {
            base_essai::sql(boutique.connexion.get(), c.pendant);
        }
        std::unique_ptr<essai::RunEnAttente> ouvert;
        if (c.autreOuvert) {
            ouvert = std::make_unique<essai::RunEnAttente>(
                boutique.poste(), e2e::dossierTemporaire() + "/ouvert",
                std::vector<std::string>{e2e::programmeBoutique()});
            ouvert->taper(c.autreBureau);
            ASSERT_TRUE(ouvert->attendreInvite(INVITE_MENU));
        } else if (!c.autreBureau.empty()) {
            const sur_serveur::Run autre = sur_serveur::lancerDans(boutique.poste(), c.autreBureau);
            EXPECT_EQ(autre.statut, 0) << autre.erreur;
        }
        const std::string apresAutre =
            sur_serveur::fichiersDuServeur(boutique.connexion.get()).second;
        EXPECT_EQ(run.finir(c.reste), 1) << run.sortie();
        std::string dit = c.dit;
        if (const auto ici = dit.find("%s"); ici != std::string::npos) {
            dit.replace(ici, 2, nom(boutique));
        }
        EXPECT_EQ(s.dit(), dit);
        EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second, apresAutre);
        if (ouvert != nullptr) {
            EXPECT_EQ(ouvert->finir("12\n"), 0);
        }
    }
}

}  // namespace
