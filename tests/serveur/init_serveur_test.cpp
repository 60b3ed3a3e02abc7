// boutique-init without an option on the server that donnee/serveur.conf names: a new shop
// prepared there with the files' dialogue (nothing in donnee/ touched), a shop moved out
// prepared anew, and every refusal in one line with nothing written. Each case on a database of
// its own; what the server holds after is read back by a query.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/serveur_essai.hpp"

namespace {

using base_essai::sql;
using base_essai::valeur;

// One run of boutique-init in a directory whose donnee/ holds `donnees`, once (the server keeps
// what a first run did: a second one would not start from the same state).
struct Passage {
    int statut = -1;
    std::string sortie;
    std::string erreur;
    e2e::Donnees apres;
};

// A run made ready: its directories and its input, then run (lancer) and read (lire) apart,
// so that several may run at once.
struct Lancement {
    std::string dossier = e2e::dossierTemporaire();
    std::string base = e2e::dossierTemporaire();
    int statut = -1;

    std::vector<std::string> arguments;

    Lancement(const e2e::Donnees& donnees, const std::string& entree,
              std::vector<std::string> options = {})
        : arguments(std::move(options)) {
        e2e::preparerDonnees(dossier, donnees);
        e2e::ecrireFichier(base + "/entree", entree);
    }
    void lancer() {
        statut = e2e::executer(dossier, init::programme(), arguments, base + "/entree",
                               base + "/sortie", base + "/erreur");
    }
    Passage lire() const {
        Passage p;
        p.statut = statut;
        p.sortie = e2e::lireFichier(base + "/sortie").value_or("<illisible>");
        p.erreur = e2e::lireFichier(base + "/erreur").value_or("<illisible>");
        p.apres = e2e::lireDossier(dossier + "/donnee");
        return p;
    }
};

Passage passer(const e2e::Donnees& donnees, const std::string& entree,
               std::vector<std::string> arguments = {}) {
    Lancement l(donnees, entree, std::move(arguments));
    l.lancer();
    return l.lire();
}

// What the shop's tables hold, in one line: the version and mark, the password, the rows.
std::string contenu(PGconn* c) {
    if (valeur(c, "SELECT count(*) FROM pg_namespace WHERE nspname = 'boutique'") == "0") {
        return "aucune boutique";
    }
    return valeur(c, "SELECT version || ' ' || demenagee FROM boutique.etat") + " | " +
           valeur(c,
                  "SELECT coalesce(string_agg(chiffre || ' ' || decalage, ','), '-') FROM "
                  "boutique.mot_de_passe") +
           " | " + valeur(c, "SELECT count(*) FROM boutique.articles") + " articles | " +
           valeur(c, "SELECT count(*) FROM boutique.clients") + " clients";
}

// A shop in use, with rows, as a till would find it.
void remplir(PGconn* c, bool demenagee) {
    sql(c, "INSERT INTO boutique.articles VALUES (0, 12, '1.50', '2.00', '3.99')");
    sql(c,
        "INSERT INTO boutique.clients (position, numero, cagnotte, etat) VALUES (0, 7, "
        "'12.50', 0)");
    sql(c, "INSERT INTO boutique.mot_de_passe (chiffre, decalage) VALUES ('ancien', 0)");
    if (demenagee) {
        sql(c, "UPDATE boutique.etat SET demenagee = true");
    }
}

const std::string REPONSES = "patron\npatron\n3\n";
const std::string NEUVE =
    std::to_string(VERSION_SCHEMA) + " false | sdwurq 3 | 0 articles | 0 clients";

TEST(InitServeur, PrepareUneBoutiqueOuRefuseEnUneLigne) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    enum class Avant { Rien, EnUsage, Demenagee, PlusRecente };
    struct Cas {
        const char* nom;
        Avant avant;
        e2e::Donnees fichiers;  // beside serveur.conf
        std::string entree;
        int statut;
        std::string sortie;  // `S` stands for the server's name
        std::string erreur;
        std::string ensuite;  // what the server holds after the run (contenu)
        std::vector<std::string> arguments = {};
    };
    const std::string debut = "Préparation de la boutique sur le serveur S.\n";
    const std::string fait =
        "Boutique préparée sur le serveur S : catalogue et registre vides.\n"
        "Mot de passe enregistré sur le serveur.\n";
    const std::string enUsage =
        std::to_string(VERSION_SCHEMA) + " false | ancien 0 | 1 articles | 1 clients";
    const Cas cas[] = {
        {"aucune boutique",
         Avant::Rien,
         {},
         REPONSES,
         0,
         debut + init::QUESTIONS + fait,
         "",
         NEUVE},
        {"saisies refusées puis redemandées",
         Avant::Rien,
         {},
         "patron\npatrom\npatron\npatron\n-1\n3\n",
         0,
         debut + init::INVITE_MDP + init::INVITE_RETAPER + init::QUESTIONS + init::INVITE_DECALAGE +
             fait,
         init::DIFFERENTS + init::DECALAGE_REFUSE,
         NEUVE},
        {"une boutique ramenée dans des fichiers : refusée sans --nouvelle",
         Avant::Demenagee,
         {},
         REPONSES,
         1,
         "",
         "boutique-init : La boutique du serveur S a été ramenée dans les fichiers d'un autre "
         "dossier (boutique-init --fichiers) : pour rejoindre une boutique, boutique-init "
         "--rejoindre 'CHAÎNE' ; pour en préparer une nouvelle, vide, à sa place, boutique-init "
         "--nouvelle.\n",
         std::to_string(VERSION_SCHEMA) + " true | ancien 0 | 1 articles | 1 clients"},
        {"une boutique ramenée dans des fichiers : une nouvelle à sa place (--nouvelle)",
         Avant::Demenagee,
         {},
         REPONSES,
         0,
         debut + init::QUESTIONS + fait,
         "",
         NEUVE,
         {"--nouvelle"}},
        {"--nouvelle sans boutique : la même préparation",
         Avant::Rien,
         {},
         REPONSES,
         0,
         debut + init::QUESTIONS + fait,
         "",
         NEUVE,
         {"--nouvelle"}},
        {"fin de la saisie",
         Avant::Rien,
         {},
         "patron\npatron\n",
         1,
         debut + init::QUESTIONS,
         init::FIN_DE_SAISIE,
         "aucune boutique"},
        {"fin de la saisie sur une boutique ramenée",
         Avant::Demenagee,
         {},
         "patron\n",
         1,
         debut + init::INVITE_MDP + init::INVITE_RETAPER,
         init::FIN_DE_SAISIE,
         std::to_string(VERSION_SCHEMA) + " true | ancien 0 | 1 articles | 1 clients",
         {"--nouvelle"}},
        {"une boutique en usage",
         Avant::EnUsage,
         {},
         REPONSES,
         1,
         "",
         "boutique-init : la boutique du serveur S existe déjà, elle n'est pas remplacée : pour "
         "changer le mot de passe, choisissez 11 dans le menu responsable de boutique.\n",
         enUsage},
        {"un schéma plus récent",
         Avant::PlusRecente,
         {},
         REPONSES,
         1,
         "",
         "boutique-init : La boutique du serveur S a un schéma plus récent (version " +
             std::to_string(VERSION_SCHEMA + 1) + ") que ce programme (version " +
             std::to_string(VERSION_SCHEMA) + ") : installez le boutique qui la tient.\n",
         std::to_string(VERSION_SCHEMA + 1) + " false | ancien 0 | 1 articles | 1 clients"},
        {"des fichiers de données dans donnee/",
         Avant::Rien,
         {{"client.txt", "7 12.5 0\n"}},
         REPONSES,
         1,
         "",
         "boutique-init : donnee/client.txt est là, mais la boutique est sur le serveur S : "
         "pour y porter la boutique de donnee/, retirez donnee/serveur.conf et lancez "
         "boutique-init --serveur.\n",
         "aucune boutique"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string base = base_essai::nomUnique("b") + "_" + std::to_string(&c - cas);
        const std::string chaine = base_essai::creerBase(dossier, base);
        const ConnexionServeur connexion = base_essai::connecter(chaine);
        ASSERT_NE(connexion, nullptr);
        if (c.avant != Avant::Rien) {
            std::string sqlRoles;
            sql(connexion.get(), "BEGIN");
            ASSERT_TRUE(preparerSchema(connexion.get(), 0, sqlRoles).fait);
            sql(connexion.get(), "COMMIT");
            remplir(connexion.get(), c.avant == Avant::Demenagee);
            if (c.avant == Avant::PlusRecente) {
                sql(connexion.get(),
                    "UPDATE boutique.etat SET version = " + std::to_string(VERSION_SCHEMA + 1));
            }
        }
        e2e::Donnees avant = c.fichiers;
        avant["serveur.conf"] = chaine + "\n";
        const Passage p = passer(avant, c.entree, c.arguments);
        const std::string nom = dossier + " (base " + base + ")";
        const auto nomme = [&](std::string texte) {
            for (std::size_t i; (i = texte.find(" S")) != std::string::npos;) {
                texte.replace(i, 2, " " + nom);
            }
            return texte;
        };
        EXPECT_EQ(p.sortie, nomme(c.sortie));
        EXPECT_EQ(p.erreur, nomme(c.erreur));
        EXPECT_EQ(p.statut, c.statut);
        EXPECT_EQ(p.apres, avant);  // donnee/ as it was
        EXPECT_EQ(contenu(connexion.get()), c.ensuite);
    }
}

// The shop prepared on the server has its two roles' rights.
TEST(InitServeur, LesRolesOntLeursDroits) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string base = base_essai::nomUnique("b");
    const std::string chaine = base_essai::creerBase(dossier, base);
    const Passage p = passer({{"serveur.conf", chaine + "\n"}}, REPONSES);
    ASSERT_EQ(p.statut, 0) << p.erreur;
    const ConnexionServeur c = base_essai::connecter(chaine);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(valeur(c.get(),
                     "SELECT has_table_privilege('boutique_caisse', 'boutique.clients', 'SELECT')"
                     " AND has_column_privilege('boutique_caisse', 'boutique.clients', "
                     "'cagnotte', 'UPDATE')"
                     " AND NOT has_column_privilege('boutique_caisse', 'boutique.clients', "
                     "'numero', 'UPDATE')"
                     " AND NOT has_table_privilege('boutique_caisse', 'boutique.mot_de_passe', "
                     "'SELECT')"
                     " AND has_table_privilege('boutique_responsable', 'boutique.mot_de_passe', "
                     "'UPDATE')"),
              "t");
}

