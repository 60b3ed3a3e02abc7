// boutique-init without an option on a shop of the schema's version 1 or 2, as the program of
// that version made it (schemas_anciens): migrated to this version with its rows, a fresh
// identity and generation 0, or refused in one line with nothing changed (a row that the new
// checks refuse, a login that does not own the tables, a session that holds the shop); and a shop
// of an older version moved back to the files prepared anew with this version's tables.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/schemas_anciens.hpp"
#include "serveur/serveur_essai.hpp"

namespace {

using base_essai::sql;
using base_essai::valeur;

// Rows as sessions of version 1 wrote them (two decimals, the shortest form of a float that
// two decimals do not give back, a negative zero, a kitty below zero).
const char* const LIGNES[] = {
    "INSERT INTO boutique.articles VALUES (0, 12, '1.50', '2.00', '3.99'),"
    " (1, 13, '0.004', '-0', '123456792.00')",
    "INSERT INTO boutique.clients (position, numero, cagnotte, etat) VALUES (0, 7, '12.50', 0),"
    " (1, 3, '-2.25', 1), (2, 7, '3.14159', 0)",
    "INSERT INTO boutique.mot_de_passe (chiffre, decalage) VALUES ('sdwurq', 3)",
};
// The same rows as the tables hold them, as contenu gives them.
const std::string ARTICLES = "0 12 1.50 2.00 3.99, 1 13 0.004 -0 123456792.00";
const std::string CLIENTS = "0 7 12.50 0, 1 3 -2.25 1, 2 7 3.14159 0";

// A shop of the older schema `schema` (schemas_anciens) in a database of its own owned by the
// login `proprietaire` (made for it), its rows written and then changed by `changements`; the
// owner's connection string.
std::string boutiqueAncienne(const std::vector<std::string>& schema, const std::string& dossier,
                             const std::string& base, const std::string& proprietaire,
                             const std::vector<std::string>& changements = {}) {
    const ConnexionServeur essai = base_essai::connecter(base_essai::chaine(dossier, "postgres"));
    if (essai == nullptr) {
        return "";
    }
    // Roles belong to the whole server: another test may be making them at the same moment.
    for (const char* role : {ROLE_CAISSE, ROLE_RESPONSABLE}) {
        sql(essai.get(), std::string("DO $$ BEGIN CREATE ROLE ") + role +
                             " NOLOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN "
                             "NULL; END $$");
    }
    const std::string chaine = base_essai::creerBase(dossier, base, proprietaire);
    const ConnexionServeur c = base_essai::connecter(chaine);
    if (c == nullptr) {
        return "";
    }
    sql(c.get(), "BEGIN");
    for (const std::string& etape : schema) {
        sql(c.get(), etape);
    }
    for (const char* ligne : LIGNES) {
        sql(c.get(), ligne);
    }
    for (const std::string& changement : changements) {
        sql(c.get(), changement);
    }
    sql(c.get(), "COMMIT");
    return chaine;
}

std::string boutiqueVersion1(const std::string& dossier, const std::string& base,
                             const std::string& proprietaire,
                             const std::vector<std::string>& changements = {}) {
    return boutiqueAncienne(schemas_anciens::SCHEMA_VERSION_1, dossier, base, proprietaire,
                            changements);
}

// Creates, as the superuser essai, the login `role`, a member of `groupe`.
void creerLogin(const std::string& dossier, const std::string& role, const std::string& groupe) {
    const ConnexionServeur essai = base_essai::connecter(base_essai::chaine(dossier, "postgres"));
    if (essai != nullptr) {
        sql(essai.get(), "CREATE ROLE " + role + " LOGIN IN ROLE " + groupe);
    }
}

// The checks of the float columns that the shop's tables hold, by name.
std::string controles(PGconn* c) {
    return valeur(c,
                  "SELECT coalesce(string_agg(conname, ' ' ORDER BY conname), '-') FROM "
                  "pg_constraint WHERE conrelid IN ('boutique.articles'::regclass, "
                  "'boutique.clients'::regclass) AND contype = 'c' AND conname LIKE '%lisible'");
}

// What version 3 added to etat (the generation, whether the identity is a random UUID, the
// mark of a move kept) and the count of the saves noted.
std::string ajoutsDeLaVersion3(PGconn* c) {
    return valeur(c,
                  "SELECT generation || ' ' || (identite ~ '^[0-9a-f]{8}(-[0-9a-f]{4}){3}-"
                  "[0-9a-f]{12}$') || ' [' || jeton || '] ' || (SELECT count(*) FROM "
                  "boutique.sauvegardes) FROM boutique.etat");
}

// The shop's identity.
std::string identite(PGconn* c) {
    return valeur(c, "SELECT identite FROM boutique.etat");
}

// "t" when nothing of version 3 is there: neither the saves' table nor etat's new columns.
std::string sansLaVersion3(PGconn* c) {
    return valeur(c,
                  "SELECT to_regclass('boutique.sauvegardes') IS NULL AND NOT EXISTS (SELECT 1 "
                  "FROM pg_attribute WHERE attrelid = 'boutique.etat'::regclass AND attname IN "
                  "('generation', 'identite'))");
}

// The version and mark, the checks, the password and the rows as the tables hold them.
std::string contenu(PGconn* c) {
    return valeur(c, "SELECT version || ' ' || demenagee FROM boutique.etat") + " | " +
           controles(c) + " | " +
           valeur(c,
                  "SELECT coalesce(string_agg(chiffre || ' ' || decalage, ','), '-') FROM "
                  "boutique.mot_de_passe") +
           " | " +
           valeur(c,
                  "SELECT coalesce(string_agg(concat_ws(' ', position, ref, poids, volume, prix),"
                  " ', ' ORDER BY position), '-') FROM boutique.articles") +
           " | " +
           valeur(c,
                  "SELECT coalesce(string_agg(concat_ws(' ', position, numero, cagnotte, etat),"
                  " ', ' ORDER BY position), '-') FROM boutique.clients");
}

// One run of boutique-init with `arguments` in a directory whose donnee/ holds `donnees`, with
// `entree` typed.
e2e::Execution passerAvec(const e2e::Donnees& donnees, const std::vector<std::string>& arguments,
                          const std::string& entree = "") {
    const std::string travail = e2e::dossierTemporaire();
    e2e::preparerDonnees(travail, donnees);
    const std::string fichiers = e2e::dossierTemporaire();
    e2e::ecrireFichier(fichiers + "/entree", entree);
    e2e::Execution run;
    run.statut = e2e::executer(travail, init::programme(), arguments, fichiers + "/entree",
                               fichiers + "/sortie", fichiers + "/erreur");
    run.sortie = e2e::lireFichier(fichiers + "/sortie").value_or("<illisible>");
    run.erreur = e2e::lireFichier(fichiers + "/erreur").value_or("<illisible>");
    run.apres = e2e::lireDonneeEtAvantServeur(travail);
    return run;
}

// Holds the shop's lock as a session does, on the test's connection `session`.
void tenirCommeUneSession(PGconn* session) {
    sql(session, "SELECT pg_advisory_lock_shared(" + std::to_string(CLE_BOUTIQUE) + ", " +
                     std::to_string(OBJET_BOUTIQUE) + ")");
}

// What boutique-init says when the test's connection `session` holds the shop of `base`.
std::string retenueParLaSession(const std::string& dossier, const std::string& base,
                                PGconn* session) {
    return "boutique-init : une session est ouverte sur la boutique du serveur " + dossier +
           " (base " + base +
           ") : réessayez quand toutes sont fermées. Sessions ouvertes : « boutique » (rôle " +
           valeur(session, "SELECT current_user") + ", processus " +
           std::to_string(PQbackendPID(session)) + "), sans client ni bureau.\n";
}

// One run of boutique-init without an option in a directory whose donnee/ holds only a
// serveur.conf of `chaine`.
e2e::Execution passer(const std::string& chaine, const std::string& entree = "") {
    return passerAvec({{"serveur.conf", chaine + "\n"}}, {}, entree);
}

const std::string CONTROLES = "cagnotte_lisible poids_lisible prix_lisible volume_lisible";
// This program's version, which a migration gives.
const std::string VERSION = std::to_string(VERSION_SCHEMA);
const std::string VERSION_1 = "1 false | - | sdwurq 3 | " + ARTICLES + " | " + CLIENTS;

// A shop of version 1 migrated by its owner (or a member of the owner's role) keeps its rows
// and gets the checks; refused, with one line, to another login and over a row that the checks
// refuse, nothing changed.
TEST(Migration, DeLaVersion1) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    struct Cas {
        const char* nom;
        std::vector<std::string> changements;
        bool parUnAutre;     // the run's login is another's than the owner's
        bool membre;         // that login is a member of the owner's role, not of the manager's
        std::string sortie;  // `S` stands for the server's name, `P` the owner, `R` the login
        std::string erreur;
        std::string ensuite;  // what the server holds after the run (contenu)
    };
    const std::string migree =
        VERSION + " false | " + CONTROLES + " | sdwurq 3 | " + ARTICLES + " | " + CLIENTS;
    std::set<std::string> identites;
    const Cas cas[] = {
        {"par son propriétaire",
         {},
         false,
         false,
         "Boutique du serveur S mise à jour : schéma version 1, désormais version " + VERSION +
             ".\n",
         "",
         migree},
        {"par un membre du rôle propriétaire",
         {},
         true,
         true,
         "Boutique du serveur S mise à jour : schéma version 1, désormais version " + VERSION +
             ".\n",
         "",
         migree},
        {"par un autre rôle, même responsable",
         {},
         true,
         false,
         "",
         "boutique-init : les tables de la boutique du serveur S appartiennent au rôle P : seul "
         "ce rôle peut la mettre à jour (ce poste s'y connecte avec le rôle R).\n",
         VERSION_1},
        {"une cagnotte qui n'est pas un nombre",
         {"UPDATE boutique.clients SET cagnotte = 'NaN' WHERE position = 2"},
         false,
         false,
         "",
         "boutique-init : Le serveur S a refusé la mise à jour de la boutique : La table "
         "boutique.clients tient à la position 2 une valeur qu'aucun fichier ne tiendrait.\n",
         ""},
        {"un prix trop grand, nommé avant la cagnotte",
         {"UPDATE boutique.articles SET prix = '1e99' WHERE position = 1",
          "UPDATE boutique.clients SET cagnotte = 'pas un nombre' WHERE position = 0"},
         false,
         false,
         "",
         "boutique-init : Le serveur S a refusé la mise à jour de la boutique : La table "
         "boutique.articles tient à la position 1 une valeur qu'aucun fichier ne tiendrait.\n",
         ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string base = base_essai::nomUnique("m") + "_" + std::to_string(&c - cas);
        const std::string proprietaire = base + "_p";
        std::string chaine = boutiqueVersion1(dossier, base, proprietaire, c.changements);
        ASSERT_FALSE(chaine.empty());
        const ConnexionServeur connexion = base_essai::connecter(chaine);
        ASSERT_NE(connexion, nullptr);
        const std::string role = base + "_r";
        if (c.parUnAutre) {
            creerLogin(dossier, role, c.membre ? proprietaire : ROLE_RESPONSABLE);
            chaine = base_essai::chaine(dossier, base, role);
        }
        const std::string avant = contenu(connexion.get());
        const e2e::Execution run = passer(chaine);
        const auto nomme = [&](std::string texte) {
            for (const auto& [lettre, nom] : {std::pair<std::string, std::string>{
                                                  " S ", " " + dossier + " (base " + base + ") "},
                                              {" P ", " " + proprietaire + " "},
                                              {" R)", " " + role + ")"}}) {
                for (std::size_t i; (i = texte.find(lettre)) != std::string::npos;) {
                    texte.replace(i, lettre.size(), nom);
                }
            }
            return texte;
        };
        EXPECT_EQ(run.sortie, nomme(c.sortie));
        EXPECT_EQ(run.erreur, nomme(c.erreur));
        EXPECT_EQ(run.statut, c.erreur.empty() ? 0 : 1);
        // Refused, the shop is as it was, its odd row and all, and no step of the migration is
        // left (its function neither).
        EXPECT_EQ(contenu(connexion.get()), c.ensuite.empty() ? avant : c.ensuite);
        EXPECT_EQ(
            valeur(connexion.get(), "SELECT count(*) FROM pg_proc WHERE proname = 'reel_lisible'"),
            run.statut == 0 ? "1" : "0");
        if (run.statut == 0) {
            EXPECT_EQ(ajoutsDeLaVersion3(connexion.get()), "0 true [] 0");
            EXPECT_TRUE(identites.insert(identite(connexion.get())).second);
            // The saves' table is the owner's, as the others, even when a member made it.
            EXPECT_EQ(valeur(connexion.get(),
                             "SELECT string_agg(DISTINCT pg_get_userbyid(relowner), ' ') FROM "
                             "pg_class WHERE relnamespace = 'boutique'::regnamespace AND relkind "
                             "= 'r'"),
                      proprietaire);
        } else {
            EXPECT_EQ(sansLaVersion3(connexion.get()), "t");
        }
    }
}

// A shop of version 2 migrated by its owner keeps its rows, its checks and the mark of a move,
// and gets an identity of its own and generation 0; refused to another login, nothing changed;
// moved back to the files, prepared anew with this version's tables, empty.
TEST(Migration, DeLaVersion2) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    struct Cas {
        const char* nom;
        const char* changement;
        bool parUnAutre;  // the run's login is a manager's, not the owner's
        const char* entree;
        std::string sortie;  // {S} stands for the server's name, {P} the owner, {R} the login
        std::string erreur;
        std::string ensuite;  // what the server holds after the run (contenu), empty: as before
        const char* ajouts;   // ajoutsDeLaVersion3 after it, null: none
        std::vector<std::string> arguments = {};
    };
    const std::string lignes = "sdwurq 3 | " + ARTICLES + " | " + CLIENTS;
    const Cas cas[] = {
        {"par son propriétaire", "UPDATE boutique.etat SET jeton = 'poste-1 12'", false, "",
         "Boutique du serveur {S} mise à jour : schéma version 2, désormais version " + VERSION +
             ".\n",
         "", VERSION + " false | " + CONTROLES + " | " + lignes, "0 true [poste-1 12] 0"},
        {"par un autre rôle, même responsable", "UPDATE boutique.etat SET jeton = 'poste-1 12'",
         true, "", "",
         "boutique-init : les tables de la boutique du serveur {S} appartiennent au rôle {P} : "
         "seul ce rôle peut la mettre à jour (ce poste s'y connecte avec le rôle {R}).\n",
         "", nullptr},
        {"ramenée dans des fichiers, préparée à neuf",
         "UPDATE boutique.etat SET demenagee = true",
         false,
         "patron\npatron\n1\n",
         "Préparation de la boutique sur le serveur {S}.\n" + init::QUESTIONS +
             "Boutique préparée sur le serveur {S} : catalogue et registre vides.\n"
             "Mot de passe enregistré sur le serveur.\n",
         "",
         VERSION + " false | " + CONTROLES + " | qbuspo 1 | - | -",
         "0 true [] 0",
         {"--nouvelle"}},
    };
    std::set<std::string> identites;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string base = base_essai::nomUnique("m") + "_" + std::to_string(&c - cas);
        const std::string proprietaire = base + "_p";
        std::string chaine = boutiqueAncienne(schemas_anciens::SCHEMA_VERSION_2, dossier, base,
                                              proprietaire, {c.changement});
        ASSERT_FALSE(chaine.empty());
        const ConnexionServeur connexion = base_essai::connecter(chaine);
        ASSERT_NE(connexion, nullptr);
        const std::string role = base + "_r";
        if (c.parUnAutre) {
            creerLogin(dossier, role, ROLE_RESPONSABLE);
            chaine = base_essai::chaine(dossier, base, role);
        }
        const std::string avant = contenu(connexion.get());
        EXPECT_EQ(avant.substr(0, 2), "2 ");
        const e2e::Execution run =
            passerAvec({{"serveur.conf", chaine + "\n"}}, c.arguments, c.entree);
        const auto nomme = [&](std::string texte) {
            for (const auto& [marque, mot] :
                 {std::pair<std::string, std::string>{"{S}", dossier + " (base " + base + ")"},
                  {"{P}", proprietaire},
                  {"{R}", role}}) {
                for (std::size_t i; (i = texte.find(marque)) != std::string::npos;) {
                    texte.replace(i, marque.size(), mot);
                }
            }
            return texte;
        };
        EXPECT_EQ(run.sortie, nomme(c.sortie));
        EXPECT_EQ(run.erreur, nomme(c.erreur));
        EXPECT_EQ(run.statut, c.erreur.empty() ? 0 : 1);
        EXPECT_EQ(contenu(connexion.get()), c.ensuite.empty() ? avant : c.ensuite);
        if (c.ajouts != nullptr) {
            EXPECT_EQ(ajoutsDeLaVersion3(connexion.get()), c.ajouts);
            EXPECT_TRUE(identites.insert(identite(connexion.get())).second);
        } else {
            EXPECT_EQ(sansLaVersion3(connexion.get()), "t");
        }
    }
}

