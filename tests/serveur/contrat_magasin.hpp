// The runner of the store's contract (contrat_magasin_test.cpp): the shop every row starts from,
// one session of a row as it calls the door (magasin.hpp) in a child process and reports each
// step, and a row's report on the files and on the test server. The door's calls are all here, so
// that a rewrite of the door adapts its call shapes in this file alone.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/magasin.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "e2e/execution.hpp"
#include "serveur/base_essai.hpp"
#include "serveur/boutique_sur_serveur.hpp"
#include "serveur/serveur_essai.hpp"
#include "support/processus.hpp"
#include "support/tables.hpp"

namespace contrat {

/// The shop of every row, on both stores.
inline const sur_serveur::Magasin MAGASIN{{{101, 1.5, 2, 10}, {205, 0.25, 0.5, 3.99}},
                                          {{1, 50, 0}, {2, 20, 0}, {3, 5, 1}}};

/// What the reports on the server write for the server's name ("<socket> (base <base>)").
inline const std::string SERVEUR = "{serveur}";

/// The store a row runs on.
enum class Sorte { Fichiers, Serveur };

/// The sessions that hold the shop of the current database on the server (its shared lock).
inline const std::string SESSIONS_OUVERTES =
    "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND classid = " +
    std::to_string(CLE_BOUTIQUE) + " AND objid = " + std::to_string(OBJET_BOUTIQUE) +
    " AND objsubid = 2 AND database = (SELECT oid FROM pg_database WHERE datname = "
    "current_database())";

/// An outcome of the door as the reports write it: its issue, and its errno by name where a
/// caller tells it apart.
inline std::string texteDe(const Resultat& r) {
    static const std::map<Issue, const char*> noms = {
        {Issue::Fait, "Fait"},         {Issue::Occupe, "Occupe"},
        {Issue::Echec, "Echec"},       {Issue::AReessayer, "AReessayer"},
        {Issue::Interdit, "Interdit"}, {Issue::Serveur, "Serveur"}};
    static const std::map<int, const char*> erreurs = {
        {ENOENT, "ENOENT"}, {ENOTCONN, "ENOTCONN"}, {ESTALE, "ESTALE"}};
    std::string texte = noms.at(r.issue);
    // Another session's hold, and a wait given up, carry the system's errno of the lock: not
    // part of what a caller tells apart.
    if (r.erreur != 0 && r.issue != Issue::Occupe && r.issue != Issue::AReessayer) {
        const auto e = erreurs.find(r.erreur);
        texte += " " + (e != erreurs.end() ? std::string(e->second) : std::to_string(r.erreur));
    }
    return texte;
}

/// An amount with two decimals.
inline std::string montant(float valeur) {
    char texte[32];
    std::snprintf(texte, sizeof texte, "%.2f", static_cast<double>(valeur));
    return texte;
}

/// The lines of a table file, each with its blanks made single spaces, joined by ", ".
inline std::string compact(const std::string& lignes) {
    std::istringstream flux(lignes);
    std::string ligne, texte;
    while (std::getline(flux, ligne)) {
        std::istringstream mots(ligne);
        std::string mot, jointe;
        while (mots >> mot) {
            jointe += (jointe.empty() ? "" : " ") + mot;
        }
        texte += (texte.empty() ? "" : ", ") + jointe;
    }
    return texte;
}

/// One session of a row, in the child process whose working directory is `travail`: the door's
/// calls in the order the program makes them, and the other sessions beside it. Each step adds
/// its line to the report, then what the door wrote meanwhile (standard output and error, in
/// order), each line after "  » ".
class Poste {
  public:
    /// A session on `sorte`, whose shop is `chaine`'s database on the server; its report starts
    /// empty, and what the door writes is captured from now on.
    Poste(Sorte sorte, std::string travail, std::string chaine)
        : sorte_(sorte), travail_(std::move(travail)), chaine_(std::move(chaine)) {
        capturerSortie(&sortie_, &erreur_, &ecrit_);
    }
    ~Poste() { capturerSortie(nullptr, nullptr); }
    Poste(const Poste&) = delete;
    Poste& operator=(const Poste&) = delete;

