// The store's contract, on both stores: one table of cases run through the door (magasin.hpp)
// alone, on the files of a fresh donnee/ and on a database of the test server that holds the same
// shop. It guards every rewrite of the door: a load, a client taken, refused as served elsewhere
// or gone before its lock, the lookup as saved now, a kitty saved, a manager's save that keeps a
// till's kitty, a password checked and changed, the lock file's locks given back at the run's
// end, the store lost during a session. Each row runs in a child process of its own (the door
// keeps the run's store, connection and locks for the whole process), its other sessions real
// runs of boutique beside it; what the row reports (each call's outcome, the tables read, what
// the door said, what the store holds afterwards) is compared with its expectation: one for both
// stores where they must agree, one for each where they differ today.
#include "serveur/contrat_magasin.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using contrat::Poste;
using contrat::SERVEUR;

const std::string INVITE_MENU = "Vous choisissez: ";

// The other sessions of the rows, as a person types them at another till or office.
// Client 1 buys two articles 101 (2.00 credited) and pays 20.00 of its 50.00: 32.00 saved.
const std::string CAISSE_1_PAIE = "2\n1\n0\n100\n100\n3\n101\n2\n9\n1\n20\n";
// Client 2 buys the same and pays 5.00 of its 20.00: 17.00 saved.
const std::string CAISSE_2_PAIE = "2\n2\n0\n100\n100\n3\n101\n2\n9\n1\n5\n";
// A till that types number 1 and nothing more.
const std::string CAISSE_1_TAPE = "2\n1\n";
// A till that takes client 1 and waits at its menu; then quits without paying.
const std::string CAISSE_1_OUVERTE = "2\n1\n0\n100\n100\n";
const std::string CAISSE_QUITTE = "9\n0\n";
const std::string BUREAU_OUVERT = "1\npatron\n";
const std::string BUREAU_QUITTE = "12\n";
const std::string BUREAU_RETIRE_1 = "1\npatron\n10\n1\n0\n12\n";
const std::string BUREAU_SUSPEND_1 = "1\npatron\n9\n1\n0\n12\n";

// The lines that the loads give of MAGASIN as it is installed.
const std::string TABLES = " ; articles 101, 205 ; clients 1 50.00 0, 2 20.00 0, 3 5.00 1";
const std::string CHOISI = "choisirMagasin : Fait\n";
const std::string CHARGE = "chargerMagasin : Fait" + TABLES + "\n";
const std::string FIN = "signalerMagasinPerdu : non\n";
const std::string BUREAU =
    "ouvrirInterfaceResponsable : Fait\n"
    "prendreSessionResponsable : Fait\n" +
    CHARGE;
const std::string VERROU_PERDU =
    "  » donnee/.verrou a été supprimé ou remplacé pendant la session : les modifications de "
    "cette session ne sont pas enregistrées.\n";
const std::string RETABLIE = "  » Connexion au serveur " + SERVEUR + " rétablie.\n";

struct Cas {
    const char* nom;
    void (*scenario)(Poste&);
    std::string attendu;         // on both stores, or on the files when the server differs
    std::string attenduServeur;  // on the server when it differs today; empty: the same
};