// Once migrated, the shop refuses what no session could read back, to a till's role too, and
// its sessions use it.
TEST(Migration, LaBoutiqueMigreeRefuseCeQuAucuneSessionNeRelirait) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string base = base_essai::nomUnique("m");
    const std::string chaine = boutiqueVersion1(dossier, base, base + "_p");
    ASSERT_FALSE(chaine.empty());
    ASSERT_EQ(passer(chaine).statut, 0);
    const ConnexionServeur proprietaire = base_essai::connecter(chaine);
    ASSERT_NE(proprietaire, nullptr);
    const std::string role = base + "_caisse";
    creerLogin(dossier, role, ROLE_CAISSE);
    const std::string chaineCaisse = base_essai::chaine(dossier, base, role);
    const ConnexionServeur caisse = base_essai::connecter(chaineCaisse);
    ASSERT_NE(caisse, nullptr);
    for (const char* faux : {"pas un nombre", "NaN", "1e99"}) {
        SCOPED_TRACE(faux);
        const std::string requete =
            std::string("UPDATE boutique.clients SET cagnotte = '") + faux + "' WHERE position = 1";
        const ResultatServeur r = executer(caisse.get(), requete.c_str());
        EXPECT_EQ(reponseDe(caisse.get(), r.get()).code, "23514");
    }
    // Client 7 buys nothing and leaves: its kitty is written again, as it was.
    const std::string travail = e2e::dossierTemporaire();
    e2e::preparerDonnees(travail, {{"serveur.conf", chaineCaisse + "\n"}});
    const sur_serveur::Run run = sur_serveur::lancerDans(travail, "2\n7\n0\n50\n50\n2\n9\n0\n");
    EXPECT_EQ(run.erreur, "");
    EXPECT_EQ(run.statut, 0);
    EXPECT_EQ(contenu(proprietaire.get()),
              VERSION + " false | " + CONTROLES + " | sdwurq 3 | " + ARTICLES + " | " + CLIENTS);
}

