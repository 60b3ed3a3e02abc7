// Test support: the shop of an end-to-end run kept on the test server rather than in donnee/'s
// files.
#include "support/e2e_serveur.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/boutique.hpp"

namespace e2e_serveur {

namespace {

// The names of the three data files in donnee/, as the tests lay them out.
const char* const ARTICLES = "articles.txt";
const char* const CLIENTS = "client.txt";
const char* const MDP = "mdp.txt";
const char* const CONF = "serveur.conf";

// A donnee/ moved to the server: its database, the data files as the test laid them out
// (nullopt: missing), and the transaction of the move, which every row it wrote carries as its
// xmin until a session writes it again.
struct Placee {
    std::string base;
    std::map<std::string, std::optional<std::string>> avant;
    std::string transaction;
    int articles = 0;  // rows of each table that the move wrote
    int clients = 0;
    bool avecMotDePasse = false;  // and the password it stored
    std::string chiffre;
    int decalage = 0;
};

// The databases of this test program that are still there, dropped when it ends: those of the
// donnee/ placed, and those given back (by liberer, or their donnee/ removed), which the next
// moves take again rather than create a database each (the shop's schema dropped first).
struct Placees {
    std::unordered_map<std::string, Placee> parDossier;
    std::vector<std::string> libres;
    ~Placees();
};

Placees& placees() {
    static Placees p;
    return p;
}

bool actif_ = false;

// The directory of the test server's socket, read once.
const std::string& socket() {
    static const std::string dossier = serveur_essai::dossier();
    return dossier;
}

// The connection string of the superuser essai to `base`: the runs' serveur.conf too, so that
// both interfaces are open to them.
std::string chaine(const std::string& base) {
    return "host=" + socket() + " dbname=" + base + " user=essai";
}

std::string cle(const std::string& dossier) {
    return std::filesystem::path(dossier).lexically_normal().string();
}

// Runs a statement that must succeed; a test failure with the server's words otherwise.
bool reussir(pg_conn* connexion, const char* requete, std::initializer_list<const char*> valeurs,
             std::string* premiereValeur = nullptr) {
    const ResultatServeur r = executer(connexion, requete, valeurs);
    const int statut = r == nullptr ? -1 : PQresultStatus(r.get());
    if (statut != PGRES_COMMAND_OK && statut != PGRES_TUPLES_OK) {
        ADD_FAILURE() << requete << " : " << messageDuServeur(connexion, r.get());
        return false;
    }
    if (premiereValeur != nullptr) {
        *premiereValeur = PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
    }
    return true;
}

bool fait(const ReponseServeur& reponse, const char* quoi) {
    if (!reponse.fait) {
        ADD_FAILURE() << quoi << " sur le serveur d'essai : " << reponse.message;
    }
    return reponse.fait;
}

ConnexionServeur connecter(const std::string& base) {
    std::string message;
    ConnexionServeur connexion = connecterServeur(chaine(base), message);
    if (connexion == nullptr) {
        ADD_FAILURE() << message;
    }
    return connexion;
}

void supprimerBase(const std::string& base) {
    const ConnexionServeur admin = connecter("postgres");
    if (admin != nullptr) {
        const std::string requete = "DROP DATABASE IF EXISTS " + base + " WITH (FORCE)";
        reussir(admin.get(), requete.c_str(), {});
    }
}

Placees::~Placees() {
    for (const auto& [dossier, placee] : parDossier) {
        supprimerBase(placee.base);
    }
    for (const std::string& base : libres) {
        supprimerBase(base);
    }
}

// A database for a move: one given back, emptied of any shop, or a new one. Empty when none
// could be had (a test failure says why).
std::string nouvelleBase() {
    std::vector<std::string>& libres = placees().libres;
    // The database of a donnee/ that its test has removed is free too.
    for (auto p = placees().parDossier.begin(); p != placees().parDossier.end();) {
        if (std::filesystem::exists(p->first)) {
            ++p;
        } else {
            libres.push_back(p->second.base);
            p = placees().parDossier.erase(p);
        }
    }
    while (!libres.empty()) {
        const std::string base = libres.back();
        libres.pop_back();
        const ConnexionServeur c = connecter(base);
        // A session of the last run whose server process has not yet seen it go would still
        // hold its locks: it is ended first.
        if (c != nullptr &&
            reussir(c.get(),
                    "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = "
                    "current_database() AND pid <> pg_backend_pid()",
                    {}) &&
            reussir(c.get(), "DROP SCHEMA IF EXISTS boutique CASCADE", {})) {
            return base;
        }
        supprimerBase(base);
    }
    static int compteur = 0;
    const std::string base = "e2e_" + std::to_string(::getpid()) + "_" + std::to_string(++compteur);
    const ConnexionServeur admin = connecter("postgres");
    const std::string creer = "CREATE DATABASE " + base;
    return admin != nullptr && reussir(admin.get(), creer.c_str(), {}) ? base : "";
}

// Runs the loaders in `travail`, where they find donnee/ as a run would.
class DansLeDossier {
  public:
    explicit DansLeDossier(const std::string& travail) : avant_(::open(".", O_RDONLY)) {
        if (::chdir(travail.c_str()) != 0) {
            ADD_FAILURE() << "chdir " << travail;
        }
    }
    ~DansLeDossier() {
        if (avant_ >= 0) {
            [[maybe_unused]] const int rc = ::fchdir(avant_);
            ::close(avant_);
        }
    }
    DansLeDossier(const DansLeDossier&) = delete;
    DansLeDossier& operator=(const DansLeDossier&) = delete;