    /// The report so far: one line per step.
    std::string rapport;

    /// choisirMagasin.
    void choisir() {
        pas([&] { noter("choisirMagasin : " + texteDe(choisirMagasin())); });
    }
    /// chargerMagasin, with the tables it gave.
    void charger() {
        pas([&] {
            Instantane t = essai::instantaneDe(a_, c_);
            const Resultat r = chargerMagasin(t);
            essai::reprendre(t, a_, c_);
            noter("chargerMagasin : " + texteDe(r) + tables());
        });
    }
    /// relireMagasin, with the tables it gave.
    void relire() {
        pas([&] {
            Instantane t = essai::instantaneDe(a_, c_);
            const Resultat r = relireMagasin(t);
            essai::reprendre(t, a_, c_);
            noter("relireMagasin : " + texteDe(r) + tables());
        });
    }
    /// prendreClient, with the tables it gave.
    void prendre(int numero) {
        pas([&] {
            Instantane t = essai::instantaneDe(a_, c_);
            const Resultat r = prendreClient(numero, t);
            essai::reprendre(t, a_, c_);
            noter("prendreClient(" + std::to_string(numero) + ") : " + texteDe(r) + tables());
        });
    }
    /// clientServiSurUnAutrePoste.
    void servi(int numero) {
        pas([&] {
            noter("clientServiSurUnAutrePoste(" + std::to_string(numero) +
                  ") : " + (clientServiSurUnAutrePoste(numero) ? "oui" : "non"));
        });
    }
    /// A client's quit as the checkout makes it, in one EtapeDuMagasin: the card's state read
    /// again (rafraichirEtatClient), then `cagnotte` saved as the session's kitty
    /// (sauverCagnotteClient).
    void quitter(int numero, float cagnotte) {
        pas([&] {
            const int i = trouver_index_client(numero, c_.numClient, c_.nb);
            const EtapeDuMagasin etape;
            rafraichirEtatClient(numero, c_.numClient, c_.etat, c_.nb);
            noter("rafraichirEtatClient(" + std::to_string(numero) + ") : état " +
                  (i >= 0 ? std::to_string(c_.etat[static_cast<std::size_t>(i)]) : "-"));
            if (i >= 0) {
                c_.cagnotte[static_cast<std::size_t>(i)] = cagnotte;
            }
            const Resultat r =
                sauverCagnotteClient(numero, c_.numClient, c_.cagnotte, c_.etat, c_.nb);
            noter("sauverCagnotteClient(" + std::to_string(numero) + ", " + montant(cagnotte) +
                  ") : " + texteDe(r) + reproposer(r));
        });
    }
    /// The manager's start as the program makes it: ouvrirInterfaceResponsable, then
    /// prendreSessionResponsable and, once held, the load and its rows' origins.
    void responsable() {
        pas([&] {
            noter("ouvrirInterfaceResponsable : " + texteDe(ouvrirInterfaceResponsable()));
            const Resultat r = prendreSessionResponsable();
            noter("prendreSessionResponsable : " + texteDe(r));
            if (r.fait()) {
                charger();
                originesDuChargement(origine_, c_.nb);
            }
        });
    }
    /// What the manager's screens change in the manager's tables, saying nothing: a client
    /// added, an article added, a card's state changed.
    void ajouterClient(int numero) {
        const auto i = static_cast<std::size_t>(c_.nb);
        c_.ajouter(numero, 0.0f);
        origine_[i] = LIGNE_AJOUTEE;
    }
    void ajouterArticle(int ref, float poids, float volume, float prix) {
        a_.ajouter(ref, poids, volume, prix);
    }
    void changerEtat(int numero, int etat) {
        const int i = trouver_index_client(numero, c_.numClient, c_.nb);
        c_.etat[static_cast<std::size_t>(i)] = etat;
    }
    /// sauverSessionResponsable of the manager's tables.
    void sauverResponsable() {
        pas([&] {
            const SauvegardeResponsable s =
                sauverSessionResponsable(essai::instantaneDe(a_, c_), origine_);
            noter(std::string("sauverSessionResponsable : articles ") +
                  (s.articles ? "oui" : "non") + ", clients " + (s.clients ? "oui" : "non") + ", " +
                  texteDe(s.resultat) + reproposer(s.resultat));
        });
    }
    /// verifierMotDePasse of `saisi`.
    void motDePasse(const std::string& saisi) {
        pas([&] {
            std::string tape = saisi;
            const int r = verifierMotDePasse(tape.data(), tape.size());
            noter("verifierMotDePasse(" + saisi + ") : " +
                  (r == MDP_CORRECT     ? "correct"
                   : r == MDP_INCORRECT ? "incorrect"
                   : r == MDP_ILLISIBLE ? "illisible"
                                        : std::to_string(r)));
        });
    }
    /// changerMotDePasse of the two typings, with the shift 3.
    void changerMotDePasse(const std::string& premier, const std::string& second) {
        pas([&] {
            std::string a = premier, b = second;
            const Resultat r = ::changerMotDePasse(a.data(), a.size(), b.data(), b.size(), 3);
            noter("changerMotDePasse(" + premier + ", " + second + ") : " + texteDe(r));
        });
    }
    /// Another session, a run of boutique in `travail` typing `entree` (`quoi` in the report),
    /// run to its end beside this one: its status and standard error.
    void autre(const std::string& quoi, const std::string& entree) {
        const std::string base = travail_ + "/autre" + std::to_string(++autres_);
        e2e::ecrireFichier(base + "-entree", entree);
        const int avant = sessionsOuvertes();
        const int statut = e2e::executer(travail_, e2e::programmeBoutique(), {}, base + "-entree",
                                         base + "-sortie", base + "-erreur");
        attendreSessions(avant);
        noterAutre(quoi, statut, base + "-erreur");
    }
    /// Another session, a run of boutique typing `entree`, left waiting at `invite` until
    /// autreFinit.
    void autreOuvert(const std::string& quoi, const std::string& entree,
                     const std::string& invite) {
        quoiOuvert_ = quoi;
        erreurOuvert_ = travail_ + "/ouvert" + std::to_string(++autres_) + "-erreur";
        ouvert_ = std::make_unique<essai::RunEnAttente>(
            travail_, erreurOuvert_, std::vector<std::string>{e2e::programmeBoutique()});
        ouvert_->taper(entree);
        noter("autre session ouverte (" + quoi + ") : " +
              (ouvert_->attendreInvite(invite) ? "en attente" : "l'invite n'est pas venue"));
    }
    /// The session of autreOuvert types `reste` and ends: its status and standard error.
    void autreFinit(const std::string& reste) {
        const int apres = sessionsOuvertes() - 1;
        const int statut = ouvert_->finir(reste);
        ouvert_.reset();
        attendreSessions(apres);
        noterAutre(quoiOuvert_ + ", fin", statut, erreurOuvert_);
    }
    /// The store lost under the session: on the files, the lock file removed; on the server, the
    /// session's server process ended from the test's own connection.
    void perdre() {
        const bool perdu =
            sorte_ == Sorte::Fichiers ? ::unlink("donnee/.verrou") == 0 : terminerLaSession();
        noter(std::string("magasin perdu : ") + (perdu ? "oui" : "non"));
    }
    /// The whole lock file of donnee/ held beneath the door, as boutique-init may hold it while it
    /// prepares a server (verrouillerTout).
    void reserverLesFichiers() {
        noter(std::string("verrouillerTout : ") + (verrouillerTout().pris() ? "pris" : "refusé"));
    }
    /// Whether another open of the lock file meets a lock on its data byte (this run's or
    /// another's).
    void fichiersTenus() {
        noter(std::string("donnee/.verrou tenu : ") +
              (essai::verrouTenu(".", OCTET_DONNEES) ? "oui" : "non"));
    }
    /// The run's end as the program makes it: signalerMagasinPerdu, then fermerMagasin.
    void fin() {
        pas([&] {
            noter(std::string("signalerMagasinPerdu : ") +
                  (signalerMagasinPerdu() ? "oui" : "non"));
            fermerMagasin();
        });
    }