// The migration waits for the sessions that hold the shop, as long as a session waits for its
// own lock: kept out, it says so the way a return to the files does, nothing changed; once
// they have gone, it goes on.
TEST(Migration, AttendLesSessionsOuvertes) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string base = base_essai::nomUnique("m");
    const std::string chaine = boutiqueVersion1(dossier, base, base + "_p");
    ASSERT_FALSE(chaine.empty());
    const ConnexionServeur session = base_essai::connecter(chaine);
    ASSERT_NE(session, nullptr);
    tenirCommeUneSession(session.get());

    const auto debut = std::chrono::steady_clock::now();
    const e2e::Execution tenue = passer(chaine);
    const auto attente = std::chrono::steady_clock::now() - debut;
    EXPECT_EQ(tenue.sortie, "");
    // The session is named, as the server shows it.
    EXPECT_EQ(tenue.erreur, retenueParLaSession(dossier, base, session.get()));
    EXPECT_EQ(tenue.statut, 1);
    EXPECT_GE(attente, std::chrono::milliseconds(4500));
    EXPECT_EQ(contenu(session.get()), VERSION_1);

    // The session leaves while boutique-init waits.
    std::thread depart([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sql(session.get(), "SELECT pg_advisory_unlock_shared(" + std::to_string(CLE_BOUTIQUE) +
                               ", " + std::to_string(OBJET_BOUTIQUE) + ")");
    });
    const e2e::Execution apres = passer(chaine);
    depart.join();
    EXPECT_EQ(apres.erreur, "");
    EXPECT_EQ(apres.statut, 0);
    EXPECT_EQ(valeur(session.get(), "SELECT version FROM boutique.etat"), VERSION);
}

