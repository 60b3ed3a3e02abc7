// The shop's schema made in a test's own database, and the check of a role's rights on it,
// shared by the tests of the schema's statements.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "serveur/base_essai.hpp"

namespace schema_essai {

/// Rows of the register as a test gives them, each with the identity of the row it follows
/// (0: a new row).
struct Registre {
    ColonneInt numero{}, etat{}, identite{};
    ColonneFloat cagnotte{};
    int nb = 0;
    void ajouter(int n, float c, int e, int id = 0) {
        const auto i = static_cast<std::size_t>(nb++);
        numero[i] = n;
        cagnotte[i] = c;
        etat[i] = e;
        identite[i] = id;
    }
};

/// preparerSchema in a transaction of its own, committed when done.
inline ReponseServeur preparer(PGconn* connexion, int depuis, std::string& sqlRoles) {
    ReponseServeur r = commencer(connexion, "SERIALIZABLE");
    if (r.fait) {
        r = preparerSchema(connexion, depuis, sqlRoles);
    }
    if (!r.fait) {
        annuler(connexion);
        return r;
    }
    return valider(connexion);
}

/// A connection as essai to a new database of this test that holds a new shop.
inline ConnexionServeur nouvelleBoutique(const std::string& dossier) {
    ConnexionServeur connexion =
        base_essai::connecter(base_essai::creerBase(dossier, base_essai::nomUnique("b")));
    if (connexion == nullptr) {
        return connexion;
    }
    std::string sqlRoles;
    const ReponseServeur r = preparer(connexion.get(), 0, sqlRoles);
    EXPECT_TRUE(r.fait) << r.message;
    EXPECT_EQ(sqlRoles, "");
    return connexion;
}

/// A statement and whether the role may run it (refused: 42501).
struct Essai {
    const char* requete;
    bool permise;
};

/// Runs each of `essais` on `connexion` and expects it done, or refused with 42501.
inline void verifierDroits(PGconn* connexion, const std::vector<Essai>& essais) {
    for (const Essai& e : essais) {
        const ResultatServeur r = executer(connexion, e.requete);
        const ExecStatusType statut = PQresultStatus(r.get());
        if (e.permise) {
            EXPECT_TRUE(statut == PGRES_COMMAND_OK || statut == PGRES_TUPLES_OK)
                << e.requete << " : " << messageDuServeur(connexion, r.get());
        } else {
            const char* code = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
            EXPECT_STREQ(code != nullptr ? code : "", "42501") << e.requete;
        }
    }
}

}  // namespace schema_essai
