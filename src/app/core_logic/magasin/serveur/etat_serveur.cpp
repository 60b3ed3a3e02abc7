// What boutique-init --etat reports of the shop on its server: read on a connection of its own
// in the order a session opens (who keeps it out, then what the database holds), with
// statements that may write nothing and none of the shop's advisory locks taken.
#include "app/core_logic/magasin/serveur/etat_serveur.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/serveur/configuration_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/detenteurs.hpp"
#include "app/core_logic/magasin/serveur/en_attente.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"
#include "app/core_logic/magasin/serveur/reponse_serveur.hpp"
#include "app/core_logic/magasin/serveur/schema_serveur.hpp"

namespace {

// The pause between two looks at who holds the shop exclusively.
constexpr std::chrono::milliseconds PAUSE_RETENUE{20};

// The root certificate that libpq checks a server's against: the connection's sslrootcert, else
// ~/.postgresql/root.crt in the home directory of this account, as libpq finds it.
std::string certificatRacine(pg_conn* c) {
    std::string racine = optionDeConnexion(c, "sslrootcert");
    if (!racine.empty()) {
        return racine;
    }
    const std::optional<Compte> compte = compteDe(::geteuid());
    return compte ? compte->dossier + "/.postgresql/root.crt" : std::string();
}

// Whether libpq checked the certificate of the server `c` reached: always with verify-full
// (with the host's name) and verify-ca, and, with any other sslmode, whenever the root
// certificate is there (libpq then checks it as verify-ca does; "system", the system's own
// authorities, makes it verify-full).
VerificationDuCertificat verificationDe(pg_conn* c, const std::string& sslmode, bool tls) {
    if (!tls) {
        return VerificationDuCertificat::SansTls;
    }
    if (sslmode == "verify-full") {
        return VerificationDuCertificat::AvecLeNom;
    }
    if (sslmode == "verify-ca") {
        return VerificationDuCertificat::Autorite;
    }
    const std::string racine = certificatRacine(c);
    if (racine == "system") {
        return VerificationDuCertificat::AvecLeNom;
    }
    struct stat etat {};
    return !racine.empty() && ::stat(racine.c_str(), &etat) == 0
               ? VerificationDuCertificat::Autorite
               : VerificationDuCertificat::Aucune;
}

// Whether the shop's tables are there to ask rights of: a shop this program knows the tables of.
bool tablesConnues(EtatBoutique etat) {
    return etat == EtatBoutique::Courante || etat == EtatBoutique::Ancienne ||
           etat == EtatBoutique::Demenagee;
}

// What a login may do with the shop, as its rights on the tables say; a login refused even the
// question (no right on the schema) may do neither.
ReponseServeur lireSorte(pg_conn* c, SorteDeRole& sorte) {
    bool bureau = false;
    bool caisse = false;
    ReponseServeur r = lireDroitResponsable(c, bureau);
    if (r.fait && !bureau) {
        r = lireDroitCaisse(c, caisse);
    }
    if (!r.fait && r.droitRefuse()) {
        r = ReponseServeur{};
    }
    sorte = bureau ? SorteDeRole::Bureau : caisse ? SorteDeRole::Caisse : SorteDeRole::Aucune;
    return r;
}

// Who holds or awaits the shop's lock exclusively, looked at again until nobody does or a
// session's wait has passed: the connections that would keep a session out.
ReponseServeur lireRetenue(pg_conn* c, std::string& retenue) {
    const auto limite = std::chrono::steady_clock::now() + ATTENTE_VERROU_MAX;
    for (;;) {
        Detenteurs detenteurs;
        const ReponseServeur r = lireDetenteurs(c, CLE_BOUTIQUE, OBJET_BOUTIQUE, false, detenteurs);
        if (!r.fait || detenteurs.nombre == 0 || std::chrono::steady_clock::now() >= limite) {
            retenue = listeDesDetenteurs(detenteurs);
            return r;
        }
        std::this_thread::sleep_for(PAUSE_RETENUE);
    }
}

// The manager's session and the clients served, as pg_locks shows their holders.
ReponseServeur lireSessions(pg_conn* c, RapportDuServeur& s) {
    Detenteurs bureau;
    ReponseServeur r = lireDetenteurs(c, CLE_BOUTIQUE, OBJET_RESPONSABLE, true, bureau);
    if (!r.fait) {
        return r;
    }
    // Those that hold it come before those that await it.
    if (bureau.nombre > 0 && !bureau.premiers[0].enAttente) {
        s.bureau = texteDuDetenteur(bureau.premiers[0]);
    }
    std::vector<std::pair<int, Detenteur>> clients;
    r = lireClientsServis(c, clients);
    for (const auto& [numero, qui] : clients) {
        s.clients.push_back({numero, texteDuDetenteur(qui)});
    }
    return r;
}

}  // namespace