TEST(ContratMagasin, LesDeuxMagasinsTiennentLeMemeContrat) {
    const Cas cas[] = {
        // ---- A load.
        {"un chargement, puis une relecture après la sauvegarde d'une autre caisse",
         [](Poste& p) {
             p.choisir();
             p.charger();
             p.autre("la caisse du client 2 paie 5.00", CAISSE_2_PAIE);
             p.relire();
             p.fin();
         },
         CHOISI + CHARGE + "autre session (la caisse du client 2 paie 5.00) : statut 0\n" +
             "relireMagasin : Fait ; articles 101, 205 ; clients 1 50.00 0, 2 17.00 0, 3 5.00 "
             "1\n" +
             FIN + "après : clients 1 50.00 0, 2 17.00 0, 3 5.00 1\n",
         ""},

        // ---- A client taken: the lookup reads the store as it is now.
        {"un client pris : un autre poste le voit servi",
         [](Poste& p) {
             p.choisir();
             p.charger();
             p.prendre(1);
             p.servi(1);
             p.autre("une caisse tape 1", CAISSE_1_TAPE);
             p.fin();
         },
         CHOISI + CHARGE + "prendreClient(1) : Fait" + TABLES + "\n" +
             "clientServiSurUnAutrePoste(1) : non\n"
             "autre session (une caisse tape 1) : statut 1\n"
             "  » Le client 1 est déjà servi sur un autre poste.\n"
             "  » Fin de la saisie : rien n'a été enregistré.\n" +
             FIN + "après : rien de changé\n",
         ""},
        {"un client servi sur un autre poste est refusé, un autre pris",
         [](Poste& p) {
             p.autreOuvert("la caisse du client 1", CAISSE_1_OUVERTE, INVITE_MENU);
             p.choisir();
             p.charger();
             p.servi(1);
             p.prendre(1);
             p.prendre(2);
             p.autreFinit(CAISSE_QUITTE);
             p.fin();
         },
         "autre session ouverte (la caisse du client 1) : en attente\n" + CHOISI + CHARGE +
             "clientServiSurUnAutrePoste(1) : oui\n"
             "prendreClient(1) : Occupe" +
             TABLES + "\n" + "prendreClient(2) : Fait" + TABLES + "\n" +
             "autre session (la caisse du client 1, fin) : statut 0\n" + FIN +
             "après : rien de changé\n",
         ""},
        {"un client retiré depuis le chargement est inconnu",
         [](Poste& p) {
             p.choisir();
             p.charger();
             p.autre("le bureau retire le client 1", BUREAU_RETIRE_1);
             p.prendre(1);
             p.autre("la caisse du client 2 paie 5.00", CAISSE_2_PAIE);
             p.prendre(2);
             p.fin();
         },
         CHOISI + CHARGE + "autre session (le bureau retire le client 1) : statut 0\n" +
             "prendreClient(1) : Echec ENOENT ; articles 101, 205 ; clients 2 20.00 0, 3 5.00 "
             "1\n"
             "autre session (la caisse du client 2 paie 5.00) : statut 0\n"
             "prendreClient(2) : Fait ; articles 101, 205 ; clients 2 17.00 0, 3 5.00 1\n" +
             FIN + "après : clients 2 17.00 0, 3 5.00 1\n",
         ""},
        // The rule both stores keep: the client taken has the kitty saved since the load.
        {"la recherche lit la cagnotte enregistrée depuis le chargement",
         [](Poste& p) {
             p.choisir();
             p.charger();
             p.autre("la caisse du client 1 paie 20.00", CAISSE_1_PAIE);
             p.prendre(1);
             p.quitter(1, 33);
             p.fin();
         },
         CHOISI + CHARGE + "autre session (la caisse du client 1 paie 20.00) : statut 0\n" +
             "prendreClient(1) : Fait ; articles 101, 205 ; clients 1 32.00 0, 2 20.00 0, 3 "
             "5.00 1\n"
             "rafraichirEtatClient(1) : état 0\n"
             "sauverCagnotteClient(1, 33.00) : Fait\n" +
             FIN + "après : clients 1 33.00 0, 2 20.00 0, 3 5.00 1\n",
         ""},

        // ---- A kitty saved.
        {"une cagnotte enregistrée, l'état de la carte relu",
         [](Poste& p) {
             p.choisir();
             p.charger();
             p.prendre(1);
             p.autre("le bureau suspend la carte du client 1", BUREAU_SUSPEND_1);
             p.quitter(1, 42.5f);
             p.fin();
         },
         CHOISI + CHARGE + "prendreClient(1) : Fait" + TABLES + "\n" +
             "autre session (le bureau suspend la carte du client 1) : statut 0\n"
             "rafraichirEtatClient(1) : état 1\n"
             "sauverCagnotteClient(1, 42.50) : Fait\n" +
             FIN + "après : clients 1 42.50 1, 2 20.00 0, 3 5.00 1\n",
         ""},
        {"la cagnotte d'un client retiré pendant sa session n'est pas enregistrée",
         [](Poste& p) {
             p.choisir();
             p.charger();
             p.prendre(1);
             p.autre("le bureau retire le client 1", BUREAU_RETIRE_1);
             p.quitter(1, 42.5f);
             p.fin();
         },
         CHOISI + CHARGE + "prendreClient(1) : Fait" + TABLES + "\n" +
             "autre session (le bureau retire le client 1) : statut 0\n"
             "rafraichirEtatClient(1) : état 0\n"
             "sauverCagnotteClient(1, 42.50) : Fait\n"
             "  » Le client 1 n'est plus dans le registre : sa cagnotte n'est pas enregistrée.\n" +
             FIN + "après : clients 2 20.00 0, 3 5.00 1\n",
         ""},

        // ---- The manager's save. The rule both stores keep: a kitty that a till saved after
        // the manager's load stands, the manager's other changes with it.
        {"la sauvegarde du responsable garde la cagnotte d'une caisse",
         [](Poste& p) {
             p.choisir();
             p.responsable();
             p.autre("la caisse du client 1 paie 20.00", CAISSE_1_PAIE);
             p.ajouterArticle(102, 1, 1, 2.5f);
             p.ajouterClient(5);
             p.changerEtat(3, 0);
             p.sauverResponsable();
             p.fin();
         },
         CHOISI + BUREAU + "autre session (la caisse du client 1 paie 20.00) : statut 0\n" +
             "sauverSessionResponsable : articles oui, clients oui, Fait\n" + FIN +
             "après : articles 101 1.50 2.00 10.00, 205 0.25 0.50 3.99, 102 1.00 1.00 2.50\n"
             "après : clients 1 32.00 0, 2 20.00 0, 3 5.00 0, 5 0.00 0\n",
         ""},
        {"un second responsable est refusé",
         [](Poste& p) {
             p.autreOuvert("un bureau", BUREAU_OUVERT, INVITE_MENU);
             p.choisir();
             p.responsable();
             p.autreFinit(BUREAU_QUITTE);
             p.fin();
         },
         "autre session ouverte (un bureau) : en attente\n" + CHOISI +
             "ouvrirInterfaceResponsable : Fait\n"
             "prendreSessionResponsable : Occupe\n"
             "autre session (un bureau, fin) : statut 0\n" +
             FIN + "après : rien de changé\n",
         ""},

        // ---- The password.
        {"un mot de passe vérifié puis changé",
         [](Poste& p) {
             p.choisir();
             p.responsable();
             p.motDePasse("voleur");
             p.motDePasse("patron");
             p.changerMotDePasse("nouveau", "nouvel");
             p.changerMotDePasse("nouveau", "nouveau");
             p.motDePasse("patron");
             p.motDePasse("nouveau");
             p.fin();
         },
         CHOISI + BUREAU +
             "verifierMotDePasse(voleur) : incorrect\n"
             "verifierMotDePasse(patron) : correct\n"
             "changerMotDePasse(nouveau, nouvel) : Echec\n"
             "  » \tLes mot de passe ne sont pas identiques !\n"
             "changerMotDePasse(nouveau, nouveau) : Fait\n"
             "verifierMotDePasse(patron) : incorrect\n"
             "verifierMotDePasse(nouveau) : correct\n" +
             FIN + "après : mot de passe qrxyhdx 3\n",
         ""},

        // ---- The run's end gives back the lock file's locks on both stores: a run that
        // reached its server may hold them too (boutique-init while it prepares a server).
        {"la fin du poste rend les verrous des fichiers",
         [](Poste& p) {
             p.reserverLesFichiers();
             p.choisir();
             p.fichiersTenus();
             p.fin();
             p.fichiersTenus();
         },
         "verrouillerTout : pris\n" + CHOISI + "donnee/.verrou tenu : oui\n" + FIN +
             "donnee/.verrou tenu : non\n" + "après : rien de changé\n",
         ""},

        // ---- The store lost during a session (the lock file removed, the session's server
        // process ended): on the files the card's read is silent and every save refuses, said
        // once; on the server the next step connects again, takes the session's locks back and
        // says so, and the session's work lands: the till's credits on the kitty that another
        // till saved meanwhile, the manager's password and register.
        {"le magasin perdu pendant la session d'une caisse",
         [](Poste& p) {
             p.choisir();
             p.charger();
             p.prendre(1);
             p.perdre();
             p.autre("la caisse du client 1 paie 20.00", CAISSE_1_PAIE);
             p.quitter(1, 42.5f);
             p.fin();
         },
         CHOISI + CHARGE + "prendreClient(1) : Fait" + TABLES + "\n" +
             "magasin perdu : oui\n"
             "autre session (la caisse du client 1 paie 20.00) : statut 0\n"
             "rafraichirEtatClient(1) : état 0\n"
             "sauverCagnotteClient(1, 42.50) : Echec\n" +
             VERROU_PERDU + "signalerMagasinPerdu : oui\n" +
             "après : clients 1 32.00 0, 2 20.00 0, 3 5.00 1\n",
         CHOISI + CHARGE + "prendreClient(1) : Fait" + TABLES + "\n" +
             "magasin perdu : oui\n"
             "autre session (la caisse du client 1 paie 20.00) : statut 0\n"
             "rafraichirEtatClient(1) : état 0\n" +
             RETABLIE + "sauverCagnotteClient(1, 42.50) : Fait\n" + FIN +
             "après : clients 1 24.50 0, 2 20.00 0, 3 5.00 1\n"},
        {"le magasin perdu pendant la session du responsable",
         [](Poste& p) {
             p.choisir();
             p.responsable();
             p.perdre();
             p.changerMotDePasse("nouveau", "nouveau");
             p.ajouterClient(5);
             p.sauverResponsable();
             p.fin();
         },
         CHOISI + BUREAU + "magasin perdu : oui\n" +
             "changerMotDePasse(nouveau, nouveau) : Echec\n" + VERROU_PERDU +
             "  » Erreur lors de l'ouverture du fichier.\n"
             "sauverSessionResponsable : articles non, clients non, Echec\n"
             "signalerMagasinPerdu : oui\n"
             "après : rien de changé\n",
         CHOISI + BUREAU + "magasin perdu : oui\n" +
             "changerMotDePasse(nouveau, nouveau) : Fait\n" + RETABLIE +
             "sauverSessionResponsable : articles oui, clients oui, Fait\n" + FIN +
             "après : clients 1 50.00 0, 2 20.00 0, 3 5.00 1, 5 0.00 0\n"
             "après : mot de passe qrxyhdx 3\n"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(contrat::surLesFichiers(c.scenario), c.attendu) << "sur les fichiers";
        EXPECT_EQ(contrat::surLeServeur(c.scenario, "contrat" + std::to_string(&c - cas)),
                  c.attenduServeur.empty() ? c.attendu : c.attenduServeur)
            << "sur le serveur";
    }
}

}  // namespace
