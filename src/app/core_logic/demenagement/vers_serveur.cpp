// Moving a shop from donnee/'s files to a server (boutique-init --serveur), and finishing such
// a move cut off: steps (1) to (6), see commun.hpp; joining the shop a server holds
// (boutique-init --serveur on a folder without data files, or --rejoindre).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/demenagement/commun.hpp"
#include "app/core_logic/demenagement/demenagement.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"
#include "app/core_logic/magasin/fichiers/temporaires.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/configuration_serveur.hpp"
#include "app/core_logic/magasin/serveur/detenteurs.hpp"
#include "app/core_logic/magasin/serveur/droits_serveur.hpp"
#include "app/core_logic/magasin/serveur/en_attente.hpp"

namespace demenagement {
namespace {

// The marker of a move under way: its token and the connection string it moves to.
struct Marque {
    std::string jeton;
    std::string chaine;
};

bool lireMarque(Marque& marque) {
    std::string texte;
    if (!lireTout(MARQUE, texte)) {
        return false;
    }
    const std::size_t fin = texte.find('\n');
    if (fin == std::string::npos || fin == 0) {
        return false;
    }
    marque.jeton = texte.substr(0, fin);
    marque.chaine = texte.substr(fin + 1);
    if (!marque.chaine.empty() && marque.chaine.back() == '\n') {
        marque.chaine.pop_back();
    }
    return !marque.chaine.empty();
}

// The shop of donnee/ as its loaders read it, and its password as the file holds it.
struct Boutique {
    InstantaneServeur tables;
    std::string chiffre;
    int decalage = 0;
    bool motDePasse = false;
    ~Boutique() { explicit_bzero(chiffre.data(), chiffre.size()); }
};

// Refuses a data file that its loader does not read whole: a failed open or read, a record that
// does not convert, a record past the capacity; the record where loading stops is named.
void exigerEnEntier(const Chargement& chargement) {
    if (const int erreur = erreurDeChargement(chargement); erreur != 0) {
        impossible("de lire", chargement.chemin, erreur);
    }
    ArretDeLecture arret;
    if (!arretDeLecture(chargement, arret)) {
        return;
    }
    CompteRendu c =
        compte(arret.deborde ? FinDuDemenagement::Deborde : FinDuDemenagement::Illisible);
    c.chemin = chargement.chemin;
    c.enregistrement = arret.enregistrement;
    c.ligne = arret.ligne;
    arreter(std::move(c));
}

// Loads the three files as a session would, each whole, the password asked when it has none.
void chargerBoutique(Boutique& boutique, SaisieDuMotDePasse saisir) {
    InstantaneServeur& t = boutique.tables;
    const Chargement articles = lireArticles(t.ref, t.poids, t.volume, t.prix, TAILLE_MAX);
    exigerEnEntier(articles);
    t.nbArticles = articles.lignes;
    const Chargement clients = lire_clients(t.numClient, t.cagnotte, t.etat, TAILLE_MAX);
    exigerEnEntier(clients);
    t.nbClients = clients.lignes;
    char mdp[MDP_TAMPON];
    const Effaceur efface(mdp);
    std::size_t longueur = 0;
    switch (lireMotDePasseStocke(mdp, longueur, boutique.decalage)) {
        case 0:
            if (std::memchr(mdp, '\0', longueur) != nullptr) {
                break;
            }
            boutique.chiffre.assign(mdp, longueur);
            boutique.motDePasse = true;
            return;
        case -1:
            if (errno != ENOENT) {
                impossible("de lire", FICHIER_MDP);
            }
            saisir(mdp, boutique.decalage);
            chiffrementCesar(mdp, boutique.decalage);
            boutique.chiffre = mdp;
            boutique.motDePasse = true;
            return;
        default:
            break;
    }
    arreter(FinDuDemenagement::MotDePasseIllisible);
}

// The statements of step 4, within its transaction: false in `libre` when the server holds a
// shop by then (another run put it there since the checks), and nothing is written.
ReponseServeur ecrireLaBoutique(pg_conn* c, const Boutique& boutique, const std::string& jeton,
                                std::string& sqlRoles, bool& libre) {
    const InstantaneServeur& t = boutique.tables;
    EtatDuServeur maintenant;
    ReponseServeur r = lireEtatBoutique(c, maintenant.etat, maintenant.version);
    libre = maintenant.libre();
    if (!r.fait || !libre) {
        return r;
    }
    // From none: a shop moved out is emptied as a new one is made.
    r = preparerSchema(c, 0, sqlRoles);
    if (r.fait) {
        r = ecrireCatalogue(c, t.ref, t.poids, t.volume, t.prix, t.nbArticles);
    }
    if (r.fait) {
        const ColonneInt sansIdentite{};
        r = ecrireRegistre(c, t.numClient, t.cagnotte, t.etat, sansIdentite, t.nbClients);
    }
    if (r.fait && boutique.motDePasse) {
        r = ecrireMotDePasse(c, boutique.chiffre, boutique.decalage);
    }
    return r.fait ? ecrireJetonDeDemenagement(c, jeton) : r;
}

// Gives the shop back to the files after step 4 was refused (so never done): serveur.conf, the
// marker and donnee/avant-serveur/ go, in that order, and sessions use the files again.
void rendreAuxFichiers() {
    retirer(FICHIER_SERVEUR, DOSSIER_DONNEES);
    retirer(MARQUE, DOSSIER_AVANT);
    if (::rmdir(DOSSIER_AVANT) != 0) {
        impossible("de retirer", DOSSIER_AVANT);
    }
    synchroniser(DOSSIER_DONNEES);
}

// Step 4: the whole shop on the server, with the move's token, in one transaction, run again
// when the server refused it for another transaction's sake (a conflict, or the schema made by
// another run meanwhile, which the next try then finds). The shop is held alone meanwhile, as
// boutique-init holds it to prepare one anew: a shop moved out may still be opened by a session.
// The statements that create the shop's roles when this login could not (empty otherwise).
std::string ecrireSurLeServeur(const Serveur& serveur, const Boutique& boutique,
                               const std::string& jeton) {
    std::string sqlRoles;
    bool libre = true;
    bool prise = false;
    ReponseServeur reponse = prendreBoutiqueSeule(serveur.get(), ATTENTE_VERROU_MAX, prise);
    if (reponse.fait && !prise) {
        rendreAuxFichiers();
        arreter(FinDuDemenagement::Dit, {}, boutiqueOccupee(serveur.get(), serveur.nom));
    }
    if (reponse.fait) {
        reponse = enTransaction(serveur.get(), "SERIALIZABLE", REJEU_DE_BOUTIQUE_INIT, libre, [&] {
            return ecrireLaBoutique(serveur.get(), boutique, jeton, sqlRoles, libre);
        });
        if (!reponse.connexionPerdue) {
            rendreBoutique(serveur.get());
        }
    }
    if (reponse.fait && !libre) {
        rendreAuxFichiers();
        arreter(FinDuDemenagement::PriseEntreTemps, serveur.nom);
    }
    if (!reponse.fait) {
        if (reponse.connexionPerdue) {
            // The COMMIT may have been done or not: the token will tell the rerun.
            arreter(FinDuDemenagement::PeutEtreRecue, serveur.nom, reponse.message);
        }
        // Refused, so not written: the files are still the shop, and take it back.
        rendreAuxFichiers();
        if (reponse.droitRefuse()) {
            // The transaction's statements that a login may be refused are those that create
            // the schema (its tables' owner is checked before, see exigerLesDroitsDuProprietaire).
            arreter(FinDuDemenagement::Dit, {}, creationInterdite(serveur.get(), serveur.nom));
        }
        arreter(FinDuDemenagement::BoutiqueRefusee, serveur.nom, reponse.message);
    }
    return sqlRoles;
}

// Steps 5 and 6: the files into donnee/avant-serveur/, then the marker removed.
CompteRendu rangerLesFichiers(const Serveur& serveur) {
    for (std::size_t i = 0; i < std::size(FICHIERS); ++i) {
        if (existe(FICHIERS[i]) && ::rename(FICHIERS[i], FICHIERS_AVANT[i]) != 0) {
            CompteRendu c = compte(FinDuDemenagement::NonDeplace);
            c.chemin = FICHIERS[i];
            c.erreur = errno;
            arreter(std::move(c));
        }
    }
    synchroniser(DOSSIER_AVANT);
    synchroniser(DOSSIER_DONNEES);
    retirer(MARQUE, DOSSIER_AVANT);
    CompteRendu fait = compte(FinDuDemenagement::Demenagee, serveur.nom);
    fait.sqlPostes = sqlDesPostes();
    return fait;
}

// Step 3: donnee/serveur.conf, the string on one line.
void ecrireConf(const std::string& chaine) {
    creer(FICHIER_SERVEUR, chaine + "\n", droitsParDefaut());
}

// donnee/serveur.conf replaced whole by the string on one line, its owner, group and rights kept.
// REQUIRES: the data lock held.
void remplacerConf(const std::string& chaine) {
    Contenu contenu;
    ajouterTexte(contenu, "%s\n", chaine.c_str());
    if (const ResultatRemplacement remplace = remplacerFichier(FICHIER_SERVEUR, contenu);
        !remplace.fait()) {
        impossible("de remplacer", FICHIER_SERVEUR, remplace.erreur);
    }
}

// An empty donnee/avant-serveur/ without a marker is what a move cut off between its mkdir and
// its marker leaves: it holds nothing, and goes.
void exigerSansAvantServeur() {
    if (!existe(DOSSIER_AVANT)) {
        return;
    }
    // The marker's own temporary file, when the run was cut off while writing it.
    if (const int fd = ::open(DOSSIER_AVANT, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        fd >= 0) {
        balayerTemporaires(fd);
        ::close(fd);
    }
    if (::rmdir(DOSSIER_AVANT) != 0) {
        arreter(FinDuDemenagement::AvantServeurExiste);
    }
}

// The checks of step 1 on the argument, the marker and donnee/serveur.conf (`conf`: there):
// the connection string of the move.
std::string chaineDuDemenagement(const char* argument, const Marque& marque, bool reprise,
                                 bool conf) {
    if (!reprise && argument == nullptr) {
        arreter(FinDuDemenagement::MarqueIllisible);
    }
    if (reprise && argument != nullptr && marque.chaine != argument) {
        arreter(FinDuDemenagement::AutreDemenagement);
    }
    std::string chaine = reprise ? marque.chaine : argument;
    // The argument itself is not named: a string that holds a password must not be shown.
    const ConfigurationServeur configuration = verifierChaine(chaine);
    if (configuration.refus != RefusServeur::Aucun) {
        arreter(FinDuDemenagement::Dit, {},
                texteDuRefus(configuration, "la chaîne de connexion donnée"));
    }
    if (conf && !reprise) {
        arreter(FinDuDemenagement::ConfExiste);
    }
    if (conf) {
        std::string texte;
        if (!lireTout(FICHIER_SERVEUR, texte) || texte != chaine + "\n") {
            arreter(FinDuDemenagement::ConfAutre);
        }
    }
    return chaine;
}

// A new till, or a new store, joins the shop that the server holds: only donnee/serveur.conf
// is written (`dossier`: donnee/ was there), or replaced (`remplacer`: it was there).
CompteRendu rejoindre(const Serveur& serveur, const std::string& chaine, bool dossier,
                      bool remplacer = false) {
    if (unFichierExiste()) {
        arreter(FinDuDemenagement::ServeurPlein, serveur.nom);
    }
    if (!dossier) {
        creerDonnee();
    }
    oublierLeRetour();
    if (remplacer) {
        remplacerConf(chaine);
    } else {
        ecrireConf(chaine);
        synchroniser(DOSSIER_DONNEES);
    }
    return compte(remplacer ? FinDuDemenagement::Remplacee : FinDuDemenagement::Rejointe,
                  serveur.nom);
}

// A new shop in place of one moved back to the files makes its tables anew, which only their
// owner may: another login is refused before anything is asked, with the line that names it.
void exigerLesDroitsDuProprietaire(const Serveur& serveur) {
    std::string refus;
    exigerReponse(serveur, droitsDuProprietaire(serveur.get(), serveur.nom,
                                                "y mettre une autre boutique à sa place", refus));
    if (!refus.empty()) {
        arreter(FinDuDemenagement::Dit, {}, refus);
    }
}

// A rerun that finds on the server the shop of a move: from step 5, when it is this move's.
CompteRendu finirLeDemenagement(const Serveur& serveur, const EtatDuServeur& etat,
                                const Marque& marque, bool conf) {
    if (etat.jeton != marque.jeton) {
        arreter(FinDuDemenagement::BoutiqueEtrangere, serveur.nom);
    }
    if (!conf) {
        // Sessions have used the files since: the server's copy may be behind them.
        arreter(FinDuDemenagement::ConfRetiree, serveur.nom);
    }
    return rangerLesFichiers(serveur);
}

// Step 2: donnee/ (`dossier`: there already), donnee/avant-serveur/ and the marker with a new
// token, which this gives.
std::string marquerLeDemenagement(const std::string& chaine, bool dossier) {
    std::string jeton = jetonAuHasard();
    if (!dossier) {
        creerDonnee();
    }
    oublierLeRetour();
    if (::mkdir(DOSSIER_AVANT, 0777) != 0) {
        impossible("de créer", DOSSIER_AVANT);
    }
    synchroniser(DOSSIER_DONNEES);
    creer(MARQUE, jeton + "\n" + chaine + "\n", droitsParDefaut());
    return jeton;
}

// How both moves onto a server begin: connects `serveur` to `chaine`, holds donnee/ when this
// folder has one, then reads in `etat` what the server holds. Whether donnee/ is there.
bool joindreEtLire(Serveur& serveur, const std::string& chaine, EtatDuServeur& etat) {
    connecter(serveur, chaine);
    const bool dossier = existe(DOSSIER_DONNEES);
    if (dossier) {
        reserverDonnee();
    }
    etat = lireEtat(serveur);
    return dossier;
}

CompteRendu deplacer(const char* argument, SaisieDuMotDePasse saisir) {
    Marque marque;
    const bool reprise = lireMarque(marque);
    const bool conf = existe(FICHIER_SERVEUR);
    const std::string chaine = chaineDuDemenagement(argument, marque, reprise, conf);
    Serveur serveur;
    EtatDuServeur etat;
    const bool dossier = joindreEtLire(serveur, chaine, etat);
    if (!reprise) {
        exigerSansAvantServeur();
        if (!etat.libre()) {
            return rejoindre(serveur, chaine, dossier);
        }
    } else if (!etat.libre()) {
        return finirLeDemenagement(serveur, etat, marque, conf);
    }
    if (etat.etat == EtatBoutique::Demenagee) {
        exigerLesDroitsDuProprietaire(serveur);
    }
    Boutique boutique;
    chargerBoutique(boutique, saisir);
    const std::string jeton = reprise ? marque.jeton : marquerLeDemenagement(chaine, dossier);
    if (!conf) {
        ecrireConf(chaine);
        synchroniser(DOSSIER_DONNEES);
    }
    const std::string sqlRoles = ecrireSurLeServeur(serveur, boutique, jeton);
    try {
        CompteRendu fait = rangerLesFichiers(serveur);
        fait.sqlRoles = sqlRoles;
        return fait;
    } catch (Refus& refus) {
        refus.compte.serveur = serveur.nom;
        refus.compte.sqlRoles = sqlRoles;
        throw;
    }
}

// The checks of --rejoindre on donnee/, then the server's shop: only one that this program uses
// is joined.
CompteRendu rejoindreSeulement(const char* argument) {
    if (existe(MARQUE)) {
        arreter(FinDuDemenagement::DemenagementEnCours);
    }
    if (existe(MARQUE_RETOUR)) {
        arreter(FinDuDemenagement::RetourEnCours);
    }
    if (unFichierExiste()) {
        arreter(FinDuDemenagement::FichiersPresents);
    }
    // Sent to the shop they were kept for, or set aside, before this folder leaves it.
    if (!sauvegardesGardees().empty()) {
        arreter(FinDuDemenagement::SauvegardesEnAttente);
    }
    const std::string chaine = argument;
    // The argument itself is not named: a string that holds a password must not be shown.
    const ConfigurationServeur configuration = verifierChaine(chaine);
    if (configuration.refus != RefusServeur::Aucun) {
        arreter(FinDuDemenagement::Dit, {},
                texteDuRefus(configuration, "la chaîne de connexion donnée"));
    }
    Serveur serveur;
    EtatDuServeur etat;
    const bool dossier = joindreEtLire(serveur, chaine, etat);
    switch (etat.etat) {
        case EtatBoutique::Courante:
            break;
        case EtatBoutique::Absente:
            arreter(FinDuDemenagement::RienARejoindre, serveur.nom);
        case EtatBoutique::Demenagee:
            arreter(FinDuDemenagement::RameneeARejoindre, serveur.nom);
        case EtatBoutique::Ancienne:
        case EtatBoutique::Recente: {
            CompteRendu c =
                compte(etat.etat == EtatBoutique::Ancienne ? FinDuDemenagement::AncienneARejoindre
                                                           : FinDuDemenagement::SchemaRecent,
                       serveur.nom);
            c.version = etat.version;
            arreter(std::move(c));
        }
    }
    return rejoindre(serveur, chaine, dossier, existe(FICHIER_SERVEUR));
}

}  // namespace
}  // namespace demenagement

using namespace demenagement;

bool demenagementInterrompu() {
    return existe(MARQUE);
}

CompteRendu demenagerVersServeur(const char* chaine, SaisieDuMotDePasse saisir) {
    try {
        return deplacer(chaine, saisir);
    } catch (const Refus& refus) {
        return refus.compte;
    }
}

CompteRendu rejoindreUneBoutique(const char* chaine) {
    try {
        return rejoindreSeulement(chaine);
    } catch (const Refus& refus) {
        return refus.compte;
    }
}