  private:
    // Runs one step; a refusal that the door raises is reported as such.
    template <typename Pas>
    void pas(Pas&& faire) {
        try {
            faire();
        } catch (const MagasinIndisponible& e) {
            noter("  levé MagasinIndisponible : " + texteDe(e.resultat));
        }
    }

    void noter(const std::string& ligne) {
        viderSortie();
        rapport += ligne + "\n";
        ajouterLignes(ecrit_);
        ecrit_.clear();
    }
    void ajouterLignes(const std::string& texte) {
        std::istringstream flux(texte);
        for (std::string l; std::getline(flux, l);) {
            rapport += "  » " + l + "\n";
        }
    }
    void noterAutre(const std::string& quoi, int statut, const std::string& fichierErreur) {
        noter("autre session (" + quoi + ") : statut " + std::to_string(statut));
        ajouterLignes(e2e::lireFichier(fichierErreur).value_or("<illisible>"));
    }

    std::string tables() const {
        std::string texte = " ; articles";
        for (int i = 0; i < a_.nb; ++i) {
            texte += (i == 0 ? " " : ", ") + std::to_string(a_.ref[static_cast<std::size_t>(i)]);
        }
        texte += " ; clients";
        for (int i = 0; i < c_.nb; ++i) {
            const auto l = static_cast<std::size_t>(i);
            texte += (i == 0 ? " " : ", ") + std::to_string(c_.numClient[l]) + " " +
                     montant(c_.cagnotte[l]) + " " + std::to_string(c_.etat[l]);
        }
        return texte;
    }
    static std::string reproposer(const Resultat& r) {
        return sauvegardeAReproposer(r) ? ", à reproposer" : "";
    }

