// The round trips that each answer of a session costs on a server that never fails, counted by
// the tests' relay: a till far from its server waits for the distance once per answer that needs
// the server, not once per statement.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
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

// Client 3's card is suspended.
const Magasin MAGASIN{{{101, 1.5, 2, 10}}, {{1, 50, 0}, {2, 20, 0}, {3, 5, 1}}};

const std::string INVITE_INTERFACE = "Vous choisissez l'interface n°: ";
const std::string INVITE_NUMERO = "Veuillez saisir votre numéro de client : ";
const std::string INVITE_BUDGET =
    "Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : ";
const std::string INVITE_MENU = "Vous choisissez: ";
const std::string INVITE_DEDUIRE =
    "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : ";
const std::string INVITE_MONTANT = "Entrez le montant à déduire de votre cagnotte : ";
const std::string INVITE_MOT_DE_PASSE = "Entrer le mot de passe responsable : ";

// One answer of a session: what is typed, the prompt it leads to (empty: the run's end), the
// round trips it may take at most, and what else to check of the statements it sent (each with
// its round trip, as the relay saw them).
struct Pas {
    const char* nom;
    std::string tape;
    std::string invite;
    int auPlus;
    std::function<void(const std::vector<std::pair<int, std::string>>&)> verifier = {};
};

// Runs the session `pas` through a relay to `boutique`'s server, and checks each answer's round
// trips; the run ends with status 0 and says nothing on standard error.
void compter(const BoutiqueSurServeur& boutique, const std::vector<Pas>& pas) {
    essai::Relais relais(boutique.dossier);
    ASSERT_FALSE(relais.dossier().empty());
    const std::string erreur = e2e::dossierTemporaire() + "/erreur";
    essai::RunEnAttente run(boutique.poste(base_essai::chaine(relais.dossier(), boutique.base)),
                            erreur, {e2e::programmeBoutique()});
    ASSERT_TRUE(run.attendreInvite(INVITE_INTERFACE));
    std::ostringstream comptes;
    for (const Pas& p : pas) {
        relais.remettreEchanges();
        if (p.invite.empty()) {
            EXPECT_EQ(run.finir(p.tape), 0) << run.sortie();
        } else {
            run.taper(p.tape);
            ASSERT_TRUE(run.attendreInvite(p.invite)) << p.nom << "\n" << run.sortie();
        }
        const int echanges = relais.echanges();
        comptes << p.nom << " : " << echanges << " (au plus " << p.auPlus << ")\n";
        EXPECT_LE(echanges, p.auPlus) << p.nom;
        if (p.verifier) {
            SCOPED_TRACE(p.nom);
            p.verifier(relais.requetes());
        }
    }
    EXPECT_EQ(e2e::lireFichier(erreur).value_or("?"), "") << comptes.str();
}

// The round trip of the first statement that begins with `debut` (0: none).
int echangeDe(const std::vector<std::pair<int, std::string>>& requetes, const std::string& debut) {
    for (const auto& [echange, texte] : requetes) {
        if (texte.rfind(debut, 0) == 0) {
            return echange;
        }
    }
    return 0;
}

// A till: the opening, the client's number, the checkout and the quit each take one round trip;
// the answers between them none. A suspended card's checkout asks nothing: the card's state and
// the save that follows it take two.
TEST(EchangesServeur, Caisse) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const BoutiqueSurServeur boutique(dossier, "echanges_caisse", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    compter(boutique, {
                          {"le choix de l'interface", "2\n", INVITE_NUMERO, 1},
                          {"le numéro du client", "1\n", INVITE_BUDGET, 1},
                          {"le budget et le véhicule", "0\n100\n100\n", INVITE_MENU, 0},
                          {"un article au panier", "3\n101\n2\n", INVITE_MENU, 0},
                          {"le passage en caisse", "9\n", INVITE_DEDUIRE, 1},
                          {"la déduction", "1\n", INVITE_MONTANT, 0},
                          {"le départ", "20\n", "", 1},
                      });
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second,
              "1 32.00 0\n2 20.00 0\n3 5.00 1\n");

    const BoutiqueSurServeur suspendue(dossier, "echanges_suspendue", MAGASIN);
    ASSERT_TRUE(suspendue.prete());
    compter(suspendue, {
                           {"le choix de l'interface", "2\n", INVITE_NUMERO, 1},
                           {"le numéro du client", "3\n", INVITE_BUDGET, 1},
                           {"le budget et le véhicule", "0\n100\n100\n", INVITE_MENU, 0},
                           {"un article au panier", "3\n101\n2\n", INVITE_MENU, 0},
                           {"le passage en caisse et le départ", "9\n", "", 2},
                       });
    EXPECT_EQ(sur_serveur::fichiersDuServeur(suspendue.connexion.get()).second,
              "1 50.00 0\n2 20.00 0\n3 7.00 1\n");
}

// The office: the opening one round trip, the password at most two (its answer, then what
// covers libpq's buffers), the choices none, the quit one.
TEST(EchangesServeur, Bureau) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const BoutiqueSurServeur boutique(dossier, "echanges_bureau", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    compter(boutique,
            {
                {"le choix de l'interface", "1\n", INVITE_MOT_DE_PASSE, 1},
                {"le mot de passe", "patron\n", INVITE_MENU, 2,
                 [](const std::vector<std::pair<int, std::string>>& requetes) {
                     // The word's answer is covered in libpq's buffers by the next
                     // write, which takes the manager's lock: its first statement
                     // after a BEGIN.
                     const int mot = echangeDe(requetes, "SELECT chiffre, decalage");
                     ASSERT_GT(mot, 0);
                     auto suite = std::find_if(requetes.begin(), requetes.end(),
                                               [&](const auto& r) { return r.first == mot + 1; });
                     ASSERT_NE(suite, requetes.end());
                     ASSERT_LT(suite + 1, requetes.end());
                     EXPECT_EQ(suite->second, "BEGIN");
                     EXPECT_EQ((suite + 1)->second, "SELECT $1::text");
                     EXPECT_EQ(echangeDe(requetes, "SELECT pg_try_advisory_lock"), mot + 1);
                 }},
                {"un client ajouté", "8\n7\n", INVITE_MENU, 0},
                {"le départ", "12\n", "", 1},
            });
    EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second,
              "1 50.00 0\n2 20.00 0\n3 5.00 1\n7 0.00 0\n");
}

}  // namespace