// A shop of version 1 moved back to the files is prepared anew with this version's tables (the
// checks), empty, by the owner of its tables; another login is refused before any question.
TEST(Migration, UneBoutiqueRameneeDeLaVersion1PrepareeANeuf) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    for (const bool proprietaire : {true, false}) {
        SCOPED_TRACE(proprietaire ? "son propriétaire" : "un autre rôle");
        const std::string base =
            base_essai::nomUnique("m") + (proprietaire ? "_proprietaire" : "_autre");
        std::string chaine = boutiqueVersion1(dossier, base, base + "_p",
                                              {"UPDATE boutique.etat SET demenagee = true",
                                               "UPDATE boutique.clients SET cagnotte = 'NaN'"});
        ASSERT_FALSE(chaine.empty());
        const ConnexionServeur connexion = base_essai::connecter(chaine);
        ASSERT_NE(connexion, nullptr);
        if (!proprietaire) {
            creerLogin(dossier, base + "_r", ROLE_RESPONSABLE);
            chaine = base_essai::chaine(dossier, base, base + "_r");
        }
        const std::string avant = contenu(connexion.get());
        const e2e::Execution run =
            passerAvec({{"serveur.conf", chaine + "\n"}}, {"--nouvelle"}, "patron\npatron\n1\n");
        const std::string nom = dossier + " (base " + base + ")";
        if (proprietaire) {
            EXPECT_EQ(run.sortie, "Préparation de la boutique sur le serveur " + nom + ".\n" +
                                      init::QUESTIONS + "Boutique préparée sur le serveur " + nom +
                                      " : catalogue et registre vides.\n"
                                      "Mot de passe enregistré sur le serveur.\n");
            EXPECT_EQ(run.erreur, "");
            EXPECT_EQ(run.statut, 0);
            EXPECT_EQ(contenu(connexion.get()),
                      VERSION + " false | " + CONTROLES + " | qbuspo 1 | - | -");
            EXPECT_EQ(ajoutsDeLaVersion3(connexion.get()), "0 true [] 0");
            const ResultatServeur r = executer(
                connexion.get(),
                "INSERT INTO boutique.clients (position, numero, cagnotte, etat) VALUES (0, 1, "
                "'NaN', 0)");
            EXPECT_EQ(reponseDe(connexion.get(), r.get()).code, "23514");
        } else {
            EXPECT_EQ(run.sortie, "");
            EXPECT_EQ(run.erreur, "boutique-init : les tables de la boutique du serveur " + nom +
                                      " appartiennent au rôle " + base +
                                      "_p : seul ce rôle peut en préparer une nouvelle à sa place "
                                      "(ce poste s'y connecte avec le rôle " +
                                      base + "_r).\n");
            EXPECT_EQ(run.statut, 1);
            EXPECT_EQ(contenu(connexion.get()), avant);
        }
    }
}

