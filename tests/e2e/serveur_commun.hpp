// End-to-end helpers for a shop that donnee/serveur.conf puts on a server: its refusals through
// the three ways in (boutique's two interfaces and boutique-init), each one line and status 1.
#pragma once

#include <string>

#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/init_commun.hpp"
#include "support/boutique.hpp"

namespace serveur {

/// A shop on the files beside `conf` (donnee/serveur.conf): a refusal leaves every file as it
/// was.
inline e2e::Donnees avecConf(const std::string& conf) {
    const essai::Boutique boutique{essai::ligneArticle(101, 1.5, 2, 3.99),
                                   essai::ligneClient(1, 12.5, 0)};
    e2e::Donnees donnees = boutique.fichiers();
    donnees["serveur.conf"] = conf;
    return donnees;
}

/// Runs boutique (the manager's interface, then the client's) on `avant`, and boutique-init on
/// its serveur.conf alone (where it would otherwise create the data files): each stops once the
/// interface is chosen (boutique) or at once (boutique-init), with `ligne` (for boutique-init
/// its own line, or `ligne` after its prefix when `ligneInit` is empty) on standard error,
/// status 1, and donnee/ as it was. Without `avecInit`, boutique-init is not run (it would
/// prepare a shop where the sessions find none).
inline void verifierRefus(const char* nom, const e2e::Donnees& avant, const std::string& ligne,
                          const std::string& ligneInit = "", bool avecInit = true) {
    SCOPED_TRACE(nom);
    // Answers the rest of a session would take: none is read.
    const std::string suite = "patron\n12\n";
    {
        SCOPED_TRACE("interface responsable");
        e2e::Ecran attendu;
        attendu.out(e2e::CHOIX_INTERFACE + e2e::CHOISI_RESPONSABLE).err(ligne + "\n");
        e2e::verifier(e2e::lancer("1\n" + suite, avant), attendu, avant, 1);
    }
    {
        SCOPED_TRACE("interface client");
        e2e::Ecran attendu;
        attendu.out(e2e::CHOIX_INTERFACE + e2e::CHOISI_CLIENT).err(ligne + "\n");
        e2e::verifier(e2e::lancer("2\n1\n" + suite, avant), attendu, avant, 1);
    }
    if (avecInit) {
        SCOPED_TRACE("boutique-init");
        e2e::Options options;
        options.programme = init::programme();
        e2e::Ecran attendu;
        attendu.err((ligneInit.empty() ? "boutique-init : " + ligne : ligneInit) + "\n");
        const e2e::Donnees conf = {{"serveur.conf", avant.at("serveur.conf")}};
        e2e::verifier(e2e::lancer("patron\npatron\n3\n", conf, options), attendu, conf, 1);
    }
}

}  // namespace serveur