// A role that may not create the shop's roles prepares the shop all the same and is given what
// an administrator must run. A server of its own: roles belong to the whole server.
TEST(InitServeur, RolesACreerParUnAdministrateur) {
    const base_essai::ServeurPropre serveur;
    ASSERT_FALSE(serveur.dossier.empty());
    const std::string chaine = base_essai::creerBase(serveur.dossier, "magasin", "gerant");
    const Passage p = passer({{"serveur.conf", chaine + "\n"}}, REPONSES);
    const std::string nom = serveur.dossier + " (base magasin)";
    EXPECT_EQ(p.sortie,
              "Préparation de la boutique sur le serveur " + nom + ".\n" + init::QUESTIONS +
                  "Boutique préparée sur le serveur " + nom +
                  " : catalogue et registre vides.\n"
                  "Mot de passe enregistré sur le serveur.\n"
                  "Les rôles de la boutique n'ont pas pu être créés (ce rôle n'en a pas le "
                  "droit) : qu'un administrateur du serveur " +
                  nom + " exécute, dans cette base :\n" + base_essai::SQL_ROLES);
    EXPECT_EQ(p.erreur, "");
    EXPECT_EQ(p.statut, 0);
    const ConnexionServeur c = base_essai::connecter(chaine);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(contenu(c.get()), NEUVE);
}

}  // namespace

