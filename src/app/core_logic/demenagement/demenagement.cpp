// Moving a shop between donnee/'s three files and a server, in an order that leaves its state in
// one place (the files or the server, as donnee/serveur.conf and the server's mark say) whenever
// the move is cut off, and lets a rerun finish it.
//
// To the server: (1) every check, nothing written; (2) donnee/avant-serveur/ and in it the
// marker (a token and the connection string); (3) donnee/serveur.conf; (4) one transaction: the
// schema, the rows, the password and the token; (5) the data files renamed into
// donnee/avant-serveur/; (6) the marker removed. Before (3) sessions use the files, from (3) to
// (4) they are refused (no shop), after (4) they use the server. A rerun reads the marker and
// goes on from (3), (4) or (5).
//
// Back to the files: the shop held exclusively (no session open); a marker of the return in
// donnee/; the three files written whole; the shop marked moved out in one transaction; the
// marker, then donnee/serveur.conf, removed. Until the shop is marked, sessions use the server
// (serveur.conf is there) and the files are only the return's own copy: a rerun that finds the
// marker writes them again from what the server holds then.
#include "app/core_logic/demenagement/demenagement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"
#include "app/core_logic/magasin/fichiers/temporaires.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/magasin.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/configuration_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/detenteurs.hpp"
#include "app/core_logic/magasin/serveur/libpq.hpp"

