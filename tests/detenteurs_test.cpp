// The sentence that names who holds the shop's lock: each holder by its application_name, its
// login and its process, what the server cannot show said as such, and the count beyond three.
#include "app/core_logic/magasin/serveur/detenteurs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Detenteur connexion(const std::string& application, const std::string& role,
                    const std::string& processus, bool enAttente = false) {
    return {processus, true, application, true, role, enAttente};
}

Detenteurs detenteurs(const std::vector<Detenteur>& liste, int nombre = -1) {
    Detenteurs d;
    d.nombre = nombre >= 0 ? nombre : static_cast<int>(liste.size());
    for (std::size_t i = 0; i < liste.size() && i < d.premiers.size(); ++i) {
        d.premiers[i] = liste[i];
    }
    return d;
}

TEST(Detenteurs, UnePhraseQuiLesNomme) {
    const Detenteur init = connexion("boutique-init vm", "patron", "4242");
    const Detenteur caisse = connexion("boutique caisse vm", "caisse1", "17");
    const Detenteur psql = connexion("psql", "caisse2", "99", true);
    Detenteur sansRole = connexion("outil", "", "5");
    sansRole.roleConnu = false;
    Detenteur invisible = connexion("", "", "6");
    invisible.vu = false;
    invisible.roleConnu = false;
    const Detenteur preparee{"", false, "", false, "", false};
    const std::string R = "La boutique est retenue par ";
    struct Cas {
        const char* nom;
        Detenteurs d;
        std::string attendu;
    };
    const Cas cas[] = {
        {"personne", detenteurs({}), ""},
        {"boutique-init", detenteurs({init}),
         R + "« boutique-init vm » (rôle patron, processus 4242)."},
        {"une connexion qui attend le verrou", detenteurs({psql}),
         R + "« psql » (rôle caisse2, processus 99, en attente)."},
        {"sans nom d'application", detenteurs({connexion("", "caisse1", "12")}),
         R + "une connexion sans nom (rôle caisse1, processus 12)."},
        {"un rôle que le serveur ne nomme plus", detenteurs({sansRole}),
         R + "« outil » (rôle inconnu, processus 5)."},
        {"un processus sans ligne dans pg_stat_activity", detenteurs({invisible}),
         R + "une connexion que le serveur ne montre pas (processus 6)."},
        {"une transaction préparée", detenteurs({preparee}), R + "une transaction préparée."},
        {"deux", detenteurs({caisse, psql}),
         R + "« boutique caisse vm » (rôle caisse1, processus 17) et « psql » (rôle caisse2, "
             "processus 99, en attente)."},
        {"trois", detenteurs({init, caisse, psql}),
         R + "« boutique-init vm » (rôle patron, processus 4242), « boutique caisse vm » (rôle "
             "caisse1, processus 17) et « psql » (rôle caisse2, processus 99, en attente)."},
        {"quatre : une de plus, comptée", detenteurs({init, caisse, psql}, 4),
         R + "« boutique-init vm » (rôle patron, processus 4242), « boutique caisse vm » (rôle "
             "caisse1, processus 17), « psql » (rôle caisse2, processus 99, en attente) et 1 "
             "autre connexion."},
        {"vingt", detenteurs({init, caisse, psql}, 20),
         R + "« boutique-init vm » (rôle patron, processus 4242), « boutique caisse vm » (rôle "
             "caisse1, processus 17), « psql » (rôle caisse2, processus 99, en attente) et 17 "
             "autres connexions."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(texteDesDetenteurs(c.d), c.attendu);
    }
}

}  // namespace