// What the server refuses to this login (42501) is said in one line from what the run was doing,
// not in the server's words, with the statement an administrator runs, the login quoted as an
// identifier; nothing is written. Run as given, that statement lets the next run go on. A login
// that may not create the schema; one that may not read a shop there (a member of neither
// role). Each login's name needs its quotes: an upper case letter and a double quote.
TEST(InitServeur, CeQueLeServeurRefuseNEcritRien) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    struct Cas {
        const char* nom;
        bool boutique;        // a shop there already
        std::string refus;    // {R}: the login quoted, {B}: the database quoted, {S}: the server
        std::string ensuite;  // the start of the next run's standard error, once given the right
    };
    const Cas cas[] = {
        {"sans le droit de créer le schéma", false,
         "Le rôle {R} ne peut pas créer le schéma de la boutique sur le serveur {S} : qu'un "
         "administrateur lui en donne le droit (GRANT CREATE ON DATABASE {B} TO {R};), puis "
         "relancez.",
         ""},
        {"sans le droit de lire la boutique", true,
         "Le rôle {R} n'a pas accès à la boutique du serveur {S} : qu'un administrateur lui "
         "donne le rôle d'une caisse (GRANT boutique_caisse TO {R};) ou celui du bureau (GRANT "
         "boutique_responsable TO {R};), puis relancez.",
         "boutique-init : la boutique du serveur {S} existe déjà"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string base = base_essai::nomUnique("b") + (c.boutique ? "_1" : "_0");
        const ConnexionServeur proprietaire =
            base_essai::connecter(base_essai::creerBase(dossier, base));
        ASSERT_NE(proprietaire, nullptr);
        if (c.boutique) {
            std::string sqlRoles;
            sql(proprietaire.get(), "BEGIN");
            ASSERT_TRUE(preparerSchema(proprietaire.get(), 0, sqlRoles).fait);
            sql(proprietaire.get(), "COMMIT");
        }
        // Short: a name past 63 bytes is cut by the server.
        const std::string suite = "Droit" + std::to_string(::getpid()) + (c.boutique ? "_1" : "_0");
        const std::string role = "Poste\"" + suite;
        const std::string cite = "\"Poste\"\"" + suite + "\"";
        sql(proprietaire.get(), "CREATE ROLE " + cite + " LOGIN");
        const std::string avant = contenu(proprietaire.get());
        const e2e::Donnees fichiers = {
            {"serveur.conf", base_essai::chaine(dossier, base, role) + "\n"}};
        const Passage p = passer(fichiers, REPONSES);
        const std::string nom = dossier + " (base " + base + ")";
        const auto nomme = [&](std::string texte) {
            for (const auto& [marque, mot] : {std::pair<std::string, std::string>{"{R}", cite},
                                              {"{B}", "\"" + base + "\""},
                                              {"{S}", nom}}) {
                for (std::size_t i; (i = texte.find(marque)) != std::string::npos;) {
                    texte.replace(i, marque.size(), mot);
                }
            }
            return texte;
        };
        const std::string debut = c.boutique ? ""
                                             : "Préparation de la boutique sur le serveur " + nom +
                                                   ".\n" + init::QUESTIONS;
        EXPECT_EQ(p.sortie, debut);
        EXPECT_EQ(p.erreur, "boutique-init : " + nomme(c.refus) + "\n");
        EXPECT_EQ(p.statut, 1);
        EXPECT_EQ(p.apres, fichiers);
        EXPECT_EQ(contenu(proprietaire.get()), avant);

        sql(proprietaire.get(), init::statementDonne(p.erreur));
        const Passage encore = passer(fichiers, REPONSES);
        EXPECT_TRUE(encore.erreur.starts_with(nomme(c.ensuite))) << encore.erreur;
        if (c.boutique) {
            EXPECT_EQ(encore.statut, 1);
        } else {
            EXPECT_EQ(encore.statut, 0);
            EXPECT_NE(encore.sortie.find("Boutique préparée sur le serveur " + nom),
                      std::string::npos)
                << encore.sortie;
        }
    }
}

// Two boutique-init at once on a server without a shop: one prepares it, the other then finds it
// there and refuses, whichever order the server puts them in.
TEST(InitServeur, DeuxPreparationsALaFois) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string base = base_essai::nomUnique("b");
    const std::string chaine = base_essai::creerBase(dossier, base);
    const e2e::Donnees fichiers = {{"serveur.conf", chaine + "\n"}};
    Lancement premier(fichiers, REPONSES), second(fichiers, REPONSES);
    std::thread autre([&] { second.lancer(); });
    premier.lancer();
    autre.join();
    const Passage a = premier.lire(), b = second.lire();
    const Passage& refuse = a.statut == 0 ? b : a;
    EXPECT_EQ(a.statut + b.statut, 1) << a.erreur << b.erreur;
    EXPECT_EQ(refuse.erreur, "boutique-init : la boutique du serveur " + dossier + " (base " +
                                 base +
                                 ") existe déjà, elle n'est pas remplacée : pour changer le mot "
                                 "de passe, choisissez 11 dans le menu responsable de "
                                 "boutique.\n");
    const ConnexionServeur c = base_essai::connecter(chaine);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(contenu(c.get()), NEUVE);
}