// A move of a shop from the files onto a shop of version 1 moved back there gets this version's
// tables too, with the rows of the files.
TEST(Migration, UnDemenagementSurUneBoutiqueRameneeDeLaVersion1) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string base = base_essai::nomUnique("m");
    const std::string chaine =
        boutiqueVersion1(dossier, base, base + "_p", {"UPDATE boutique.etat SET demenagee = true"});
    ASSERT_FALSE(chaine.empty());
    const e2e::Execution run = passerAvec({{"articles.txt", "\t 5\t  1.00\t 2.00\t -3.00\n"},
                                           {"client.txt", "4 7.50 0\n"},
                                           {"mdp.txt", "qbuspo 1"}},
                                          {"--serveur", chaine});
    EXPECT_EQ(run.erreur, "");
    EXPECT_EQ(run.statut, 0);
    const ConnexionServeur connexion = base_essai::connecter(chaine);
    ASSERT_NE(connexion, nullptr);
    EXPECT_EQ(contenu(connexion.get()),
              VERSION + " false | " + CONTROLES + " | qbuspo 1 | 0 5 1.00 2.00 -3.00 | 0 4 7.50 0");
}

// A move of a shop from the files onto a shop moved back there waits, as a preparation does,
// for a session that holds the shop; kept out, it says so and the shop stays in the files.
TEST(Migration, UnDemenagementAttendLesSessionsOuvertes) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const std::string base = base_essai::nomUnique("m");
    const std::string chaine =
        boutiqueVersion1(dossier, base, base + "_p", {"UPDATE boutique.etat SET demenagee = true"});
    ASSERT_FALSE(chaine.empty());
    const ConnexionServeur session = base_essai::connecter(chaine);
    ASSERT_NE(session, nullptr);
    tenirCommeUneSession(session.get());
    const e2e::Donnees fichiers = {{"articles.txt", "5 1.00 2.00 3.00\n"},
                                   {"client.txt", "4 7.50 0\n"},
                                   {"mdp.txt", "qbuspo 1"}};
    const e2e::Execution run = passerAvec(fichiers, {"--serveur", chaine});
    EXPECT_EQ(run.statut, 1);
    EXPECT_EQ(run.erreur, retenueParLaSession(dossier, base, session.get()));
    EXPECT_EQ(run.apres, fichiers);
    EXPECT_EQ(valeur(session.get(), "SELECT demenagee FROM boutique.etat"), "t");
}

}  // namespace