namespace magasin_serveur {

RapportDEtat rapporter() {
    RapportDEtat rapport;
    rapport.sorte = SorteDeMagasin::Serveur;
    RapportDuServeur& s = rapport.serveur;
    const auto dire = [&](std::string ligne) {
        rapport.empechement = Empechement::ServeurDit;
        rapport.detail = std::move(ligne);
        return rapport;
    };
    std::string message;
    if (!libpqPrete(message)) {
        return dire(message);
    }
    const ConfigurationServeur configuration = lireConfigurationServeur(FICHIER_SERVEUR);
    if (configuration.refus != RefusServeur::Aucun) {
        return dire(texteDuRefus(configuration, FICHIER_SERVEUR));
    }
    const ConnexionServeur lien = ouvrirConnexion(configuration.chaine, s.serveur, message);
    if (lien == nullptr) {
        return dire(message);
    }
    pg_conn* c = lien.get();
    s.connecte = true;
    const char* role = pq().user(c);
    s.role = role != nullptr ? role : "";
    s.tls = pq().sslInUse(c) == 1;
    const char* protocole = s.tls ? pq().sslAttribute(c, "protocol") : nullptr;
    s.protocole = protocole != nullptr ? protocole : "";
    s.sslmode = optionDeConnexion(c, "sslmode");
    s.verification = verificationDe(c, s.sslmode, s.tls);
    const auto refusee = [&](const ReponseServeur& r) {
        return dire(lectureImpossible(s.serveur, r.message));
    };
    // Nothing this connection runs may write; a read that meets a table locked elsewhere waits
    // no longer than a session's.
    const std::string attente = std::to_string(ATTENTE_VERROU_MAX.count()) + "ms";
    ReponseServeur r =
        lancerRequete(c,
                      "SELECT set_config('default_transaction_read_only', 'on', false),"
                      " set_config('lock_timeout', $1, false)",
                      {attente.c_str()});
    if (!r.fait) {
        return refusee(r);
    }
    // As a session opens: its shared lock first, then what the database holds.
    if (r = lireRetenue(c, s.retenue); !r.fait) {
        return refusee(r);
    }
    // A login without any right on the shop's schema cannot read its version: a shop is there
    // all the same (lireEtatBoutique found its table), which this login may not use.
    if (r = lireEtatBoutique(c, s.etat, s.version); !r.fait && !r.droitRefuse()) {
        return refusee(r);
    }
    s.schemaLu = true;
    s.schemaInterdit = !r.fait;
    if (s.schemaInterdit) {
        s.sorteLue = true;
        s.sorte = SorteDeRole::Aucune;
    } else if (tablesConnues(s.etat)) {
        if (r = lireSorte(c, s.sorte); !r.fait) {
            return refusee(r);
        }
        s.sorteLue = true;
    }
    if (r = lireSessions(c, s); !r.fait) {
        return refusee(r);
    }
    s.sessionsLues = true;
    // The saves kept on this folder, read as files only: none is sent, nothing is written.
    const auto maintenant = static_cast<long long>(std::time(nullptr));
    std::vector<SauvegardeGardee> gardees = sauvegardesGardees();
    std::stable_sort(
        gardees.begin(), gardees.end(),
        [](const SauvegardeGardee& a, const SauvegardeGardee& b) { return a.moment < b.moment; });
    for (const SauvegardeGardee& g : gardees) {
        s.gardees.push_back({g.client, std::max(0LL, maintenant - g.moment)});
    }
    if (!s.retenue.empty()) {
        rapport.empechement = Empechement::BoutiqueRetenue;
    } else if (!s.schemaInterdit && s.etat != EtatBoutique::Courante) {
        return dire(ligneDeLaBoutique(s.serveur, s.etat, s.version));
    } else if (s.sorte == SorteDeRole::Aucune) {
        rapport.empechement = Empechement::RoleSansDroit;
    }
    return rapport;
}

}  // namespace magasin_serveur
