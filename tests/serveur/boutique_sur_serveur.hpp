// A shop on the test server for the sessions' tests: a database of each test's own holding the
// same catalogue, register and password as a shop on the files, the runs of boutique on it, and
// its rows read back as the files would hold them.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "e2e/execution.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/boutique.hpp"

namespace sur_serveur {

/// An article and a client row as the tests give them; the files' lines come from them.
struct Article {
    int ref;
    double poids, volume, prix;
};
struct Client {
    int numero;
    double cagnotte;
    int etat;
};

/// A shop given row by row: its files (essai::Boutique) and its rows on a server are the same.
struct Magasin {
    std::vector<Article> articles;
    std::vector<Client> clients;

    essai::Boutique fichiers() const {
        essai::Boutique b;
        for (const Article& a : articles) {
            b.articles += essai::ligneArticle(a.ref, a.poids, a.volume, a.prix);
        }
        for (const Client& c : clients) {
            b.clients += essai::ligneClient(c.numero, c.cagnotte, c.etat);
        }
        return b;
    }
};

/// A float as the loaders read it from its two-decimal text in a file.
inline float commeLeFichier(double valeur) {
    char texte[64];
    std::snprintf(texte, sizeof texte, "%.2f", valeur);
    return std::strtof(texte, nullptr);
}

/// Prepares the shop's schema in the database of `connexion` and writes `magasin`'s rows and
/// the password "patron" (shift 3) as the files' test shops hold it.
inline void installer(pg_conn* connexion, const Magasin& magasin) {
    InstantaneServeur t;
    for (const Article& a : magasin.articles) {
        const auto i = static_cast<std::size_t>(t.nbArticles++);
        t.ref[i] = a.ref;
        t.poids[i] = commeLeFichier(a.poids);
        t.volume[i] = commeLeFichier(a.volume);
        t.prix[i] = commeLeFichier(a.prix);
    }
    for (const Client& c : magasin.clients) {
        const auto i = static_cast<std::size_t>(t.nbClients++);
        t.numClient[i] = c.numero;
        t.cagnotte[i] = commeLeFichier(c.cagnotte);
        t.etat[i] = c.etat;
    }
    std::string sqlRoles;
    const auto verifier = [](const ReponseServeur& r, const char* quoi) {
        EXPECT_TRUE(r.fait) << quoi << " : " << r.message;
    };
    verifier(commencer(connexion, "SERIALIZABLE"), "BEGIN");
    verifier(preparerSchema(connexion, 0, sqlRoles), "preparerSchema");
    verifier(ecrireCatalogue(connexion, t.ref, t.poids, t.volume, t.prix, t.nbArticles),
             "ecrireCatalogue");
    verifier(ecrireRegistre(connexion, t.numClient, t.cagnotte, t.etat, t.identite, t.nbClients),
             "ecrireRegistre");
    verifier(ecrireMotDePasse(connexion, "sdwurq", 3), "ecrireMotDePasse");
    verifier(valider(connexion), "COMMIT");
    EXPECT_EQ(sqlRoles, "");
}

/// The server's catalogue and register as the files' writer would write them.
inline std::pair<std::string, std::string> fichiersDuServeur(pg_conn* connexion) {
    InstantaneServeur t;
    const ReponseServeur r = lireTables(connexion, t);
    EXPECT_TRUE(r.fait) << r.message;
    std::pair<std::string, std::string> fichiers;
    for (std::size_t i = 0; i < static_cast<std::size_t>(t.nbArticles); ++i) {
        fichiers.first +=
            essai::ligneArticle(t.ref[i], static_cast<double>(t.poids[i]),
                                static_cast<double>(t.volume[i]), static_cast<double>(t.prix[i]));
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(t.nbClients); ++i) {
        fichiers.second +=
            essai::ligneClient(t.numClient[i], static_cast<double>(t.cagnotte[i]), t.etat[i]);
    }
    return fichiers;
}

/// A shop on a database of its own of the test server: its connection string for the runs
/// (`chaine`, the role essai unless another is given) and a connection for the test's queries.
struct BoutiqueSurServeur {
    std::string dossier;
    std::string base;
    std::string chaine;
    ConnexionServeur connexion;

    /// `nom` tells apart the shops of one test (base_essai::nomUnique).
    BoutiqueSurServeur(const std::string& socket, const std::string& nom, const Magasin& magasin)
        : dossier(socket),
          base(base_essai::nomUnique(nom)),
          chaine(base_essai::creerBase(socket, base)) {
        if (chaine.empty()) {
            return;
        }
        connexion = base_essai::connecter(chaine);
        if (connexion != nullptr) {
            installer(connexion.get(), magasin);
        }
    }

    bool prete() const { return connexion != nullptr; }

    /// A working directory whose donnee/ holds only a serveur.conf naming this shop (with
    /// `chaineDuPoste`, or the role essai's string).
    std::string poste(const std::string& chaineDuPoste = "") const {
        const std::string travail = e2e::dossierTemporaire();
        e2e::preparerDonnees(
            travail, {{"serveur.conf", (chaineDuPoste.empty() ? chaine : chaineDuPoste) + "\n"}});
        return travail;
    }
};

/// What one run of boutique in `travail` gave with `entree` typed: standard output, standard
/// error and the status.
using Run = e2e::Execution;
using e2e::lancerDans;

}  // namespace sur_serveur
