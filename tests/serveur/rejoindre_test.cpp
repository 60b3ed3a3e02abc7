// boutique-init --rejoindre, run as built against the test server: a folder changes role or
// server without a file edited by hand (donnee/serveur.conf replaced whole, only once the new
// string connects and finds a shop that this program uses), and every refusal leaves it as it
// was. Then what a login lacks when the server refuses it a right (42501), said at each step of
// the moves and of a session's opening with the statement that gives it, and the sessions that
// keep boutique-init --fichiers out, each named with what it holds.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/schema_serveur.hpp"
#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/boutique.hpp"
#include "support/processus.hpp"

namespace {

namespace fs = std::filesystem;
using base_essai::sql;
using base_essai::valeur;
using sur_serveur::BoutiqueSurServeur;
using sur_serveur::Magasin;

const Magasin MAGASIN{{{101, 1.5, 2, 3.99}}, {{1, 12.5, 0}, {2, 20, 0}}};

// A client's session: client 1 buys nothing and leaves without using its kitty.
const std::string SESSION_CLIENT = "2\n1\n0\n100\n100\n9\n0\n";

using init::Passage;

// A working directory whose donnee/ holds `fichiers`, by path under donnee/ (their folders
// made); without donnee/ at all when `avecDonnee` is false.
std::string poste(const e2e::Donnees& fichiers, bool avecDonnee = true) {
    const std::string dossier = e2e::dossierTemporaire();
    if (avecDonnee) {
        fs::create_directories(dossier + "/donnee");
    }
    for (const auto& [nom, texte] : fichiers) {
        fs::create_directories(fs::path(dossier + "/donnee/" + nom).parent_path());
        e2e::ecrireFichier(dossier + "/donnee/" + nom, texte);
    }
    return dossier;
}

// Every file of donnee/, of donnee/avant-serveur/ and of donnee/en-attente/, by path under
// donnee/.
e2e::Donnees contenu(const std::string& poste) {
    e2e::Donnees tout = e2e::lireDonneeEtAvantServeur(poste);
    for (const auto& [nom, texte] : e2e::lireDossier(poste + "/donnee/en-attente")) {
        tout["en-attente/" + nom] = texte;
    }
    return tout;
}

// A login role made for the test (its name after `nom`), a member of `groupe` unless empty; its
// connection string to the shop `boutique`.
std::string login(const BoutiqueSurServeur& boutique, const std::string& nom, const char* groupe) {
    sql(boutique.connexion.get(), "CREATE ROLE " + nom + " LOGIN");
    if (groupe != nullptr) {
        sql(boutique.connexion.get(), std::string("GRANT ") + groupe + " TO " + nom);
    }
    return base_essai::chaine(boutique.dossier, boutique.base, nom);
}

mode_t mode(const std::string& chemin) {
    struct stat etat {};
    ::stat(chemin.c_str(), &etat);
    return etat.st_mode & 07777;
}

// A folder that used the shop as its office (the login essai) becomes a till of it, then its
// office again, serveur.conf replaced whole with its rights kept, the files that its move left
// in donnee/avant-serveur/ kept too; a folder without donnee/ joins it as a new till does.
TEST(Rejoindre, UnPosteChangeDeRoleSansToucherUnFichier) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const BoutiqueSurServeur boutique(dossier, "role", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    const std::string nom = boutique.dossier + " (base " + boutique.base + ")";
    const std::string caisse = login(boutique, base_essai::nomUnique("c"), ROLE_CAISSE);
    const e2e::Donnees avant = {{"serveur.conf", boutique.chaine + "\n"},
                                {"avant-serveur/articles.txt", "101 1.50 2.00 3.99\n"}};
    const std::string ici = poste(avant);
    ASSERT_EQ(::chmod((ici + "/donnee/serveur.conf").c_str(), 0640), 0);
    const std::string remplace = "Ce poste utilise désormais la boutique du serveur " + nom +
                                 " (donnee/serveur.conf remplacé).\n";

    const Passage enCaisse = init::passer(ici, {"--rejoindre", caisse});
    EXPECT_EQ(enCaisse.erreur, "");
    EXPECT_EQ(enCaisse.sortie, remplace);
    EXPECT_EQ(enCaisse.statut, 0);
    e2e::Donnees attendu = avant;
    attendu["serveur.conf"] = caisse + "\n";
    EXPECT_EQ(contenu(ici), attendu);
    EXPECT_EQ(mode(ici + "/donnee/serveur.conf"), 0640u);
    {
        SCOPED_TRACE("désormais une caisse");
        const sur_serveur::Run bureau = sur_serveur::lancerDans(ici, "1\npatron\n12\n");
        EXPECT_EQ(bureau.erreur, "Ce poste se connecte au serveur " + nom +
                                     " avec un rôle de caisse : l'interface responsable n'y est "
                                     "pas ouverte.\n");
        EXPECT_EQ(bureau.statut, 1);
        EXPECT_EQ(sur_serveur::lancerDans(ici, SESSION_CLIENT).statut, 0);
    }

    const Passage enBureau = init::passer(ici, {"--rejoindre", boutique.chaine});
    EXPECT_EQ(enBureau.erreur, "");
    EXPECT_EQ(enBureau.sortie, remplace);
    EXPECT_EQ(enBureau.statut, 0);
    EXPECT_EQ(contenu(ici), avant);
    EXPECT_EQ(mode(ici + "/donnee/serveur.conf"), 0640u);
    EXPECT_EQ(sur_serveur::lancerDans(ici, "1\npatron\n12\n").statut, 0);

    const std::string neuf = poste({}, false);
    const Passage rejointe = init::passer(neuf, {"--rejoindre", caisse});
    EXPECT_EQ(rejointe.erreur, "");
    EXPECT_EQ(rejointe.sortie, "Ce poste utilise désormais la boutique du serveur " + nom +
                                   " (donnee/serveur.conf créé).\n");
    EXPECT_EQ(rejointe.statut, 0);
    EXPECT_EQ(contenu(neuf), (e2e::Donnees{{"serveur.conf", caisse + "\n"}}));
}

// Every refusal of --rejoindre: its line, status 1, the folder (its serveur.conf above all) and
// the server as they were.
TEST(Rejoindre, RefusSansRienChanger) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const BoutiqueSurServeur boutique(dossier, "refus", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    // Shops that this program does not use, each on a database of its own.
    const auto autre = [&](const char* nom, const std::string& changement) {
        auto b = std::make_unique<BoutiqueSurServeur>(dossier, nom, MAGASIN);
        if (b->prete() && !changement.empty()) {
            sql(b->connexion.get(), changement);
        }
        return b;
    };
    const auto ramenee = autre("ramenee", "UPDATE boutique.etat SET demenagee = true");
    const auto ancienne = autre("ancienne", "UPDATE boutique.etat SET version = 2");
    const auto recente = autre(
        "recente", "UPDATE boutique.etat SET version = " + std::to_string(VERSION_SCHEMA + 1));
    const auto vide = autre("vide", "DROP SCHEMA boutique CASCADE");
    ASSERT_TRUE(ramenee->prete() && ancienne->prete() && recente->prete() && vide->prete());
    const std::string sansAcces = login(boutique, base_essai::nomUnique("s"), nullptr);
    const auto serveur = [](const BoutiqueSurServeur& b) {
        return b.dossier + " (base " + b.base + ")";
    };
    const std::string absent = e2e::dossierTemporaire();
    const std::string conf = "host=" + absent + " dbname=ailleurs user=essai\n";
    const std::string garde =
        "sauvegarde gardée 1\njeton=b1\nidentite=x\nclient=1\nlu=12.50\nfin=10\ncredits=0\n"
        "deduction=2.50\nmoment=" +
        std::to_string(::time(nullptr)) + "\n";
    struct Cas {
        const char* nom;
        e2e::Donnees fichiers;
        std::string chaine;
        std::string ligne;
    };
    const Cas cas[] = {
        {"des fichiers de données",
         {{"serveur.conf", conf}, {"client.txt", "1 12.50 0\n"}},
         boutique.chaine,
         "donnee/ tient sa propre boutique (ses fichiers de données) : déplacez-les ailleurs pour "
         "rejoindre celle d'un serveur, ou portez-la sur un serveur (boutique-init --serveur)."},
        {"un déménagement en cours",
         {{"articles.txt", ""}, {"avant-serveur/demenagement-en-cours", "j\n" + boutique.chaine}},
         boutique.chaine,
         "un déménagement vers le serveur est en cours "
         "(donnee/avant-serveur/demenagement-en-cours) "
         ": lancez boutique-init sans option pour le finir, puis relancez."},
        {"un retour en cours",
         {{"serveur.conf", conf}, {"retour-en-cours", ""}},
         boutique.chaine,
         "un retour de la boutique dans les fichiers est en cours (donnee/retour-en-cours) : "
         "lancez boutique-init --fichiers pour le finir."},
        {"des sauvegardes gardées",
         {{"serveur.conf", conf}, {"en-attente/b1", garde}},
         boutique.chaine,
         "des sauvegardes gardées sur ce poste attendent d'être envoyées (donnee/en-attente/) : "
         "envoyez-les d'abord : boutique-init --envoyer."},
        {"un mot de passe dans la chaîne",
         {{"serveur.conf", conf}},
         boutique.chaine + " password=secret",
         "la chaîne de connexion donnée contient un mot de passe : retirez-le, et mettez-le dans "
         "~/.pgpass ou dans un fichier de service."},
        {"un serveur injoignable",
         {{"serveur.conf", boutique.chaine + "\n"}},
         "host=" + absent + " dbname=vide user=caisse",
         serveur_essai::connexionImpossible(absent, serveur_essai::SANS_SERVEUR)},
        {"une base sans boutique",
         {{"serveur.conf", conf}},
         vide->chaine,
         "le serveur " + serveur(*vide) +
             " ne tient aucune boutique : rien à rejoindre (boutique-init --serveur y porte la "
             "boutique d'un dossier)."},
        {"une boutique ramenée dans des fichiers",
         {{"serveur.conf", conf}},
         ramenee->chaine,
         "La boutique du serveur " + serveur(*ramenee) +
             " a été ramenée dans les fichiers d'un autre dossier (boutique-init --fichiers) : il "
             "n'y a plus rien à y rejoindre."},
        {"un schéma plus ancien",
         {{"serveur.conf", conf}},
         ancienne->chaine,
         "La boutique du serveur " + serveur(*ancienne) +
             " a un schéma plus ancien (version 2) que ce programme (version " +
             std::to_string(VERSION_SCHEMA) +
             ") : qu'un poste qui l'utilise la mette à jour (boutique-init sans option), puis "
             "relancez."},
        {"un schéma plus récent",
         {{"serveur.conf", conf}},
         recente->chaine,
         schemaPlusRecent(serveur(*recente), VERSION_SCHEMA + 1)},
        {"un rôle qui n'a accès à rien",
         {{"serveur.conf", conf}},
         sansAcces,
         "Le rôle \"" + sansAcces.substr(sansAcces.rfind("user=") + 5) +
             "\" n'a pas accès à la boutique du serveur " + serveur(boutique) +
             " : qu'un administrateur lui donne le rôle d'une caisse (GRANT boutique_caisse TO \"" +
             sansAcces.substr(sansAcces.rfind("user=") + 5) +
             "\";) ou celui du bureau (GRANT boutique_responsable TO \"" +
             sansAcces.substr(sansAcces.rfind("user=") + 5) + "\";), puis relancez."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string ici = poste(c.fichiers);
        const e2e::Donnees avant = contenu(ici);
        const std::string tenue = sur_serveur::fichiersDuServeur(boutique.connexion.get()).second;
        const Passage run = init::passer(ici, {"--rejoindre", c.chaine});
        EXPECT_EQ(run.erreur, "boutique-init : " + c.ligne + "\n");
        EXPECT_EQ(run.sortie, "");
        EXPECT_EQ(run.statut, 1);
        EXPECT_EQ(contenu(ici), avant);
        EXPECT_EQ(sur_serveur::fichiersDuServeur(boutique.connexion.get()).second, tenue);
    }
}

// At each step of boutique and of boutique-init that a login's missing right stops, the line
// says what it lacks, not in the server's words, with the statement that gives it, the login
// quoted as an identifier (its name needs the quotes: a capital and a double quote); nothing is
// changed; run as given, the statement lets the same run go on. A login that is the office in
// name only cannot put a shop in place of one moved out whose tables another owns.
TEST(DroitsRefuses, ChaqueEtapeDitCeQuiManqueEtCommentLeDonner) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    enum class Boutique { Tenue, Aucune, Ramenee };
    struct Cas {
        const char* nom;
        Boutique boutique;
        const char* groupe;                  // the login's group role, null: none
        std::vector<std::string> arguments;  // boutique-init's; empty: a client's session
        e2e::Donnees fichiers;               // beside serveur.conf, which names the shop
        bool avecConf;
        std::string ligne;    // {R}: the login quoted, {B}: the database quoted, {S}: the server
        std::string ensuite;  // the start of the next run's standard output, once given the right
    };
    const essai::Boutique fichiers{essai::ligneArticle(101, 1.5, 2, 3.99),
                                   essai::ligneClient(1, 12.5, 0)};
    const Cas cas[] = {
        {"l'ouverture d'une session",
         Boutique::Tenue,
         nullptr,
         {},
         {},
         true,
         "Le rôle {R} n'a pas accès à la boutique du serveur {S} : qu'un administrateur lui donne "
         "le rôle d'une caisse (GRANT boutique_caisse TO {R};) ou celui du bureau (GRANT "
         "boutique_responsable TO {R};), puis relancez.",
         e2e::CHOIX_INTERFACE + e2e::CHOISI_CLIENT},
        {"rejoindre la boutique (--serveur)",
         Boutique::Tenue,
         nullptr,
         {"--serveur"},
         {},
         false,
         "boutique-init : Le rôle {R} n'a pas accès à la boutique du serveur {S} : qu'un "
         "administrateur lui donne le rôle d'une caisse (GRANT boutique_caisse TO {R};) ou celui "
         "du bureau (GRANT boutique_responsable TO {R};), puis relancez.",
         "Ce poste utilise désormais la boutique du serveur {S} (donnee/serveur.conf créé).\n"},
        {"y déménager la boutique",
         Boutique::Aucune,
         nullptr,
         {"--serveur"},
         fichiers.fichiers(),
         false,
         "boutique-init : Le rôle {R} ne peut pas créer le schéma de la boutique sur le serveur "
         "{S} : qu'un administrateur lui en donne le droit (GRANT CREATE ON DATABASE {B} TO {R};), "
         "puis relancez.",
         ""},
        {"la ramener dans des fichiers avec un rôle de caisse",
         Boutique::Tenue,
         ROLE_CAISSE,
         {"--fichiers"},
         {},
         true,
         "boutique-init : Le rôle {R} n'a pas les droits du bureau sur la boutique du serveur {S} "
         ": ramenez-la depuis le poste du responsable, ou qu'un administrateur lui donne le rôle "
         "du bureau (GRANT boutique_responsable TO {R};), puis relancez.",
         "Boutique ramenée du serveur {S}"},
        {"une autre boutique à la place d'une ramenée",
         Boutique::Ramenee,
         ROLE_RESPONSABLE,
         {"--serveur"},
         fichiers.fichiers(),
         false,
         "boutique-init : les tables de la boutique du serveur {S} appartiennent au rôle essai : "
         "seul ce rôle peut y mettre une autre boutique à sa place (ce poste s'y connecte avec "
         "le rôle {L}).",
         ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const BoutiqueSurServeur boutique(dossier, "d" + std::to_string(&c - cas), MAGASIN);
        ASSERT_TRUE(boutique.prete());
        PGconn* admin = boutique.connexion.get();
        if (c.boutique == Boutique::Aucune) {
            sql(admin, "DROP SCHEMA boutique CASCADE");
        } else if (c.boutique == Boutique::Ramenee) {
            sql(admin, "UPDATE boutique.etat SET demenagee = true");
        }
        // Short: a name past 63 bytes is cut by the server.
        const std::string nomDuLogin =
            "Poste\"" + std::to_string(::getpid()) + "_" + std::to_string(&c - cas);
        const std::string cite =
            base_essai::valeur(admin, "SELECT quote_ident('" + nomDuLogin + "')");
        sql(admin, "CREATE ROLE " + cite + " LOGIN");
        if (c.groupe != nullptr) {
            sql(admin, std::string("GRANT ") + c.groupe + " TO " + cite);
        }
        const std::string chaine =
            base_essai::chaine(boutique.dossier, boutique.base, "'" + nomDuLogin + "'");
        e2e::Donnees donnees = c.fichiers;
        if (c.avecConf) {
            donnees["serveur.conf"] = chaine + "\n";
        }
        const std::string ici = poste(donnees);
        std::vector<std::string> arguments = c.arguments;
        if (!arguments.empty() && arguments.back() == "--serveur") {
            arguments.push_back(chaine);
        }
        const auto passer = [&] {
            if (arguments.empty()) {
                const sur_serveur::Run r = sur_serveur::lancerDans(ici, SESSION_CLIENT);
                return Passage{r.statut, r.sortie, r.erreur};
            }
            return init::passer(ici, arguments, "patron\npatron\n3\n");
        };
        const auto nomme = [&](std::string texte) {
            for (const auto& [marque, mot] :
                 {std::pair<std::string, std::string>{"{R}", cite},
                  {"{B}", "\"" + boutique.base + "\""},
                  {"{S}", boutique.dossier + " (base " + boutique.base + ")"},
                  {"{L}", nomDuLogin}}) {
                for (std::size_t i; (i = texte.find(marque)) != std::string::npos;) {
                    texte.replace(i, marque.size(), mot);
                }
            }
            return texte;
        };
        const e2e::Donnees avant = contenu(ici);
        const std::string tenue =
            c.boutique == Boutique::Aucune ? "" : sur_serveur::fichiersDuServeur(admin).second;
        const Passage run = passer();
        EXPECT_EQ(run.erreur, nomme(c.ligne) + "\n");
        EXPECT_EQ(run.statut, 1);
        EXPECT_EQ(contenu(ici), avant);
        if (c.boutique != Boutique::Aucune) {
            EXPECT_EQ(sur_serveur::fichiersDuServeur(admin).second, tenue);
        }
        if (c.ensuite.empty() && c.boutique == Boutique::Ramenee) {
            continue;  // no statement: only the owner may
        }
        const std::string donne = init::statementDonne(run.erreur);
        sql(admin, donne);
        const Passage encore = passer();
        EXPECT_EQ(encore.statut, 0) << donne << "\n" << encore.erreur;
        EXPECT_TRUE(encore.sortie.starts_with(nomme(c.ensuite))) << encore.sortie;
    }
}

// boutique-init --fichiers kept out by the sessions open names each of them, as the server
// shows them, with what it holds: a till serving client 2, a till at the client number's prompt
// (which holds the shop as well), the office; once they have all quit, it goes on.
TEST(DroitsRefuses, LeRetourNommeLesSessionsOuvertes) {
    const std::string dossier = serveur_essai::dossier();
    ASSERT_FALSE(dossier.empty());
    const BoutiqueSurServeur boutique(dossier, "sessions", MAGASIN);
    ASSERT_TRUE(boutique.prete());
    const std::string erreurs = e2e::dossierTemporaire();
    struct Session {
        std::string role;
        const char* tape;
        const char* invite;
        const char* reste;
        std::string tient;  // what the line says it holds
    };
    const Session sessions[] = {
        {base_essai::nomUnique("servi"), "2\n2\n0\n100\n100\n", "Vous choisissez: ", "9\n0\n",
         "client 2"},
        {base_essai::nomUnique("attend"), "2\n", "Veuillez saisir votre numéro de client : ",
         "1\n0\n100\n100\n9\n0\n", "sans client ni bureau"},
        {base_essai::nomUnique("bureau"), "1\npatron\n", "Vous choisissez: ", "12\n", "bureau"},
    };
    std::vector<std::unique_ptr<essai::RunEnAttente>> ouvertes;
    std::vector<std::pair<long, std::string>> nommees;
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.role);
        const std::string chaine =
            login(boutique, s.role, s.tient == "bureau" ? ROLE_RESPONSABLE : ROLE_CAISSE);
        ouvertes.push_back(std::make_unique<essai::RunEnAttente>(
            boutique.poste(chaine), erreurs + "/" + s.role,
            std::vector<std::string>{e2e::programmeBoutique()}));
        ouvertes.back()->taper(s.tape);
        ASSERT_TRUE(ouvertes.back()->attendreInvite(s.invite));
        const std::string vue = valeur(
            boutique.connexion.get(),
            "SELECT pid || ' « ' || application_name || ' » (rôle ' || usename || ', processus ' "
            "|| pid || '), ' FROM pg_stat_activity WHERE usename = '" +
                s.role + "'");
        const std::size_t espace = vue.find(' ');
        nommees.emplace_back(std::stol(vue.substr(0, espace)), vue.substr(espace + 1) + s.tient);
    }
    std::sort(nommees.begin(), nommees.end());
    std::string ligne = "boutique-init : une session est ouverte sur la boutique du serveur " +
                        boutique.dossier + " (base " + boutique.base +
                        ") : réessayez quand toutes sont fermées. Sessions ouvertes : ";
    for (std::size_t i = 0; i < nommees.size(); ++i) {
        ligne += (i > 0 ? " ; " : "") + nommees[i].second;
    }
    const std::string ici = boutique.poste();
    const Passage refuse = init::passer(ici, {"--fichiers"});
    EXPECT_EQ(refuse.erreur, ligne + ".\n");
    EXPECT_EQ(refuse.statut, 1);
    for (std::size_t i = 0; i < ouvertes.size(); ++i) {
        EXPECT_EQ(ouvertes[i]->finir(sessions[i].reste), 0);
    }
    const Passage ramene = init::passer(ici, {"--fichiers"});
    EXPECT_EQ(ramene.erreur, "");
    EXPECT_EQ(ramene.statut, 0);
}

}  // namespace