  private:
    int avant_;
};

// Whether a load gave the whole file (or found none): only then does the table stand for it.
bool entier(const Chargement& c, const char* nom) {
    if (erreurDeChargement(c) != 0 || c.deborde || c.reste) {
        ADD_FAILURE() << "donnee/" << nom
                      << " ne se charge pas en entier : cette boutique ne peut pas être placée "
                         "sur le serveur (le test porte sur les fichiers eux-mêmes).";
        return false;
    }
    return true;
}

// The password file as the login reads it: the enciphered word and its shift. `present` is
// false when there is no file.
bool lireMotDePasseDuFichier(std::string& chiffre, int& decalage, bool& present) {
    const int fd = ouvrirDonnee(FICHIER_MDP);
    present = fd >= 0;
    if (!present) {
        return true;
    }
    Flux flux;
    ouvrirFlux(flux, fd);
    char mot[MDP_TAMPON];
    std::size_t longueur = 0;
    const bool lisible = convertirMot(flux, mot, sizeof mot, longueur) == Conversion::Reussie &&
                         longueur <= MDP_LONGUEUR_MAX &&
                         convertirEntier(flux, decalage) == Conversion::Reussie;
    fermerDonnee(fd);
    if (!lisible) {
        ADD_FAILURE() << "donnee/mdp.txt ne se lit pas : cette boutique ne peut pas être placée "
                         "sur le serveur (le test porte sur le fichier lui-même).";
        return false;
    }
    if (std::memchr(mot, '\0', longueur) != nullptr) {
        ADD_FAILURE() << "donnee/mdp.txt tient un octet nul, qu'un texte du serveur ne peut pas "
                         "tenir (le test porte sur le fichier lui-même).";
        return false;
    }
    chiffre.assign(mot, longueur);
    return true;
}

// Whether a session wrote `table` since the move: a row that another transaction wrote, or a
// row fewer than the move wrote.
bool ecrite(pg_conn* connexion, const char* table, int lignesPlacees,
            const std::string& transaction) {
    const std::string requete = std::string(
                                    "SELECT count(*) <> $1::int OR coalesce(bool_or(xmin::text <> "
                                    "$2), false) FROM boutique.") +
                                table;
    const std::string lignes = std::to_string(lignesPlacees);
    std::string reponse;
    reussir(connexion, requete.c_str(), {lignes.c_str(), transaction.c_str()}, &reponse);
    return reponse == "t";
}

// The password as the move left it, to tell whether a session changed it since.
struct MotDePasse {
    bool present = false;
    std::string chiffre;
    int decalage = 0;
    bool operator==(const MotDePasse&) const = default;
};

}  // namespace

void activer() {
    actif_ = true;
}

bool actif() {
    return actif_;
}

void placer(const std::string& travail) {
    if (socket().empty()) {
        return;
    }
    const std::string dossier = cle(travail + "/donnee");
    liberer(travail);  // laid out again: the shop moves afresh
    InstantaneServeur tables;
    MotDePasse mdp;
    {
        const DansLeDossier ici(travail);
        const Chargement articles =
            lireArticles(tables.ref, tables.poids, tables.volume, tables.prix, TAILLE_MAX);
        const Chargement clients =
            lire_clients(tables.numClient, tables.cagnotte, tables.etat, TAILLE_MAX);
        if (!entier(articles, ARTICLES) || !entier(clients, CLIENTS) ||
            !lireMotDePasseDuFichier(mdp.chiffre, mdp.decalage, mdp.present)) {
            return;
        }
        tables.nbArticles = articles.lignes;
        tables.nbClients = clients.lignes;
    }
    Placee placee;
    for (const char* nom : {ARTICLES, CLIENTS, MDP}) {
        std::ifstream fichier(dossier + "/" + nom, std::ios::binary);
        if (fichier) {
            placee.avant[nom] = std::string(std::istreambuf_iterator<char>(fichier), {});
        } else {
            placee.avant[nom] = std::nullopt;
        }
    }
    placee.articles = tables.nbArticles;
    placee.clients = tables.nbClients;
    placee.chiffre = mdp.chiffre;
    placee.decalage = mdp.decalage;
    placee.avecMotDePasse = mdp.present;
    placee.base = nouvelleBase();
    if (placee.base.empty()) {
        return;
    }
    Placee& enregistree = placees().parDossier[dossier] = placee;
    const ConnexionServeur c = connecter(placee.base);
    if (c == nullptr) {
        return;
    }
    const ColonneInt nouvelles{};  // identity 0: every row gets a new one
    std::string sqlRoles;
    const bool ecrit = fait(commencer(c.get(), "SERIALIZABLE"), "BEGIN") &&
                       fait(preparerSchema(c.get(), 0, sqlRoles), "preparerSchema") &&
                       fait(ecrireCatalogue(c.get(), tables.ref, tables.poids, tables.volume,
                                            tables.prix, tables.nbArticles),
                            "ecrireCatalogue") &&
                       fait(ecrireRegistre(c.get(), tables.numClient, tables.cagnotte, tables.etat,
                                           nouvelles, tables.nbClients),
                            "ecrireRegistre") &&
                       (!mdp.present || fait(ecrireMotDePasse(c.get(), mdp.chiffre, mdp.decalage),
                                             "ecrireMotDePasse")) &&
                       reussir(c.get(), "SELECT (txid_current() % 4294967296)::text", {},
                               &enregistree.transaction) &&
                       fait(valider(c.get()), "COMMIT");
    if (!ecrit) {
        annuler(c.get());
        return;
    }
    for (const char* nom : {ARTICLES, CLIENTS, MDP}) {
        std::filesystem::remove(dossier + "/" + nom);
    }
    e2e::ecrireFichier(dossier + "/" + CONF, chaine(placee.base) + "\n");
}

namespace {

// The three data files as the server's state makes them for the donnee/ of `placee` (see
// remplacerParLeServeur): a missing one is not in `fichiers`.
void lireLeServeur(const Placee& placee, Fichiers& fichiers) {
    const ConnexionServeur c = connecter(placee.base);
    if (c == nullptr) {
        return;
    }
    InstantaneServeur tables;
    MotDePasse mdp;
    if (!fait(commencer(c.get(), "REPEATABLE READ READ ONLY"), "BEGIN") ||
        !fait(lireTables(c.get(), tables), "lireTables") ||
        !fait(lireMotDePasse(c.get(), mdp.chiffre, mdp.decalage, mdp.present), "lireMotDePasse")) {
        annuler(c.get());
        return;
    }
    const bool articlesEcrits = ecrite(c.get(), "articles", placee.articles, placee.transaction);
    const bool clientsEcrits = ecrite(c.get(), "clients", placee.clients, placee.transaction);
    annuler(c.get());

    // Each table: the file the test laid out while no session wrote it, else the program's form.
    const auto mettre = [&](const char* nom, bool ecrit, const std::string& forme) {
        const std::optional<std::string>& avant = placee.avant.at(nom);
        if (!ecrit) {
            if (avant.has_value()) {
                fichiers[nom] = *avant;
            }
            return;
        }
        fichiers[nom] = forme;
    };
    std::string articles;
    for (std::size_t i = 0; i < lignesDe(tables.nbArticles); ++i) {
        articles +=
            essai::ligneArticle(tables.ref[i], tables.poids[i], tables.volume[i], tables.prix[i]);
    }
    mettre(ARTICLES, articlesEcrits, articles);
    std::string clients;
    for (std::size_t i = 0; i < lignesDe(tables.nbClients); ++i) {
        clients += essai::ligneClient(tables.numClient[i], tables.cagnotte[i], tables.etat[i]);
    }
    mettre(CLIENTS, clientsEcrits, clients);
    const MotDePasse place{placee.avecMotDePasse, placee.chiffre, placee.decalage};
    if (mdp.present) {
        mettre(MDP, !(mdp == place), mdp.chiffre + " " + std::to_string(mdp.decalage));
    }
}

}  // namespace

void remplacerParLeServeur(const std::string& dossierDonnee, Fichiers& fichiers) {
    const auto trouvee = placees().parDossier.find(cle(dossierDonnee));
    if (trouvee == placees().parDossier.end()) {
        return;
    }
    for (const char* nom : {ARTICLES, CLIENTS, MDP}) {
        if (fichiers.count(nom) != 0) {
            ADD_FAILURE() << "donnee/" << nom
                          << " est apparu dans donnee/ alors que la boutique est sur le serveur";
        }
    }
    // lireDossier leaves the lock file out of its listing: looked for here.
    const std::string verrou = std::filesystem::path(FICHIER_VERROU).filename().string();
    if (std::filesystem::exists(dossierDonnee + "/" + verrou)) {
        ADD_FAILURE() << "un fichier de verrou est apparu dans donnee/ alors que la boutique "
                         "est sur le serveur";
    }
    fichiers.erase(CONF);
    lireLeServeur(trouvee->second, fichiers);
}

bool fichierDuServeur(const std::string& chemin, std::optional<std::string>& contenu) {
    const std::filesystem::path p(chemin);
    const auto trouvee = placees().parDossier.find(cle(p.parent_path().string()));
    const std::string nom = p.filename().string();
    if (trouvee == placees().parDossier.end() ||
        (nom != ARTICLES && nom != CLIENTS && nom != MDP)) {
        return false;
    }
    Fichiers fichiers;
    lireLeServeur(trouvee->second, fichiers);
    const auto fichier = fichiers.find(nom);
    contenu = fichier == fichiers.end() ? std::nullopt : std::optional(fichier->second);
    return true;
}

void liberer(const std::string& travail) {
    const auto trouvee = placees().parDossier.find(cle(travail + "/donnee"));
    if (trouvee != placees().parDossier.end()) {
        placees().libres.push_back(trouvee->second.base);
        placees().parDossier.erase(trouvee);
    }
}

}  // namespace e2e_serveur