    // The test's own connection to the row's database, on the server; null on the files.
    PGconn* regard() {
        if (sorte_ == Sorte::Serveur && regard_ == nullptr) {
            regard_ = base_essai::connecter(chaine_);
        }
        return regard_.get();
    }
    // What `requete` gives on the test's connection until it gives `attendu` (within
    // DELAI_INVITE): true once it did.
    bool attendre(const std::string& requete, const std::string& attendu) {
        return base_essai::attendreValeur(regard(), requete, attendu);
    }
    // On the server, the sessions that hold the shop (its shared lock) now; 0 on the files.
    int sessionsOuvertes() {
        if (regard() == nullptr) {
            return 0;
        }
        return std::stoi(base_essai::valeur(regard(), SESSIONS_OUVERTES));
    }
    // A run that has ended gives its locks back on the server only when its server process
    // ends, a moment later: the row goes on once the shop's sessions are `n` again.
    void attendreSessions(int n) {
        if (regard() != nullptr && !attendre(SESSIONS_OUVERTES, std::to_string(n))) {
            noter("les sessions finies tiennent encore la boutique");
        }
    }
    // Ends, from the test's own connection, the server process of the one session that holds a
    // session lock of the shop (a client's or the manager's), and waits until it and its locks
    // are gone.
    bool terminerLaSession() {
        if (regard() == nullptr) {
            return false;
        }
        const std::string pid = base_essai::valeur(
            regard(),
            "SELECT CASE WHEN count(DISTINCT pid) = 1 THEN min(pid)::text ELSE '' END FROM "
            "pg_locks WHERE locktype = 'advisory' AND granted AND mode = 'ExclusiveLock' AND "
            "database = (SELECT oid FROM pg_database WHERE datname = current_database())");
        if (pid.empty() ||
            base_essai::valeur(regard(), "SELECT pg_terminate_backend(" + pid + ")") != "t") {
            return false;
        }
        return attendre("SELECT (SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid +
                            ") + (SELECT count(*) FROM pg_locks WHERE pid = " + pid + ")",
                        "0");
    }

