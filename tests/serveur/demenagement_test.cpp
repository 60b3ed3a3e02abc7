// boutique-init --serveur and --fichiers, run as built against the test server, each test on a
// database of its own: the shop moved there and back, every refusal (its line, its status,
// nothing changed), and the move cut off at each of its steps, a client's session run on the
// till, then the move run again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/boutique.hpp"
#include "support/processus.hpp"
#include "support/relais.hpp"

namespace {

namespace fs = std::filesystem;

// The answers to a password dialogue: the word twice, then the shift (patron, 3: sdwurq 3).
const std::string MOT_DE_PASSE = "patron\npatron\n3\n";

using init::Passage;

// A working directory whose donnee/ holds `fichiers` (by name; none: no donnee/ at all).
std::string poste(const e2e::Donnees& fichiers, bool avecDonnee = true) {
    const std::string dossier = e2e::dossierTemporaire();
    if (avecDonnee) {
        e2e::preparerDonnees(dossier, fichiers);
    }
    return dossier;
}

// Every file of donnee/ and of donnee/avant-serveur/, by path under donnee/.
e2e::Donnees contenu(const std::string& poste) {
    return e2e::lireDonneeEtAvantServeur(poste);
}

// The demo shop, as shipped (no password file: the move asks one).
e2e::Donnees demo() {
    const fs::path source = fs::path(BOUTIQUE_SOURCES) / "exemple" / "donnee";
    return {{"articles.txt", e2e::lireFichier((source / "articles.txt").string()).value_or("")},
            {"client.txt", e2e::lireFichier((source / "client.txt").string()).value_or("")}};
}

// A database of its own for the test (its name after `suffixe`), and the connection string of
// the runs, which reach it through `relais` when one is given; the test's own reads go straight
// to the server.
struct Base {
    std::string dossier = serveur_essai::dossier();
    std::string nom;
    std::string chaine;
    std::string directe;
    std::string hote;  // the socket's directory of the runs' string
    explicit Base(const std::string& suffixe = "", const essai::Relais* relais = nullptr) {
        nom = base_essai::nomUnique("dem" + suffixe);
        directe = base_essai::creerBase(dossier, nom);
        hote = relais != nullptr ? relais->dossier() : dossier;
        chaine = directe.empty() ? "" : base_essai::chaine(hote, nom);
    }
    // The server as the runs' messages name it.
    std::string serveur() const { return hote + " (base " + nom + ")"; }
    // What the server holds, in one line: its state and its rows in their order.
    std::string boutique() const {
        const ConnexionServeur c = base_essai::connecter(directe);
        if (base_essai::valeur(c.get(),
                               "SELECT count(*) FROM pg_namespace WHERE nspname = "
                               "'boutique'") == "0") {
            return "aucune";
        }
        return base_essai::valeur(
            c.get(),
            "SELECT (SELECT CASE WHEN demenagee THEN 'ramenée' ELSE 'tenue' END FROM "
            "boutique.etat) || ' | ' || (SELECT coalesce(string_agg(ref || ' ' || poids || ' ' "
            "|| volume || ' ' || prix, ', ' ORDER BY position), '') FROM boutique.articles) || "
            "' | ' || (SELECT coalesce(string_agg(numero || ' ' || cagnotte || ' ' || etat, ', "
            "' ORDER BY position), '') FROM boutique.clients) || ' | ' || (SELECT "
            "coalesce(string_agg(chiffre || ' ' || decalage, ''), '') FROM "
            "boutique.mot_de_passe)");
    }
    // The server's catalogue and register as the files' writer writes them.
    std::pair<std::string, std::string> tables() const {
        const ConnexionServeur c = base_essai::connecter(directe);
        return sur_serveur::fichiersDuServeur(c.get());
    }
};

bool commencePar(const std::string& texte, const std::string& debut) {
    return texte.rfind(debut, 0) == 0;
}

std::string dite(const std::string& ligne) {
    return "boutique-init : " + ligne + "\n";
}

std::string demenagee(const Base& base) {
    return "Boutique déménagée sur le serveur " + base.serveur() +
           " : donnee/serveur.conf le désigne désormais, et les fichiers de donnee/ sont gardés "
           "dans donnee/avant-serveur/.\n"
           "Pour que les autres postes la rejoignent, qu'un administrateur du serveur " +
           base.serveur() +
           " donne à chaque rôle de connexion celui de son poste, dans cette base, s'il ne l'a "
           "déjà fait :\n"
           "GRANT boutique_caisse TO <rôle de chaque caisse>;\n"
           "GRANT boutique_responsable TO <rôle du bureau>;\n"
           "puis, sur chaque poste, avec son rôle : boutique-init --rejoindre 'CHAÎNE'\n";
}

std::string ramenee(const Base& base) {
    return "Boutique ramenée du serveur " + base.serveur() +
           " dans les fichiers de donnee/ ; donnee/serveur.conf est retiré, et le serveur ne la "
           "tient plus.\n";
}

// A client's session: client 1 buys two of article 101 and pays 1.00 from its kitty, which its
// quit saves.
const std::string SESSION_CLIENT = "2\n1\n0\n100\n100\n3\n101\n2\n9\n1\n1\n";

// The register that the client's session leaves when it runs on the files `fichiers`.
std::string registreApresLaSession(const e2e::Donnees& fichiers) {
    const e2e::Execution run = e2e::lancer(SESSION_CLIENT, fichiers);
    EXPECT_EQ(run.statut, 0) << run.erreur;
    EXPECT_NE(run.apres.at("client.txt"), fichiers.at("client.txt"));
    return run.apres.at("client.txt");
}

std::string refusSansBoutique(const Base& base) {
    return "Le serveur " + base.serveur() +
           " ne tient aucune boutique : lancez boutique-init pour l'y préparer.\n";
}

std::string refusRamenee(const Base& base) {
    return "La boutique du serveur " + base.serveur() +
           " a été ramenée dans les fichiers d'un autre dossier (boutique-init --fichiers) : ce "
           "dossier n'a plus de boutique tant qu'il n'en rejoint pas une (boutique-init "
           "--rejoindre 'CHAÎNE').\n";
}

const std::string QUESTIONS =
    "donnee/mdp.txt n'existe pas : choisissez le mot de passe du responsable.\n"
    "Nouveau mot de passe responsable (1 à 20 caractères, sans espace) : Retapez-le : Le "
    "décalage chiffre le mot de passe enregistré : chaque lettre avance d'autant dans l'alphabet "
    "(0 ou un multiple de 26 le laisse lisible).\nEntrez un décalage (0 ou plus), ou appuyez sur "
    "Entrée pour un décalage au hasard : ";

// The demo shop there, back, and there again: byte for byte each way, the password asked once.
TEST(Demenagement, AllerRetourDeLaDemo) {
    const Base base;
    ASSERT_FALSE(base.chaine.empty());
    const e2e::Donnees fichiers = demo();
    const std::string ici = poste(fichiers);
    const Passage aller = init::passer(ici, {"--serveur", base.chaine}, MOT_DE_PASSE);
    EXPECT_EQ(aller.erreur, "");
    EXPECT_EQ(aller.sortie, QUESTIONS + demenagee(base));
    ASSERT_EQ(aller.statut, 0);
    EXPECT_EQ(contenu(ici),
              (e2e::Donnees{{"serveur.conf", base.chaine + "\n"},
                            {"avant-serveur/articles.txt", fichiers.at("articles.txt")},
                            {"avant-serveur/client.txt", fichiers.at("client.txt")}}));
    EXPECT_TRUE(commencePar(base.boutique(), "tenue | 101 14.00 40.00 "));

    // Back, on another till that names the same server.
    const std::string la = poste({{"serveur.conf", base.chaine + "\n"}});
    const Passage retour = init::passer(la, {"--fichiers"});
    EXPECT_EQ(retour.erreur, "");
    EXPECT_EQ(retour.sortie, ramenee(base));
    ASSERT_EQ(retour.statut, 0);
    e2e::Donnees revenus = fichiers;
    revenus["mdp.txt"] = essai::FICHIER_MDP_PATRON;
    EXPECT_EQ(contenu(la), revenus);
    EXPECT_EQ(fs::status(la + "/donnee/mdp.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(commencePar(base.boutique(), "ramenée "));
    {
        SCOPED_TRACE("une session du premier poste, qui pointe encore vers le serveur");
        const e2e::Donnees avant = contenu(ici);
        const sur_serveur::Run run = sur_serveur::lancerDans(ici, SESSION_CLIENT);
        EXPECT_EQ(run.erreur, refusRamenee(base));
        EXPECT_EQ(run.statut, 1);
        EXPECT_EQ(contenu(ici), avant);
        EXPECT_EQ(base.tables().second, fichiers.at("client.txt"));
    }

    // There again: the shop moved out is replaced, its password taken from the file now.
    const Passage encore = init::passer(la, {"--serveur", base.chaine});
    EXPECT_EQ(encore.erreur, "");
    EXPECT_EQ(encore.sortie, demenagee(base));
    ASSERT_EQ(encore.statut, 0);
    e2e::Donnees ranges = {{"serveur.conf", base.chaine + "\n"}};
    for (const auto& [nom, texte] : revenus) {
        ranges["avant-serveur/" + nom] = texte;
    }
    EXPECT_EQ(contenu(la), ranges);
    EXPECT_TRUE(commencePar(base.boutique(), "tenue "));
    {
        SCOPED_TRACE("le premier poste sur la boutique revenue");
        const sur_serveur::Run run = sur_serveur::lancerDans(ici, SESSION_CLIENT);
        EXPECT_EQ(run.erreur, "");
        EXPECT_EQ(run.statut, 0);
        EXPECT_EQ(base.tables().second, registreApresLaSession(revenus));
    }
}

// Files not in the writer's form (spacing, signs, short decimals, duplicate numbers, an empty
// catalogue) come back row for row, in the writer's form.
TEST(Demenagement, FichiersRetouchesRevenusLigneALigne) {
    const Base base;
    ASSERT_FALSE(base.chaine.empty());
    const std::string ici = poste({{"articles.txt", "  101 1.5 2\t3.99\n\n102   +0.1 1e1 7\n"},
                                   {"client.txt", "1 12.5 0\n1 3 1\n   7   0.125  2"},
                                   {"mdp.txt", "  sdwurq\n3\n"}});
    ASSERT_EQ(init::passer(ici, {"--serveur", base.chaine}).statut, 0);
    const std::string la = poste({{"serveur.conf", base.chaine + "\n"}});
    ASSERT_EQ(init::passer(la, {"--fichiers"}).statut, 0);
    EXPECT_EQ(
        contenu(la),
        (e2e::Donnees{{"articles.txt", essai::ligneArticle(101, 1.5, 2, 3.99) +
                                           essai::ligneArticle(102, 0.1, 10, 7)},
                      {"client.txt", essai::ligneClient(1, 12.5, 0) + essai::ligneClient(1, 3, 1) +
                                         essai::ligneClient(7, 0.125f, 2)},
                      {"mdp.txt", "sdwurq 3"}}));

    // An empty donnee/ moves an empty shop, with the password asked.
    const Base vide("v");
    const std::string neuf = poste({});
    const Passage run = init::passer(neuf, {"--serveur", vide.chaine}, MOT_DE_PASSE);
    EXPECT_EQ(run.sortie, QUESTIONS + demenagee(vide));
    EXPECT_EQ(run.statut, 0);
    EXPECT_EQ(vide.boutique(), "tenue |  |  | sdwurq 3");
}

// A server that holds a shop: a till without data files joins it (only serveur.conf, even
// without donnee/); one with data files is refused.
TEST(Demenagement, RejoindreUneBoutiqueDuServeur) {
    const Base base;
    ASSERT_FALSE(base.chaine.empty());
    const essai::Boutique boutique{essai::ligneArticle(101, 1.5, 2, 3.99),
                                   essai::ligneClient(1, 12.5, 0)};
    ASSERT_EQ(init::passer(poste(boutique.fichiers()), {"--serveur", base.chaine}).statut, 0);
    for (const bool avecDonnee : {true, false}) {
        SCOPED_TRACE(avecDonnee ? "donnee/ vide" : "sans donnee/");
        const std::string caisse = poste({}, avecDonnee);
        const Passage run = init::passer(caisse, {"--serveur", base.chaine});
        EXPECT_EQ(run.erreur, "");
        EXPECT_EQ(run.sortie, "Ce poste utilise désormais la boutique du serveur " +
                                  base.serveur() + " (donnee/serveur.conf créé).\n");
        EXPECT_EQ(run.statut, 0);
        EXPECT_EQ(contenu(caisse), (e2e::Donnees{{"serveur.conf", base.chaine + "\n"}}));
        // The till serves a client on the server's shop, as the same session on its files would.
        const auto [articles, clients] = base.tables();
        const std::string registre =
            registreApresLaSession({{"articles.txt", articles}, {"client.txt", clients}});
        const sur_serveur::Run session = sur_serveur::lancerDans(caisse, SESSION_CLIENT);
        EXPECT_EQ(session.erreur, "");
        EXPECT_EQ(session.statut, 0);
        EXPECT_EQ(base.tables().second, registre);
        EXPECT_EQ(contenu(caisse), (e2e::Donnees{{"serveur.conf", base.chaine + "\n"}}));
    }
    const std::string tenue = base.boutique();
    const std::string autre = poste(boutique.fichiers());
    const Passage run = init::passer(autre, {"--serveur", base.chaine});
    EXPECT_EQ(run.erreur, dite("le serveur " + base.serveur() +
                               " tient déjà une boutique, et donnee/ a ses propres fichiers : "
                               "déplacez-les ailleurs pour rejoindre celle du serveur, ou "
                               "choisissez un autre serveur."));
    EXPECT_EQ(run.statut, 1);
    EXPECT_EQ(contenu(autre), boutique.fichiers());
    EXPECT_EQ(base.boutique(), tenue);
}

// Two tills moving their shops to one server at once: one moves, the other is refused with its
// files as they were, and the server holds the first's shop alone.
TEST(Demenagement, DeuxDemenagementsVersUnServeurALaFois) {
    const Base base;
    ASSERT_FALSE(base.chaine.empty());
    const essai::Boutique boutiques[2] = {
        {essai::ligneArticle(101, 1, 1, 1), essai::ligneClient(1, 1, 0)},
        {essai::ligneArticle(202, 2, 2, 2), essai::ligneClient(2, 2, 0)}};
    std::string postes[2];
    std::string script;
    for (int i = 0; i < 2; ++i) {
        postes[i] = poste(boutiques[i].fichiers());
        script += "(cd '" + postes[i] + "' && '" + init::programme() + "' --serveur '" +
                  base.chaine + "' >sortie 2>erreur; echo $? >statut) & ";
    }
    script += "wait";
    const std::string journal = e2e::dossierTemporaire() + "/journal";
    e2e::ecrireFichier(journal, "");
    ASSERT_EQ(e2e::executer(postes[0], "/bin/sh", {"-c", script}, journal, journal, journal), 0);
    int fait = -1;
    for (int i = 0; i < 2; ++i) {
        const std::string statut = e2e::lireFichier(postes[i] + "/statut").value_or("");
        if (statut == "0\n") {
            EXPECT_EQ(fait, -1) << "deux déménagements faits";
            fait = i;
        } else {
            EXPECT_EQ(statut, "1\n");
            EXPECT_EQ(contenu(postes[i]), boutiques[i].fichiers());
        }
    }
    ASSERT_NE(fait, -1) << "aucun déménagement fait";
    const std::string ligne = fait == 0 ? "101 1.00 1.00 1.00" : "202 2.00 2.00 2.00";
    EXPECT_TRUE(commencePar(base.boutique(), "tenue | " + ligne + " | ")) << base.boutique();
}

// Holds for its life what a session holds on donnee/: the manager's byte of the lock file.
struct SessionSurDonnee {
    int fd;
    explicit SessionSurDonnee(const std::string& poste)
        : fd(::open((poste + "/donnee/.verrou").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        struct flock verrou {};
        verrou.l_type = F_WRLCK;
        verrou.l_whence = SEEK_SET;
        verrou.l_start = 1;
        verrou.l_len = 1;
        EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &verrou), 0);
    }
    ~SessionSurDonnee() { ::close(fd); }
};

// Every refusal of --serveur: its line, status 1, donnee/ and the server as they were.
TEST(Demenagement, RefusDuDemenagementVersLeServeur) {
    const Base base;
    ASSERT_FALSE(base.chaine.empty());
    const essai::Boutique boutique{essai::ligneArticle(101, 1.5, 2, 3.99),
                                   essai::ligneClient(1, 12.5, 0)};
    const e2e::Donnees fichiers = boutique.fichiers();
    const auto avec = [&](const std::string& nom, const std::string& texte) {
        e2e::Donnees d = fichiers;
        d[nom] = texte;
        return d;
    };
    std::string cent;
    for (int i = 1; i <= 101; ++i) {
        cent += essai::ligneClient(i, 0, 0);
    }
    const std::string absent = e2e::dossierTemporaire();
    struct Cas {
        const char* nom;
        e2e::Donnees fichiers;
        std::string chaine;
        std::string ligne;
        bool session = false;
    };
    const Cas cas[] = {
        {"mot de passe dans la chaîne", fichiers, base.chaine + " password=secret",
         "la chaîne de connexion donnée contient un mot de passe : retirez-le, et mettez-le dans "
         "~/.pgpass ou dans un fichier de service."},
        {"serveur.conf déjà là", avec("serveur.conf", base.chaine + "\n"), base.chaine,
         "donnee/serveur.conf existe déjà : ce poste utilise déjà le serveur qu'il nomme "
         "(boutique-init --fichiers ramène sa boutique dans des fichiers)."},
        {"avant-serveur déjà là", avec("avant-serveur/articles.txt", "1 1 1 1\n"), base.chaine,
         "donnee/avant-serveur/ existe déjà (les fichiers d'un déménagement précédent ?) : "
         "déplacez-le ailleurs, puis relancez."},
        {"serveur injoignable", fichiers, "host=" + absent + " dbname=vide user=caisse",
         serveur_essai::connexionImpossible(absent, serveur_essai::SANS_SERVEUR)},
        {"une session ouverte", fichiers, base.chaine,
         "une autre session utilise déjà donnee/ ; réessayez plus tard.", true},
        {"un rôle qui ne peut pas créer le schéma", fichiers,
         base_essai::chaine(base.dossier, base.nom, "caisse"),
         "Le rôle \"caisse\" ne peut pas créer le schéma de la boutique sur le serveur " +
             base.serveur() +
             " : qu'un administrateur lui en donne le droit (GRANT CREATE ON DATABASE \"" +
             base.nom + "\" TO \"caisse\";), puis relancez."},
        {"une faute de frappe",
         avec("articles.txt", essai::ligneArticle(101, 1, 1, 1) + "\n 102 1,5 2 3\n 103 1 1 1\n"),
         base.chaine,
         "donnee/articles.txt ne se lit pas en entier : la lecture s'arrête à son enregistrement "
         "2 (ligne 3), qui ne se lit pas ; corrigez-le, puis relancez."},
        {"plus de 100 clients", avec("client.txt", cent), base.chaine,
         "donnee/client.txt a plus de 100 enregistrements : la lecture s'arrête au 101e (ligne "
         "101) ; ramenez-le à 100, puis relancez."},
        {"un mot de passe illisible", avec("mdp.txt", "sdwurq\n"), base.chaine,
         "donnee/mdp.txt ne tient pas un mot de passe lisible (un mot de 1 à 20 caractères et son "
         "décalage) : corrigez-le, ou retirez-le pour en choisir un nouveau, puis relancez."},
        {"un lien pour fichier", avec("client.txt", ""), base.chaine,
         "impossible de lire donnee/client.txt : Too many levels of symbolic links"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string ici = e2e::dossierTemporaire();
        for (const auto& [nom, texte] : c.fichiers) {
            fs::create_directories(fs::path(ici + "/donnee/" + nom).parent_path());
            e2e::ecrireFichier(ici + "/donnee/" + nom, texte);
        }
        if (std::string(c.nom) == "un lien pour fichier") {
            fs::remove(ici + "/donnee/client.txt");
            fs::create_symlink("articles.txt", ici + "/donnee/client.txt");
        }
        const e2e::Donnees avant = contenu(ici);
        std::optional<SessionSurDonnee> session;
        if (c.session) {
            session.emplace(ici);
        }
        const Passage run = init::passer(ici, {"--serveur", c.chaine}, MOT_DE_PASSE);
        EXPECT_EQ(run.erreur, dite(c.ligne));
        EXPECT_EQ(run.sortie, "");
        EXPECT_EQ(run.statut, 1);
        EXPECT_EQ(contenu(ici), avant);
        EXPECT_EQ(base.boutique(), "aucune");
    }
    // Bad arguments: the usage line, status 2.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--serveur"},
                                               {"--serveur", base.chaine, "--fichiers"},
                                               {"--fichiers", base.chaine}}) {
        const std::string ici = poste(fichiers);
        const Passage run = init::passer(ici, arguments);
        EXPECT_TRUE(commencePar(run.erreur, "usage : boutique-init [--serveur")) << run.erreur;
        EXPECT_EQ(run.statut, 2);
        EXPECT_EQ(contenu(ici), fichiers);
    }
}

// Every refusal of --fichiers: its line, status 1, donnee/ and the server as they were.
TEST(Demenagement, RefusDuRetourDansLesFichiers) {
    const Base base;
    ASSERT_FALSE(base.chaine.empty());
    const essai::Boutique boutique{essai::ligneArticle(101, 1.5, 2, 3.99),
                                   essai::ligneClient(1, 12.5, 0)};
    const Base sans("s");
    ASSERT_EQ(init::passer(poste(boutique.fichiers()), {"--serveur", base.chaine}).statut, 0);
    const std::string tenue = base.boutique();
    const std::string conf = base.chaine + "\n";
    struct Cas {
        const char* nom;
        e2e::Donnees fichiers;
        std::string ligne;
        bool session = false;
    };
    const Cas cas[] = {
        {"sans serveur.conf", boutique.fichiers(),
         "donnee/serveur.conf n'existe pas : la boutique de ce poste est déjà dans donnee/."},
        {"une chaîne avec un mot de passe",
         {{"serveur.conf", base.chaine + " password=x\n"}},
         "donnee/serveur.conf contient un mot de passe : retirez-le, et mettez-le dans ~/.pgpass "
         "ou dans un fichier de service."},
        {"un serveur sans boutique",
         {{"serveur.conf", sans.chaine + "\n"}},
         "le serveur " + sans.serveur() + " ne tient aucune boutique : rien à ramener."},
        {"une session ouverte",
         {{"serveur.conf", conf}},
         "une session est ouverte sur la boutique du serveur " + base.serveur() +
             " : réessayez quand toutes sont fermées.",
         true},
        {"un fichier déjà là",
         {{"serveur.conf", conf}, {"client.txt", "9 1.00 0\n"}},
         "donnee/client.txt existe déjà et ne tient pas la boutique du serveur " + base.serveur() +
             " : vérifiez d'où il vient, déplacez-le ailleurs, puis relancez."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string ici = poste(c.fichiers);
        ConnexionServeur session;
        std::string ligne = c.ligne;
        if (c.session) {
            session = base_essai::connecter(base.chaine);
            base_essai::sql(session.get(), "SELECT pg_advisory_lock_shared(" +
                                               std::to_string(CLE_BOUTIQUE) + ", " +
                                               std::to_string(OBJET_BOUTIQUE) + ")");
            // The session is named: the test's connection bears libpq's fallback name.
            ligne += " Sessions ouvertes : « boutique » (rôle essai, processus " +
                     base_essai::valeur(session.get(), "SELECT pg_backend_pid()") +
                     "), sans client ni bureau.";
        }
        const Passage run = init::passer(ici, {"--fichiers"});
        EXPECT_EQ(run.erreur, dite(ligne));
        EXPECT_EQ(run.sortie, "");
        EXPECT_EQ(run.statut, 1);
        EXPECT_EQ(contenu(ici), c.fichiers);
        EXPECT_EQ(base.boutique(), tenue);
    }
}

// A client's session open on the till holds off the move to the server, and one open on the
// server holds off the return; once it has quit, each move takes what it saved.
TEST(Demenagement, UneSessionOuverteRetientLeDemenagement) {
    const Base base;
    ASSERT_FALSE(base.chaine.empty());
    const e2e::Donnees fichiers = demo();
    const std::string ici = poste(fichiers);
    const std::string erreurs = e2e::dossierTemporaire();
    // The client's session up to its menu, then the rest of it.
    const std::string debut = "2\n1\n0\n100\n100\n";
    const std::string fin = SESSION_CLIENT.substr(debut.size());
    std::string registre = registreApresLaSession(fichiers);
    {
        essai::RunEnAttente session(ici, erreurs + "/fichiers", {e2e::programmeBoutique()});
        session.taper(debut);
        ASSERT_TRUE(session.attendreInvite("Vous choisissez: "));
        const Passage run = init::passer(ici, {"--serveur", base.chaine}, MOT_DE_PASSE);
        EXPECT_EQ(run.erreur,
                  dite("une autre session utilise déjà donnee/ ; réessayez plus tard."));
        EXPECT_EQ(run.statut, 1);
        EXPECT_EQ(base.boutique(), "aucune");
        EXPECT_EQ(session.finir(fin), 0);
    }
    ASSERT_EQ(init::passer(ici, {"--serveur", base.chaine}, MOT_DE_PASSE).statut, 0);
    EXPECT_EQ(base.tables().second, registre);

    const auto [articles, clients] = base.tables();
    registre = registreApresLaSession({{"articles.txt", articles}, {"client.txt", clients}});
    {
        essai::RunEnAttente session(ici, erreurs + "/serveur", {e2e::programmeBoutique()});
        session.taper(debut);
        ASSERT_TRUE(session.attendreInvite("Vous choisissez: "));
        const Passage run = init::passer(ici, {"--fichiers"});
        // The open session is named, as the server shows it.
        const ConnexionServeur c = base_essai::connecter(base.chaine);
        const std::string nom = base_essai::valeur(
            c.get(),
            "SELECT application_name || ' » (rôle ' || usename || ', processus ' || pid FROM "
            "pg_stat_activity WHERE datname = current_database() AND application_name LIKE "
            "'boutique caisse %'");
        // The client it serves is said.
        EXPECT_EQ(run.erreur,
                  dite("une session est ouverte sur la boutique du serveur " + base.serveur() +
                       " : réessayez quand toutes sont fermées. Sessions ouvertes : « " + nom +
                       "), client 1."));
        EXPECT_EQ(run.statut, 1);
        EXPECT_TRUE(fs::exists(ici + "/donnee/serveur.conf"));
        EXPECT_EQ(session.finir(fin), 0);
    }
    ASSERT_EQ(init::passer(ici, {"--fichiers"}).statut, 0);
    EXPECT_EQ(e2e::lireFichier(ici + "/donnee/client.txt"), registre);
    EXPECT_EQ(e2e::lireFichier(erreurs + "/fichiers").value_or("?"), "");
    EXPECT_EQ(e2e::lireFichier(erreurs + "/serveur").value_or("?"), "");
}

// ---- Kill points: the move cut off at one of its system calls (strace injects SIGKILL there), or
// the answer to one of its COMMITs lost (the relay of the tests), a client's session run, then
// the move run again.

// Where a run is cut off, and where the shop is then for the sessions. The run is killed at the
// `fois`-th call of `appels` on `chemin` (any path when empty); or, with `perdue`, its
// connection goes through the relay, which passes its `fois`-th COMMIT to the server and loses
// the answer with the connection: the run then says so in one line, which begins
// "boutique-init : le serveur <S> " and ends with `perdue`.
enum class Ou { Fichiers, Aucune, Serveur, Ramenee };
struct PointDArret {
    const char* nom;
    Ou ou;
    std::string appels;
    std::string chemin;
    int fois = 1;
    std::string perdue = "";
};

// The environment option of strace for a traced run: LeakSanitizer cannot work under ptrace,
// and would end a sanitized build's run with its own error.
std::string sansFuites() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = asan != nullptr ? asan : "";
    return "ASAN_OPTIONS=" + options + (options.empty() ? "" : ":") + "detect_leaks=0";
}

std::vector<std::string> strace(const PointDArret& p) {
    std::vector<std::string> options = {"/usr/bin/strace",  "-f", "-qq",       "-E",
                                        sansFuites(),       "-o", "/dev/null", "-e",
                                        "trace=" + p.appels};
    if (!p.chemin.empty()) {
        options.push_back("-P");
        options.push_back(p.chemin);
    }
    options.push_back("-e");
    options.push_back("inject=" + p.appels + ":signal=KILL:when=" + std::to_string(p.fois));
    return options;
}

// Runs boutique-init in `ici` with `arguments`, cut off at `point`: killed, or, through
// `relais` (which the string of `base` goes through), told that the connection was lost, as the
// point says.
void couper(const std::string& ici, const Base& base, const std::vector<std::string>& arguments,
            const PointDArret& point, essai::Relais* relais = nullptr) {
    if (point.perdue.empty()) {
        const Passage run = init::passer(ici, arguments, MOT_DE_PASSE, strace(point));
        ASSERT_EQ(run.statut, 128 + SIGKILL) << run.erreur;
        return;
    }
    ASSERT_NE(relais, nullptr);
    relais->couperAuCommit(point.fois);
    const Passage run = init::passer(ici, arguments, MOT_DE_PASSE);
    relais->passer();
    EXPECT_TRUE(relais->commitCoupe()) << "le COMMIT attendu n'est pas venu";
    EXPECT_TRUE(commencePar(run.erreur, "boutique-init : le serveur " + base.serveur() + " ") &&
                run.erreur.ends_with(point.perdue + "\n") &&
                run.erreur.find('\n') == run.erreur.size() - 1)
        << run.erreur;
    EXPECT_EQ(run.statut, 1);
}

// The ranks, in their order, of the sendto calls that carry a COMMIT among the sendto calls of
// a run of `arguments` in a fresh copy of `fichiers`, found by tracing it.
std::vector<int> envoisDeCommit(const e2e::Donnees& fichiers,
                                const std::vector<std::string>& arguments) {
    const std::string ici = poste(fichiers);
    const std::string trace = ici + "/trace";
    const Passage run =
        init::passer(ici, arguments, MOT_DE_PASSE,
                     {"/usr/bin/strace", "-f", "-qq", "-E", sansFuites(), "-s", "32", "-o", trace,
                      "-e", "trace=sendto", "-e", "signal=none"});
    EXPECT_EQ(run.statut, 0) << run.erreur;
    std::istringstream lignes(e2e::lireFichier(trace).value_or(""));
    std::string ligne;
    std::vector<int> envois;
    int rang = 0;
    while (std::getline(lignes, ligne)) {
        if (ligne.find(" sendto(") != std::string::npos) {
            ++rang;
            if (ligne.find("COMMIT") != std::string::npos) {
                envois.push_back(rang);
            }
        }
    }
    if (envois.empty()) {
        ADD_FAILURE() << "aucun COMMIT dans la trace";
        envois.push_back(1);
    }
    return envois;
}

// The COMMITs that a run of `arguments` in `ici` sends, counted by `relais`, through which the
// run's string goes; the run must succeed.
int commitsParLeRelais(const essai::Relais& relais, const std::string& ici,
                       const std::vector<std::string>& arguments) {
    const int avant = relais.commits();
    const Passage run = init::passer(ici, arguments, MOT_DE_PASSE);
    EXPECT_EQ(run.statut, 0) << run.erreur;
    EXPECT_GT(relais.commits(), avant) << "aucun COMMIT vu par le relais";
    return relais.commits() - avant;
}

// After a kill: the store that sessions use (the server when serveur.conf is there, the files
// otherwise) holds the whole shop or refuses them all (no shop, or one moved out), and the files
// of donnee/ are the whole shop whenever sessions use them.
void verifierUnSeulMagasin(const std::string& ici, const Base& base, const e2e::Donnees& fichiers,
                           const std::string& tenue, Ou ou) {
    const bool conf = fs::exists(ici + "/donnee/serveur.conf");
    const std::string surLeServeur = base.boutique();
    EXPECT_EQ(conf, ou != Ou::Fichiers);
    EXPECT_EQ(surLeServeur == "aucune", ou == Ou::Aucune || ou == Ou::Fichiers) << surLeServeur;
    EXPECT_EQ(surLeServeur == tenue, ou == Ou::Serveur) << surLeServeur;
    if (conf) {
        const bool refusee = surLeServeur == "aucune" || commencePar(surLeServeur, "ramenée ");
        EXPECT_TRUE(refusee || surLeServeur == tenue) << surLeServeur;
        if (commencePar(surLeServeur, "ramenée ")) {
            for (const auto& [nom, texte] : fichiers) {
                EXPECT_EQ(e2e::lireFichier(ici + "/donnee/" + nom), texte) << nom;
            }
        }
    } else {
        EXPECT_NE(surLeServeur, tenue);
        for (const auto& [nom, texte] : fichiers) {
            if (nom != "mdp.txt") {
                EXPECT_EQ(e2e::lireFichier(ici + "/donnee/" + nom), texte) << nom;
            }
        }
    }
}

e2e::Donnees sansTemporaires(e2e::Donnees fichiers) {
    std::erase_if(fichiers, [](const auto& fichier) { return fichier.first.starts_with('.'); });
    return fichiers;
}

// After a kill, a client's session on the till: it uses exactly one store, the files while there
// is no serveur.conf and the server once it holds the shop, or is refused (no shop on the server
// yet, or one moved out), and leaves the other store as it was. `servi` is the register that
// the session leaves; the register the shop holds after it is returned.
std::string sessionApresLArret(const std::string& ici, const Base& base,
                               const std::string& registre, const std::string& servi, Ou ou) {
    const e2e::Donnees avant = contenu(ici);
    const std::string serveur = base.boutique();
    const sur_serveur::Run run = sur_serveur::lancerDans(ici, SESSION_CLIENT);
    switch (ou) {
        case Ou::Fichiers: {
            EXPECT_EQ(run.erreur, "");
            EXPECT_EQ(run.statut, 0);
            // A session on the files sweeps the temporary files that the kill left.
            e2e::Donnees attendu = sansTemporaires(avant);
            attendu["client.txt"] = servi;
            EXPECT_EQ(contenu(ici), attendu);
            EXPECT_EQ(base.boutique(), serveur);
            return servi;
        }
        case Ou::Serveur:
            EXPECT_EQ(run.erreur, "");
            EXPECT_EQ(run.statut, 0);
            EXPECT_EQ(contenu(ici), avant);
            EXPECT_EQ(base.tables().second, servi);
            return servi;
        case Ou::Aucune:
        case Ou::Ramenee:
            EXPECT_EQ(run.erreur, ou == Ou::Aucune ? refusSansBoutique(base) : refusRamenee(base));
            EXPECT_EQ(run.statut, 1);
            EXPECT_EQ(contenu(ici), avant);
            EXPECT_EQ(base.boutique(), serveur);
            break;
    }
    return registre;
}

TEST(Demenagement, TueEnCoursDeRouteVersLeServeurPuisRelance) {
    const e2e::Donnees fichiers = demo();
    essai::Relais relais(serveur_essai::dossier());
    ASSERT_FALSE(relais.dossier().empty());
    // The shop on the server once moved whole, and the rank of the move's COMMIT, among the
    // sendto calls and among the COMMITs that the relay sees.
    // The first move on the server may create the roles: it makes more statements than the next.
    const Base premier("p");
    ASSERT_FALSE(premier.chaine.empty());
    ASSERT_EQ(init::passer(poste(fichiers), {"--serveur", premier.chaine}, MOT_DE_PASSE).statut, 0);
    const Base reference("r");
    // The move's own transaction is its last.
    const int envoi = envoisDeCommit(fichiers, {"--serveur", reference.chaine}).back();
    const Base compte("c", &relais);
    const int commit = commitsParLeRelais(relais, poste(fichiers), {"--serveur", compte.chaine});
    const std::string tenue = reference.boutique();
    ASSERT_TRUE(commencePar(tenue, "tenue "));
    const std::string servi = registreApresLaSession(fichiers);

    const std::string marque = "donnee/avant-serveur/demenagement-en-cours";
    const PointDArret points[] = {
        {"mkdir de avant-serveur", Ou::Fichiers, "mkdir,mkdirat", "donnee/avant-serveur"},
        {"le marqueur", Ou::Fichiers, "link,linkat", marque},
        {"serveur.conf", Ou::Fichiers, "link,linkat", "donnee/serveur.conf"},
        {"l'envoi du COMMIT", Ou::Aucune, "sendto", "", envoi},
        {"la réponse au COMMIT perdue", Ou::Serveur, "", "", commit,
         "; relancez boutique-init pour finir le déménagement."},
        {"articles.txt rangé", Ou::Serveur, "rename,renameat,renameat2", "donnee/articles.txt"},
        {"client.txt rangé", Ou::Serveur, "rename,renameat,renameat2", "donnee/client.txt"},
        {"le marqueur retiré", Ou::Serveur, "unlink,unlinkat", marque},
    };
    for (const PointDArret& point : points) {
        SCOPED_TRACE(point.nom);
        // The runs and sessions of a point cut through the relay all go through it, passing.
        const Base base(std::to_string(&point - points), point.perdue.empty() ? nullptr : &relais);
        const std::string ici = poste(fichiers);
        ASSERT_NO_FATAL_FAILURE(couper(ici, base, {"--serveur", base.chaine}, point, &relais));
        verifierUnSeulMagasin(ici, base, fichiers, tenue, point.ou);
        const std::string registre =
            sessionApresLArret(ici, base, fichiers.at("client.txt"), servi, point.ou);
        // Plain boutique-init finishes a move whose marker is there, the same command any other;
        // while the marker is there, a move elsewhere or back is refused, nothing changed.
        const bool marqueLa = fs::exists(ici + "/" + marque);
        if (marqueLa) {
            const e2e::Donnees avant = contenu(ici);
            const Passage ailleurs = init::passer(ici, {"--serveur", premier.chaine}, MOT_DE_PASSE);
            EXPECT_EQ(ailleurs.erreur,
                      dite("un déménagement vers un autre serveur est en cours (" + marque +
                           ") : lancez boutique-init sans option pour le finir."));
            EXPECT_EQ(ailleurs.statut, 1);
            const Passage retour = init::passer(ici, {"--fichiers"});
            EXPECT_EQ(retour.statut, 1);
            EXPECT_EQ(contenu(ici), avant);
        }
        const Passage relance = marqueLa
                                    ? init::passer(ici, {}, MOT_DE_PASSE)
                                    : init::passer(ici, {"--serveur", base.chaine}, MOT_DE_PASSE);
        EXPECT_EQ(relance.erreur, "");
        EXPECT_TRUE(relance.sortie.ends_with(demenagee(base))) << relance.sortie;
        EXPECT_EQ(relance.statut, 0);
        // The shop on the server keeps what the session saved, wherever it ran.
        EXPECT_TRUE(commencePar(base.boutique(), "tenue ")) << base.boutique();
        EXPECT_EQ(base.tables(), std::make_pair(fichiers.at("articles.txt"), registre));
        EXPECT_TRUE(base.boutique().ends_with(" | sdwurq 3")) << base.boutique();
        EXPECT_EQ(contenu(ici),
                  (e2e::Donnees{{"serveur.conf", base.chaine + "\n"},
                                {"avant-serveur/articles.txt", fichiers.at("articles.txt")},
                                {"avant-serveur/client.txt",
                                 point.ou == Ou::Fichiers ? servi : fichiers.at("client.txt")}}));
    }
}

TEST(Demenagement, TueEnCoursDeRouteVersLesFichiersPuisRelance) {
    const e2e::Donnees fichiers = [] {
        e2e::Donnees d = demo();
        d["mdp.txt"] = essai::FICHIER_MDP_PATRON;
        return d;
    }();
    const auto surLeServeur = [&](const Base& base) {
        ASSERT_EQ(init::passer(poste(fichiers), {"--serveur", base.chaine}).statut, 0);
    };
    essai::Relais relais(serveur_essai::dossier());
    ASSERT_FALSE(relais.dossier().empty());
    const Base reference("r");
    ASSERT_FALSE(reference.chaine.empty());
    surLeServeur(reference);
    const std::string tenue = reference.boutique();
    // The read of the server's shop, then the transaction that marks it moved out: their ranks
    // among the sendto calls, and the mark's among the COMMITs that the relay sees.
    const std::vector<int> envois =
        envoisDeCommit({{"serveur.conf", reference.chaine + "\n"}}, {"--fichiers"});
    const Base compte("c", &relais);
    surLeServeur(compte);
    const int marque =
        commitsParLeRelais(relais, poste({{"serveur.conf", compte.chaine + "\n"}}), {"--fichiers"});
    const std::string servi = registreApresLaSession(fichiers);

    const PointDArret marqueurRetire = {"le marqueur du retour retiré", Ou::Ramenee,
                                        "unlink,unlinkat", "donnee/retour-en-cours"};
    const PointDArret points[] = {
        {"le COMMIT de la lecture", Ou::Serveur, "sendto", "", envois.front()},
        {"articles.txt", Ou::Serveur, "link,linkat", "donnee/articles.txt"},
        {"mdp.txt", Ou::Serveur, "link,linkat", "donnee/mdp.txt"},
        {"le COMMIT de la marque", Ou::Serveur, "sendto", "", envois.back()},
        {"la réponse au COMMIT de la marque perdue", Ou::Ramenee, "", "", marque,
         "; relancez boutique-init --fichiers pour finir le retour."},
        marqueurRetire,
        {"serveur.conf retiré", Ou::Ramenee, "unlink,unlinkat", "donnee/serveur.conf"},
    };
    for (const PointDArret& point : points) {
        SCOPED_TRACE(point.nom);
        const Base base(std::to_string(&point - points), point.perdue.empty() ? nullptr : &relais);
        surLeServeur(base);
        const std::string ici = poste({{"serveur.conf", base.chaine + "\n"}});
        ASSERT_NO_FATAL_FAILURE(couper(ici, base, {"--fichiers"}, point, &relais));
        verifierUnSeulMagasin(ici, base, fichiers, tenue, point.ou);
        e2e::Donnees ramenes = fichiers;
        ramenes["client.txt"] =
            sessionApresLArret(ici, base, fichiers.at("client.txt"), servi, point.ou);
        const Passage relance = init::passer(ici, {"--fichiers"});
        EXPECT_EQ(relance.erreur, "");
        EXPECT_EQ(relance.sortie, ramenee(base));
        EXPECT_EQ(relance.statut, 0);
        EXPECT_EQ(contenu(ici), ramenes);
        EXPECT_TRUE(commencePar(base.boutique(), "ramenée "));
    }

    // Killed once the shop is marked, a till that follows the sessions' line (serveur.conf
    // removed by hand) has its shop on the files, and can move it to the server again later,
    // which leaves nothing of the return behind.
    const Base base("suivie");
    surLeServeur(base);
    const std::string ici = poste({{"serveur.conf", base.chaine + "\n"}});
    ASSERT_NO_FATAL_FAILURE(couper(ici, base, {"--fichiers"}, marqueurRetire));
    fs::remove(ici + "/donnee/serveur.conf");
    ASSERT_EQ(sur_serveur::lancerDans(ici, SESSION_CLIENT).statut, 0);
    const Passage encore = init::passer(ici, {"--serveur", base.chaine});
    EXPECT_EQ(encore.erreur, "");
    EXPECT_EQ(encore.statut, 0);
    EXPECT_EQ(contenu(ici),
              (e2e::Donnees{{"serveur.conf", base.chaine + "\n"},
                            {"avant-serveur/articles.txt", fichiers.at("articles.txt")},
                            {"avant-serveur/client.txt", servi},
                            {"avant-serveur/mdp.txt", fichiers.at("mdp.txt")}}));
    EXPECT_EQ(base.tables().second, servi);
}

}  // namespace
