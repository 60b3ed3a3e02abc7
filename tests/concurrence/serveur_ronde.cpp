// A round's shop on a PostgreSQL server: its database, the shop put there and read back.
#include "serveur_ronde.hpp"

#include <libpq-fe.h>

#include <cstdio>
#include <sstream>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"

namespace concurrence {

namespace {

// A database name made of letters, digits and underscores only: quoted, it is one identifier.
std::string identifiant(const std::string& nom) {
    // PostgreSQL folds an unquoted name to lower case; the quotes keep it letter for letter the
    // one that the connection string gives after dbname=.
    return "\"" + nom + "\"";
}

// Runs one statement that returns no rows; its error, or empty.
std::string executerSansLignes(pg_conn* connexion, const std::string& requete) {
    // Only PGRES_COMMAND_OK counts as success, so a statement that returns rows would be reported
    // as failed here.
    const ResultatServeur r = executer(connexion, requete.c_str());
    return PQresultStatus(r.get()) == PGRES_COMMAND_OK ? std::string()
                                                       : messageDuServeur(connexion, r.get());
}

std::string echec(const char* quoi, const ReponseServeur& r) {
    return std::string(quoi) + " : " + r.message;
}

// The shop of the round into the database of `connexion`, in one transaction.
std::string remplir(pg_conn* connexion, const Depart& b) {
    InstantaneServeur t;
    std::istringstream articles(b.articles);
    std::string ligne;
    while (std::getline(articles, ligne)) {
        // The count doubles as the index of the next free slot; it moves on only once all four
        // numbers of a line have been read.
        const auto i = static_cast<std::size_t>(t.nbArticles);
        // A blank line fails too: sscanf then gives EOF, not 4.
        if (std::sscanf(ligne.c_str(), "%d %f %f %f", &t.ref[i], &t.poids[i], &t.volume[i],
                        &t.prix[i]) != 4) {
            return "article illisible : " + ligne;
        }
        ++t.nbArticles;
    }
    for (const RangeeClient& c : b.registre) {
        const auto i = static_cast<std::size_t>(t.nbClients++);
        t.numClient[i] = c.numero;
        t.cagnotte[i] = std::stof(c.cagnotte);
        t.etat[i] = c.etat;
        t.identite[i] = 0;
    }
    char chiffre[64] = {};
    int decalage = 0;
    // At most 63 characters are read, which leaves room in the 64 for the terminating zero.
    if (std::sscanf(b.mdp.c_str(), "%63s %d", chiffre, &decalage) != 2) {
        return "mot de passe illisible : " + b.mdp;
    }
    // Both texts and the register are converted before this point, so an unreadable line returns
    // with no transaction left open.
    ReponseServeur r = commencer(connexion, "SERIALIZABLE");
    std::string sqlRoles;
    if (!r.fait) {
        return echec("BEGIN", r);
    }
    // From here to the COMMIT, each failed step cancels the transaction before returning; r still
    // holds the server's message for the sentence.
    if (r = preparerSchema(connexion, 0, sqlRoles); !r.fait) {
        annuler(connexion);
        return echec("schéma", r);
    }
    if (r = ecrireCatalogue(connexion, t.ref, t.poids, t.volume, t.prix, t.nbArticles); !r.fait) {
        annuler(connexion);
        return echec("catalogue", r);
    }
    if (r = ecrireRegistre(connexion, t.numClient, t.cagnotte, t.etat, t.identite, t.nbClients);
        !r.fait) {
        annuler(connexion);
        return echec("registre", r);
    }
    if (r = ecrireMotDePasse(connexion, chiffre, decalage); !r.fait) {
        annuler(connexion);
        return echec("mot de passe", r);
    }
    if (r = valider(connexion); !r.fait) {
        return echec("COMMIT", r);
    }
    return {};
}

}  // namespace

// The database name is appended last because libpq keeps the last value of a repeated keyword:
// "host=h dbname=a" with the name "r1" connects to r1, and the role is r1_caisse. Failures end up
// in erreur_ instead of being thrown, so the destructor still runs and can clean up.
BaseDeRonde::BaseDeRonde(const std::string& serveur, const std::string& nom, const Depart& b)
    : serveur_(serveur), nom_(nom), chaine_(serveur + " dbname=" + nom), caisse_(nom + "_caisse") {
    std::string message;
    const ConnexionServeur admin = connecterServeur(serveur_, message);
    if (admin == nullptr) {
        erreur_ = message;
        return;
    }
    if (erreur_ = executerSansLignes(admin.get(), "CREATE DATABASE " + identifiant(nom_));
        !erreur_.empty()) {
        erreur_ = "CREATE DATABASE : " + erreur_;
        return;
    }
    // Set before the shop is filled, so that a failure further on still has the database dropped.
    creee_ = true;
    const ConnexionServeur boutique = connecterServeur(chaine_, message);
    erreur_ = boutique == nullptr ? message : remplir(boutique.get(), b);
    if (erreur_.empty()) {
        // A role belongs to the whole server, not to one database, so the first connection can
        // create it.
        erreur_ = executerSansLignes(
            admin.get(), "CREATE ROLE " + identifiant(caisse_) + " LOGIN IN ROLE " + ROLE_CAISSE);
    }
}

BaseDeRonde::~BaseDeRonde() {
    // Also false when CREATE DATABASE failed, for instance because the name was taken: that other
    // database is then left alone.
    if (!creee_) {
        return;
    }
    std::string message;
    const ConnexionServeur admin = connecterServeur(serveur_, message);
    if (admin != nullptr) {
        // FORCE ends connections still open on the database, which would otherwise block the drop.
        // The database goes before the role, since PostgreSQL refuses to drop a role that objects
        // or privileges still depend on.
        executerSansLignes(admin.get(), "DROP DATABASE " + identifiant(nom_) + " WITH (FORCE)");
        executerSansLignes(admin.get(), "DROP ROLE IF EXISTS " + identifiant(caisse_));
    }
}

Contenu BaseDeRonde::lire(std::vector<std::string>& echecs) const {
    std::string message;
    const ConnexionServeur connexion = connecterServeur(chaine_, message);
    if (connexion == nullptr) {
        echecs.push_back("lecture de la boutique du serveur : " + message);
        return {};
    }
    InstantaneServeur t;
    std::string chiffre;
    int decalage = 0;
    bool present = false;
    // One snapshot serves both reads, so the tables and the password belong to the same moment.
    ReponseServeur r = commencer(connexion.get(), "REPEATABLE READ READ ONLY");
    if (r.fait) {
        r = lireTables(connexion.get(), t);
    }
    if (r.fait) {
        r = lireMotDePasse(connexion.get(), chiffre, decalage, present);
    }
    // Nothing was written, so cancelling ends the transaction equally well after a success or a
    // failure.
    annuler(connexion.get());
    if (!r.fait) {
        echecs.push_back("lecture de la boutique du serveur : " + r.message);
        return {};
    }
    Contenu c;
    for (std::size_t i = 0; i < static_cast<std::size_t>(t.nbArticles); ++i) {
        c.articles += ligneArticle(t.ref[i], t.poids[i], t.volume[i], t.prix[i]);
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(t.nbClients); ++i) {
        c.clients += ligneClient(t.numClient[i], t.cagnotte[i], t.etat[i]);
    }
    // Same form as remplir parses: "abc" and 3 give "abc 3".
    c.mdp = present ? chiffre + " " + std::to_string(decalage) : std::string();
    return c;
}

}  // namespace concurrence