    Sorte sorte_;
    std::string travail_;
    std::string chaine_;
    std::string sortie_, erreur_, ecrit_;
    essai::Catalogue a_;
    essai::Registre c_;
    ColonneInt origine_{};
    int autres_ = 0;
    std::unique_ptr<essai::RunEnAttente> ouvert_;
    std::string quoiOuvert_, erreurOuvert_;
    ConnexionServeur regard_;
};

/// What the store holds after a row, as the files write it: each of the three that changed.
inline std::string apres(const std::string& articles, const std::string& clients,
                         const std::string& mdp) {
    const essai::Boutique avant = MAGASIN.fichiers();
    std::string texte;
    if (articles != avant.articles) {
        texte += "après : articles " + compact(articles) + "\n";
    }
    if (clients != avant.clients) {
        texte += "après : clients " + compact(clients) + "\n";
    }
    if (mdp != avant.mdp) {
        texte += "après : mot de passe " + mdp + "\n";
    }
    return texte.empty() ? "après : rien de changé\n" : texte;
}

/// The report of the row `scenario` on a fresh donnee/ of the files.
inline std::string surLesFichiers(void (*scenario)(Poste&)) {
    const std::string travail = e2e::dossierTemporaire();
    MAGASIN.fichiers().preparer(travail);
    std::string rapport = essai::dansUnFils([&] {
        if (::chdir(travail.c_str()) != 0) {
            return std::string("chdir impossible\n");
        }
        Poste poste(Sorte::Fichiers, travail, "");
        scenario(poste);
        return poste.rapport;
    });
    e2e::Donnees donnees = e2e::lireDossier(travail + "/donnee");
    rapport += apres(donnees["articles.txt"], donnees["client.txt"], donnees["mdp.txt"]);
    donnees.erase("articles.txt");
    donnees.erase("client.txt");
    donnees.erase("mdp.txt");
    for (const auto& [nom, contenu] : donnees) {
        rapport += "après : reste donnee/" + nom + "\n";
    }
    return rapport;
}

/// The report of the row `scenario` on a database of the test server of its own, `nom` telling
/// the rows apart; the server's name in its messages is SERVEUR.
inline std::string surLeServeur(void (*scenario)(Poste&), const std::string& nom) {
    const std::string dossier = serveur_essai::dossier();
    if (dossier.empty()) {
        return "pas de serveur d'essai\n";
    }
    const sur_serveur::BoutiqueSurServeur boutique(dossier, nom, MAGASIN);
    if (!boutique.prete()) {
        return "pas de base d'essai\n";
    }
    const std::string travail = boutique.poste();
    std::string rapport = essai::dansUnFils([&] {
        if (::chdir(travail.c_str()) != 0) {
            return std::string("chdir impossible\n");
        }
        Poste poste(Sorte::Serveur, travail, boutique.chaine);
        scenario(poste);
        return poste.rapport;
    });
    const auto [articles, clients] = sur_serveur::fichiersDuServeur(boutique.connexion.get());
    std::string chiffre;
    int decalage = 0;
    bool present = false;
    lireMotDePasse(boutique.connexion.get(), chiffre, decalage, present);
    rapport += apres(articles, clients, chiffre + " " + std::to_string(decalage));
    const std::string nomServeur = boutique.dossier + " (base " + boutique.base + ")";
    for (std::size_t p = rapport.find(nomServeur); p != std::string::npos;
         p = rapport.find(nomServeur, p)) {
        rapport.replace(p, nomServeur.size(), SERVEUR);
    }
    return rapport;
}

}  // namespace contrat