namespace {

constexpr const char* DOSSIER_AVANT = "donnee/avant-serveur";
constexpr const char* MARQUE = FICHIER_DEMENAGEMENT;
// The marker of a return to the files under way: the data files in donnee/ are its own.
constexpr const char* MARQUE_RETOUR = "donnee/retour-en-cours";
constexpr const char* FICHIERS[] = {FICHIER_ARTICLES, FICHIER_CLIENTS, FICHIER_MDP};
// Where the files go in donnee/avant-serveur/, in the order of FICHIERS.
constexpr const char* FICHIERS_AVANT[] = {"donnee/avant-serveur/articles.txt",
                                          "donnee/avant-serveur/client.txt",
                                          "donnee/avant-serveur/mdp.txt"};

// Raised once the refusal has been said on standard error.
struct Refus {};

// Says which operation on `chemin` failed, with the system's reason, and stops the move.
[[noreturn]] void impossible(const char* operation, const char* chemin, int erreur = errno) {
    ecrireErreur("boutique-init : impossible %s %s : %s\n", operation, chemin,
                 std::strerror(erreur));
    throw Refus{};
}

bool existe(const char* chemin) {
    struct stat etat {};
    return ::lstat(chemin, &etat) == 0;
}

bool unFichierExiste() {
    for (const char* chemin : FICHIERS) {
        if (existe(chemin)) {
            return true;
        }
    }
    return false;
}

// Syncs the directory `chemin`, so that a creation, a rename or a removal in it lasts.
void synchroniser(const char* chemin) {
    const int fd = ::open(chemin, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int erreur = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        impossible("de synchroniser", chemin, erreur);
    }
    ::close(fd);
}

// The whole content of the small file `chemin` (the marker); false when it cannot be read.
bool lireTout(const char* chemin, std::string& texte) {
    const int fd = ouvrirDonnee(chemin);
    if (fd < 0) {
        return false;
    }
    texte.clear();
    char bloc[4096];
    ssize_t lu = 0;
    while ((lu = ::read(fd, bloc, sizeof bloc)) > 0) {
        texte.append(bloc, static_cast<std::size_t>(lu));
    }
    fermerDonnee(fd);
    return lu == 0;
}

// Creates `chemin` whole with `texte` (see creerFichier). REQUIRES: the data lock held.
void creer(const char* chemin, const std::string& texte, mode_t droits) {
    Contenu contenu;
    ajouterTexte(contenu, "%s", texte.c_str());
    const ResultatRemplacement cree = creerFichier(chemin, contenu, droits);
    if (!cree.fait()) {
        impossible("de créer", chemin, cree.erreur);
    }
}

// Holds every byte of the lock file for the rest of the run: no session of donnee/ is open
// meanwhile, and none opens.
void reserverDonnee() {
    const ResultatVerrou pris = verrouillerTout();
    switch (pris.issue) {
        case IssueVerrou::Pris:
            return;
        case IssueVerrou::Occupe:
            ecrireErreur(
                "boutique-init : une autre session utilise déjà %s/ ; réessayez plus tard.\n",
                DOSSIER_DONNEES);
            throw Refus{};
        case IssueVerrou::Inaccessible:
            signalerInterdit("boutique-init : ", pris.erreur);
            throw Refus{};
        case IssueVerrou::Perdu:
        case IssueVerrou::Impossible:
            break;
    }
    impossible("de verrouiller", DOSSIER_DONNEES, pris.erreur);
}

// Creates donnee/, for a till that had none, and holds it as reserverDonnee does.
void creerDonnee() {
    if (const Resultat cree = creerDossierDuMagasin(); !cree.fait()) {
        impossible("de créer", DOSSIER_DONNEES, cree.erreur);
    }
    reserverDonnee();
}

// Removes `chemin` from the directory `dossier`, for good.
void retirer(const char* chemin, const char* dossier) {
    if (::unlink(chemin) != 0) {
        impossible("de retirer", chemin);
    }
    synchroniser(dossier);
}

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

std::string jetonAuHasard() {
    std::random_device source;
    static constexpr char CHIFFRES[] = "0123456789abcdef";
    std::string jeton;
    for (int i = 0; i < 32; ++i) {
        jeton += CHIFFRES[source() % 16];
    }
    return jeton;
}

// The shop of donnee/ as its loaders read it, and its password as the file holds it.
struct Boutique {
    InstantaneServeur tables;
    std::string chiffre;
    int decalage = 0;
    bool motDePasse = false;
    ~Boutique() { explicit_bzero(chiffre.data(), chiffre.size()); }
};

// The line of the file `chemin` where its byte `position` lies (1 for the first).
int ligneDe(const char* chemin, off_t position) {
    std::string texte;
    static_cast<void>(lireTout(chemin, texte));
    const auto fin = static_cast<std::size_t>(position) < texte.size()
                         ? static_cast<std::ptrdiff_t>(position)
                         : static_cast<std::ptrdiff_t>(texte.size());
    return 1 + static_cast<int>(std::count(texte.begin(), texte.begin() + fin, '\n'));
}

// Refuses a data file that its loader does not read whole: a failed open or read, a record that
// does not convert, a record past the capacity; the record where loading stops is named.
void exigerEnEntier(const Chargement& chargement) {
    if (const int erreur = erreurDeChargement(chargement); erreur != 0) {
        impossible("de lire", chargement.chemin, erreur);
    }
    if (!chargement.reste) {
        return;
    }
    const int ligne = ligneDe(chargement.chemin, chargement.debutReste);
    if (chargement.deborde) {
        ecrireErreur(
            "boutique-init : %s a plus de %d enregistrements : la lecture s'arrête au %de "
            "(ligne %d) ; ramenez-le à %d, puis relancez.\n",
            chargement.chemin, TAILLE_MAX, chargement.lignes + 1, ligne, TAILLE_MAX);
        throw Refus{};
    }
    ecrireErreur(
        "boutique-init : %s ne se lit pas en entier : la lecture s'arrête à son enregistrement "
        "%d (ligne %d), qui ne se lit pas ; corrigez-le, puis relancez.\n",
        chargement.chemin, chargement.lignes + 1, ligne);
    throw Refus{};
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
    ecrireErreur(
        "boutique-init : %s ne tient pas un mot de passe lisible (un mot de 1 à %zu caractères "
        "et son décalage) : corrigez-le, ou retirez-le pour en choisir un nouveau, puis "
        "relancez.\n",
        FICHIER_MDP, MDP_LONGUEUR_MAX);
    throw Refus{};
}

// A connection opened for the move, with the name the messages give its server.
struct Serveur {
    ConnexionServeur connexion;
    std::string nom;
    pg_conn* get() const { return connexion.get(); }
};

void connecter(Serveur& serveur, const std::string& chaine) {
    std::string message;
    if (!chargerLibpq(message)) {
        ecrireErreur(
            "boutique-init : Impossible de charger libpq, la bibliothèque du serveur : %s\n",
            message.c_str());
        throw Refus{};
    }
    serveur.connexion = connecterServeur(chaine, message);
    if (serveur.connexion == nullptr) {
        ecrireErreur("boutique-init : %s\n", message.c_str());
        throw Refus{};
    }
    serveur.nom = nomDuServeur(serveur.get());
}

[[noreturn]] void refuserReponse(const Serveur& serveur, const ReponseServeur& reponse) {
    ecrireErreur("boutique-init : le serveur %s a refusé : %s\n", serveur.nom.c_str(),
                 reponse.message.c_str());
    throw Refus{};
}

void exigerReponse(const Serveur& serveur, const ReponseServeur& reponse) {
    if (!reponse.fait) {
        refuserReponse(serveur, reponse);
    }
}

// What the server holds of a shop, and the token of the move that put it there.
struct EtatDuServeur {
    EtatBoutique etat = EtatBoutique::Absente;
    int version = 0;
    std::string jeton;
    // A shop a move may write over: none, or one moved back to the files.
    bool libre() const { return etat == EtatBoutique::Absente || etat == EtatBoutique::Demenagee; }
};

EtatDuServeur lireEtat(const Serveur& serveur) {
    EtatDuServeur lu;
    exigerReponse(serveur, lireEtatBoutique(serveur.get(), lu.etat, lu.version));
    if (lu.etat != EtatBoutique::Absente) {
        exigerReponse(serveur, lireJetonDeDemenagement(serveur.get(), lu.jeton));
    }
    return lu;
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
void ecrireSurLeServeur(const Serveur& serveur, const Boutique& boutique,
                        const std::string& jeton) {
    std::string sqlRoles;
    bool libre = true;
    bool prise = false;
    ReponseServeur reponse = prendreBoutiqueSeule(serveur.get(), ATTENTE_VERROU_MAX, prise);
    if (reponse.fait && !prise) {
        rendreAuxFichiers();
        ecrireErreur("boutique-init : %s\n", boutiqueOccupee(serveur.get(), serveur.nom).c_str());
        throw Refus{};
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
        ecrireErreur(
            "boutique-init : le serveur %s tient une boutique depuis peu (un autre déménagement "
            "?) : la boutique reste dans %s/ ; pour rejoindre celle du serveur, déplacez ses "
            "fichiers ailleurs, puis relancez.\n",
            serveur.nom.c_str(), DOSSIER_DONNEES);
        throw Refus{};
    }
    if (!reponse.fait) {
        if (reponse.connexionPerdue) {
            // The COMMIT may have been done or not: the token will tell the rerun.
            ecrireErreur(
                "boutique-init : le serveur %s n'a peut-être pas reçu la boutique : %s ; relancez "
                "boutique-init pour finir le déménagement.\n",
                serveur.nom.c_str(), reponse.message.c_str());
            throw Refus{};
        }
        // Refused, so not written: the files are still the shop, and take it back.
        rendreAuxFichiers();
        ecrireErreur(
            "boutique-init : le serveur %s a refusé la boutique : %s ; elle reste dans %s/, "
            "corrigez la cause, puis relancez.\n",
            serveur.nom.c_str(), reponse.message.c_str(), DOSSIER_DONNEES);
        throw Refus{};
    }
    if (!sqlRoles.empty()) {
        ecrire(
            "Les rôles de la boutique n'ont pas pu être créés (ce rôle n'en a pas le droit) : "
            "qu'un administrateur du serveur %s exécute, dans cette base :\n%s",
            serveur.nom.c_str(), sqlRoles.c_str());
    }
}

// Steps 5 and 6: the files into donnee/avant-serveur/, then the marker removed.
void rangerLesFichiers(const Serveur& serveur) {
    for (std::size_t i = 0; i < std::size(FICHIERS); ++i) {
        if (existe(FICHIERS[i]) && ::rename(FICHIERS[i], FICHIERS_AVANT[i]) != 0) {
            ecrireErreur("boutique-init : impossible de déplacer %s dans %s/ : %s\n", FICHIERS[i],
                         DOSSIER_AVANT, std::strerror(errno));
            throw Refus{};
        }
    }
    synchroniser(DOSSIER_AVANT);
    synchroniser(DOSSIER_DONNEES);
    retirer(MARQUE, DOSSIER_AVANT);
    ecrire(
        "Boutique déménagée sur le serveur %s : %s le désigne désormais, et les fichiers de "
        "%s/ sont gardés dans %s/.\n",
        serveur.nom.c_str(), FICHIER_SERVEUR, DOSSIER_DONNEES, DOSSIER_AVANT);
}

// Step 3: donnee/serveur.conf, the string on one line.
void ecrireConf(const std::string& chaine) {
    creer(FICHIER_SERVEUR, chaine + "\n", droitsParDefaut());
}

// Removes the marker of a return once it says nothing any more: the shop is marked moved out, or
// serveur.conf was removed by hand after the return was cut off and the shop is on the files.
void oublierLeRetour() {
    if (existe(MARQUE_RETOUR)) {
        retirer(MARQUE_RETOUR, DOSSIER_DONNEES);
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
        ecrireErreur(
            "boutique-init : %s/ existe déjà (les fichiers d'un déménagement précédent ?) : "
            "déplacez-le ailleurs, puis relancez.\n",
            DOSSIER_AVANT);
        throw Refus{};
    }
}

bool deplacer(const char* argument, SaisieDuMotDePasse saisir) {
    Marque marque;
    const bool reprise = lireMarque(marque);
    if (!reprise && argument == nullptr) {
        ecrireErreur("boutique-init : %s ne se lit pas : retirez-le, puis relancez.\n", MARQUE);
        throw Refus{};
    }
    if (reprise && argument != nullptr && marque.chaine != argument) {
        ecrireErreur(
            "boutique-init : un déménagement vers un autre serveur est en cours (%s) : lancez "
            "boutique-init sans option pour le finir.\n",
            MARQUE);
        throw Refus{};
    }
    const std::string chaine = reprise ? marque.chaine : argument;
    // The argument itself is not named: a string that holds a password must not be shown.
    const ConfigurationServeur configuration = verifierChaine(chaine);
    if (configuration.refus != RefusServeur::Aucun) {
        ecrireErreur("boutique-init : %s\n",
                     texteDuRefus(configuration, "la chaîne de connexion donnée").c_str());
        throw Refus{};
    }
    const bool conf = existe(FICHIER_SERVEUR);
    if (conf && !reprise) {
        ecrireErreur(
            "boutique-init : %s existe déjà : ce poste utilise déjà le serveur qu'il nomme "
            "(boutique-init --fichiers ramène sa boutique dans des fichiers).\n",
            FICHIER_SERVEUR);
        throw Refus{};
    }
    if (conf) {
        std::string texte;
        if (!lireTout(FICHIER_SERVEUR, texte) || texte != chaine + "\n") {
            ecrireErreur(
                "boutique-init : %s ne nomme pas le serveur du déménagement en cours (%s) : "
                "vérifiez lequel tient la boutique, puis retirez l'un ou l'autre.\n",
                FICHIER_SERVEUR, MARQUE);
            throw Refus{};
        }
    }
    Serveur serveur;
    connecter(serveur, chaine);
    const bool dossier = existe(DOSSIER_DONNEES);
    if (dossier) {
        reserverDonnee();
    }
    const EtatDuServeur etat = lireEtat(serveur);
    const bool fichiers = unFichierExiste();
    if (!reprise) {
        exigerSansAvantServeur();
        if (!etat.libre()) {
            if (fichiers) {
                ecrireErreur(
                    "boutique-init : le serveur %s tient déjà une boutique, et %s/ a ses propres "
                    "fichiers : déplacez-les ailleurs pour rejoindre celle du serveur, ou "
                    "choisissez un autre serveur.\n",
                    serveur.nom.c_str(), DOSSIER_DONNEES);
                throw Refus{};
            }
            // A new till, or a new store, joins the shop that the server holds.
            if (!dossier) {
                creerDonnee();
            }
            oublierLeRetour();
            ecrireConf(chaine);
            synchroniser(DOSSIER_DONNEES);
            ecrire("Ce poste utilise désormais la boutique du serveur %s (%s créé).\n",
                   serveur.nom.c_str(), FICHIER_SERVEUR);
            return true;
        }
    } else if (!etat.libre() && etat.jeton != marque.jeton) {
        ecrireErreur(
            "boutique-init : le serveur %s tient une boutique que ce déménagement n'y a pas mise "
            "(%s) : vérifiez lequel, du serveur ou de %s/avant-serveur/, tient la boutique, "
            "puis retirez le marqueur.\n",
            serveur.nom.c_str(), MARQUE, DOSSIER_DONNEES);
        throw Refus{};
    }
    if (reprise && !etat.libre()) {
        if (!conf) {
            // Sessions have used the files since: the server's copy may be behind them.
            ecrireErreur(
                "boutique-init : le serveur %s tient la boutique de ce déménagement, mais %s a "
                "été retiré : vérifiez lequel, du serveur ou de %s/, tient la boutique, puis "
                "retirez %s.\n",
                serveur.nom.c_str(), FICHIER_SERVEUR, DOSSIER_DONNEES, MARQUE);
            throw Refus{};
        }
        rangerLesFichiers(serveur);  // the server holds the shop already: from step 5
        return true;
    }
    Boutique boutique;
    chargerBoutique(boutique, saisir);
    std::string jeton = marque.jeton;
    if (!reprise) {
        jeton = jetonAuHasard();
        if (!dossier) {
            creerDonnee();
        }
        oublierLeRetour();
        if (::mkdir(DOSSIER_AVANT, 0777) != 0) {
            impossible("de créer", DOSSIER_AVANT);
        }
        synchroniser(DOSSIER_DONNEES);
        creer(MARQUE, jeton + "\n" + chaine + "\n", droitsParDefaut());
    }
    if (!conf) {
        ecrireConf(chaine);
        synchroniser(DOSSIER_DONNEES);
    }
    ecrireSurLeServeur(serveur, boutique, jeton);
    rangerLesFichiers(serveur);
    return true;
}

// ---- Back to the files.

// Takes (CLE_BOUTIQUE, OBJET_BOUTIQUE) exclusively, without waiting: every session holds it
// shared, so that none is open while it is held, and none opens.
bool prendreLaBoutique(const Serveur& serveur) {
    bool prise = false;
    exigerReponse(serveur, essayerVerrouConsultatif(serveur.get(), CLE_BOUTIQUE, OBJET_BOUTIQUE,
                                                    false, prise));
    return prise;
}

void exigerBoutiqueCourante(const Serveur& serveur, const EtatDuServeur& etat) {
    switch (etat.etat) {
        case EtatBoutique::Courante:
        case EtatBoutique::Demenagee:
            return;
        case EtatBoutique::Absente:
            ecrireErreur(
                "boutique-init : le serveur %s ne tient aucune boutique : rien à ramener.\n",
                serveur.nom.c_str());
            throw Refus{};
        case EtatBoutique::Ancienne:
            ecrireErreur(
                "boutique-init : %s : lancez boutique-init pour la mettre à jour, puis relancez.\n",
                schemaPlusAncien(serveur.nom, etat.version).c_str());
            throw Refus{};
        case EtatBoutique::Recente:
            ecrireErreur("boutique-init : %s\n",
                         schemaPlusRecent(serveur.nom, etat.version).c_str());
            throw Refus{};
    }
}

// The three files' texts for the shop the server holds (no password file when it has none).
struct Textes {
    Contenu articles;
    Contenu clients;
    Contenu motDePasse;
    bool avecMotDePasse = false;
    ~Textes() { explicit_bzero(motDePasse.octets, sizeof motDePasse.octets); }
};

void lireLaBoutique(const Serveur& serveur, Textes& textes) {
    pg_conn* c = serveur.get();
    InstantaneServeur t;
    std::string chiffre;
    int decalage = 0;
    bool present = false;
    ReponseServeur reponse = commencer(c, "REPEATABLE READ READ ONLY");
    if (reponse.fait) {
        reponse = lireTables(c, t);
    }
    if (reponse.fait) {
        reponse = lireMotDePasse(c, chiffre, decalage, present);
    }
    if (reponse.fait) {
        reponse = valider(c);
    } else {
        annuler(c);
    }
    exigerReponse(serveur, reponse);
    textes.articles = contenuArticles(t.ref, t.poids, t.volume, t.prix, t.nbArticles);
    textes.clients = contenuClients(t.numClient, t.cagnotte, t.etat, t.nbClients);
    textes.avecMotDePasse = present;
    if (present) {
        ajouterMotDePasse(textes.motDePasse, chiffre.c_str(), decalage);
    }
    explicit_bzero(chiffre.data(), chiffre.size());
}

// Creates the empty marker of a return, for good.
void marquerLeRetour() {
    const int fd = ::open(MARQUE_RETOUR, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          droitsParDefaut());
    if (fd < 0) {
        impossible("de créer", MARQUE_RETOUR);
    }
    ::close(fd);
    synchroniser(DOSSIER_DONNEES);
}

// Whether the file `chemin` holds exactly `contenu`: what a run cut off after writing it left.
bool tientDeja(const char* chemin, const Contenu& contenu) {
    std::string texte;
    return lireTout(chemin, texte) && texte.size() == contenu.taille &&
           std::memcmp(texte.data(), contenu.octets, contenu.taille) == 0;
}

void retirerConf(const Serveur& serveur) {
    retirer(FICHIER_SERVEUR, DOSSIER_DONNEES);
    ecrire(
        "Boutique ramenée du serveur %s dans les fichiers de %s/ ; %s est retiré, et le serveur "
        "ne la tient plus.\n",
        serveur.nom.c_str(), DOSSIER_DONNEES, FICHIER_SERVEUR);
}

bool ramener() {
    if (!existe(FICHIER_SERVEUR)) {
        ecrireErreur(
            "boutique-init : %s n'existe pas : la boutique de ce poste est déjà dans %s/.\n",
            FICHIER_SERVEUR, DOSSIER_DONNEES);
        throw Refus{};
    }
    if (existe(MARQUE)) {
        ecrireErreur(
            "boutique-init : un déménagement vers le serveur est en cours (%s) : lancez "
            "boutique-init sans option pour le finir, puis relancez.\n",
            MARQUE);
        throw Refus{};
    }
    const ConfigurationServeur configuration = lireConfigurationServeur(FICHIER_SERVEUR);
    if (configuration.refus != RefusServeur::Aucun) {
        ecrireErreur("boutique-init : %s\n", texteDuRefus(configuration, FICHIER_SERVEUR).c_str());
        throw Refus{};
    }
    Serveur serveur;
    connecter(serveur, configuration.chaine);
    reserverDonnee();
    if (!prendreLaBoutique(serveur)) {
        ecrireErreur("boutique-init : %s\n", boutiqueOccupee(serveur.get(), serveur.nom).c_str());
        throw Refus{};
    }
    const EtatDuServeur etat = lireEtat(serveur);
    exigerBoutiqueCourante(serveur, etat);
    const bool fichiers = unFichierExiste();
    if (etat.etat == EtatBoutique::Demenagee) {
        if (!fichiers) {
            ecrireErreur(
                "boutique-init : la boutique du serveur %s a déjà été ramenée dans des fichiers, "
                "mais %s/ n'en a aucun : cherchez-les sur le poste qui l'a ramenée.\n",
                serveur.nom.c_str(), DOSSIER_DONNEES);
            throw Refus{};
        }
        // A run cut off after marking the shop: only its marker and the conf were left.
        oublierLeRetour();
        retirerConf(serveur);
        return true;
    }
    Textes textes;
    lireLaBoutique(serveur, textes);
    const Contenu* contenus[] = {&textes.articles, &textes.clients,
                                 textes.avecMotDePasse ? &textes.motDePasse : nullptr};
    if (existe(MARQUE_RETOUR)) {
        // The files are those of a run cut off before the shop was marked; sessions may have
        // changed the server's shop since, so what it holds now is written again.
        for (std::size_t i = 0; i < std::size(FICHIERS); ++i) {
            if (existe(FICHIERS[i]) &&
                (contenus[i] == nullptr || !tientDeja(FICHIERS[i], *contenus[i]))) {
                retirer(FICHIERS[i], DOSSIER_DONNEES);
            }
        }
    } else {
        // A file already there is the user's, and is not overwritten.
        for (const char* chemin : FICHIERS) {
            if (existe(chemin)) {
                ecrireErreur(
                    "boutique-init : %s existe déjà et ne tient pas la boutique du serveur %s : "
                    "vérifiez d'où il vient, déplacez-le ailleurs, puis relancez.\n",
                    chemin, serveur.nom.c_str());
                throw Refus{};
            }
        }
        marquerLeRetour();
    }
    for (std::size_t i = 0; i < std::size(FICHIERS); ++i) {
        if (contenus[i] != nullptr && !existe(FICHIERS[i])) {
            const ResultatRemplacement cree =
                creerFichier(FICHIERS[i], *contenus[i],
                             FICHIERS[i] == FICHIER_MDP ? DROITS_MDP_NEUF : droitsParDefaut());
            if (!cree.fait()) {
                impossible("de créer", FICHIERS[i], cree.erreur);
            }
        }
    }
    ReponseServeur reponse = commencer(serveur.get(), "SERIALIZABLE");
    if (reponse.fait) {
        reponse = marquerDemenagee(serveur.get());
    }
    if (reponse.fait) {
        reponse = valider(serveur.get());
    } else {
        annuler(serveur.get());
    }
    if (!reponse.fait && reponse.connexionPerdue) {
        // The COMMIT may have been done: the files are kept, and a rerun reads the mark.
        ecrireErreur(
            "boutique-init : le serveur %s n'a peut-être pas marqué sa boutique comme ramenée : "
            "%s ; relancez boutique-init --fichiers pour finir le retour.\n",
            serveur.nom.c_str(), reponse.message.c_str());
        throw Refus{};
    }
    if (!reponse.fait) {
        ecrireErreur(
            "boutique-init : le serveur %s n'a pas pu marquer sa boutique comme ramenée : %s ; "
            "elle reste sur le serveur (retirez les fichiers écrits dans %s/ ou relancez "
            "boutique-init --fichiers).\n",
            serveur.nom.c_str(), reponse.message.c_str(), DOSSIER_DONNEES);
        throw Refus{};
    }
    retirer(MARQUE_RETOUR, DOSSIER_DONNEES);
    retirerConf(serveur);
    return true;
}

}  // namespace

bool demenagementInterrompu() {
    return existe(MARQUE);
}

bool demenagerVersServeur(const char* chaine, SaisieDuMotDePasse saisir) {
    try {
        return deplacer(chaine, saisir);
    } catch (const Refus&) {
        return false;
    }
}

bool ramenerDansFichiers() {
    try {
        return ramener();
    } catch (const Refus&) {
        return false;
    }
}
