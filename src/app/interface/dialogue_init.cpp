// boutique-init's dialogue: the checks of donnee/ before anything is asked, the questions of a
// new shop (its password typed twice, its shift) and what the tool says as it prepares it.
#include "app/interface/dialogue_init.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/flux.hpp"
#include "app/core_logic/console/lecture_cachee.hpp"
#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/magasin.hpp"
#include "app/core_logic/magasin/preparation.hpp"

namespace {

// Where the shop is prepared: the data directory, its two tables and the password file.
const PlacesDuMagasin& PLACES = placesDuMagasin();

// The shifts a random pick chooses from: 0 and 26 would leave the password as typed.
constexpr int DECALAGE_HASARD_MIN = 1;
constexpr int DECALAGE_HASARD_MAX = 25;

// Says which operation on `chemin` failed, with the system's reason (`erreur`, errno as the
// operation left it by default), and stops the tool.
[[noreturn]] void abandonner(const char* operation, const char* chemin, int erreur = errno) {
    ecrireErreur("boutique-init : impossible %s %s : %s\n", operation, chemin,
                 std::strerror(erreur));
    throw Abandon{};
}

enum class Entree { Absente, Presente, Illisible };

// What is at `chemin`: the entry itself (a symbolic link counts as present, even dangling),
// or, with `suivre`, what a link there leads to, as boutique itself opens it.
Entree examiner(const char* chemin, struct stat& etat, bool suivre = false) {
    if ((suivre ? ::stat(chemin, &etat) : ::lstat(chemin, &etat)) == 0) {
        return Entree::Presente;
    }
    return errno == ENOENT ? Entree::Absente : Entree::Illisible;
}

[[noreturn]] void refuserMotDePasseExistant() {
    ecrireErreur(
        "boutique-init : %s existe déjà, il n'est pas remplacé.\n"
        "Pour changer le mot de passe, choisissez 11 dans le menu responsable de boutique.\n",
        PLACES.motDePasse);
    throw Abandon{};
}

// A data file that is a symbolic link: boutique never reads through it nor replaces it, so it
// cannot be kept as the shop's file.
[[noreturn]] void refuserLien(const char* chemin) {
    ecrireErreur(
        "boutique-init : %s est un lien symbolique, que boutique ne lit pas : mettez le fichier "
        "lui-même à sa place.\n",
        chemin);
    throw Abandon{};
}

// Before anything is asked: a tool that will refuse in the end must not make the manager type
// a password first.
void verifierDossier() {
    struct stat etat {};
    // donnee/ may be a symbolic link to the shop's directory, as boutique accepts it.
    switch (examiner(PLACES.dossier, etat, true)) {
        case Entree::Absente:
            return;
        case Entree::Illisible:
            abandonner("d'examiner", PLACES.dossier);
        case Entree::Presente:
            break;
    }
    if (!S_ISDIR(etat.st_mode)) {
        ecrireErreur("boutique-init : %s existe mais n'est pas un dossier.\n", PLACES.dossier);
        throw Abandon{};
    }
    for (const char* chemin : PLACES.tables) {
        if (examiner(chemin, etat) == Entree::Presente && S_ISLNK(etat.st_mode)) {
            refuserLien(chemin);
        }
    }
    switch (examiner(PLACES.motDePasse, etat)) {
        case Entree::Absente:
            return;
        case Entree::Illisible:
            abandonner("d'examiner", PLACES.motDePasse);
        case Entree::Presente:
            refuserMotDePasseExistant();
    }
}

// Whether nothing but white space is left in `flux`.
bool resteBlanc(Flux& flux) {
    char mot[2];
    std::size_t longueur = 0;
    return convertirMot(flux, mot, sizeof mot, longueur) == Conversion::Fin;
}

bool estBlanche(const char* texte) {
    Flux flux;
    ouvrirFlux(flux, texte);
    return resteBlanc(flux);
}

// One typing of the new password, asked until it is a single word of 1 to 20 characters;
// returns its length. A second word on the line is refused rather than dropped: the manager
// would believe the password holds it. A zero byte (Ctrl-@) is refused too: the login compares
// whole words and could never match one that holds it.
std::size_t lireTypage(const char* invite, char (&mdp)[MDP_TAMPON]) {
    for (;;) {
        ecrire("%s", invite);
        std::size_t longueur = 0;
        lireMotCache(mdp, sizeof mdp, longueur);
        char reste[TAILLE_BLOC];
        const Effaceur effaceReste(reste);
        std::size_t longueurReste = 0;
        lireLigne(reste, sizeof reste, longueurReste);
        effacerSaisieLue();
        if (longueurReste >= sizeof reste || !estBlanche(reste)) {
            ecrireErreur("Le mot de passe doit être un seul mot, sans espace. Recommencez.\n");
        } else if (longueur > MDP_LONGUEUR_MAX) {
            ecrireErreur("Le mot de passe a plus de %zu caractères. Recommencez.\n",
                         MDP_LONGUEUR_MAX);
        } else if (std::memchr(mdp, '\0', longueur) != nullptr) {
            ecrireErreur(
                "Le mot de passe ne peut pas contenir de caractère nul (Ctrl-@). Recommencez.\n");
        } else {
            return longueur;
        }
        explicit_bzero(mdp, sizeof mdp);
    }
}

// The new password, typed twice until both typings agree; only the first is kept.
void lireMotDePasse(char (&premier)[MDP_TAMPON], char (&second)[MDP_TAMPON]) {
    for (;;) {
        const std::size_t longueur = lireTypage(
            "Nouveau mot de passe responsable (1 à 20 caractères, sans espace) : ", premier);
        const bool identiques = lireTypage("Retapez-le : ", second) == longueur &&
                                std::memcmp(premier, second, longueur) == 0;
        explicit_bzero(second, sizeof second);
        if (identiques) {
            return;
        }
        explicit_bzero(premier, sizeof premier);
        ecrireErreur("Les deux saisies ne sont pas identiques. Recommencez.\n");
    }
}

int decalageAuHasard() {
    std::uniform_int_distribution<int> tirage(DECALAGE_HASARD_MIN, DECALAGE_HASARD_MAX);
    try {
        std::random_device source;
        return tirage(source);
    } catch (const std::exception&) {
        // No source of randomness on this system: the clock still varies from shop to shop.
        std::minstd_rand secours(static_cast<unsigned>(::time(nullptr)));
        return tirage(secours);
    }
}

// The shift: a whole line holding one number, 0 or more, or nothing for a random one. The
// line is read whole because the shared readers skip an empty line in search of a value. What
// the shift does is said once, before the first asking.
int lireDecalage() {
    static constexpr const char* INVITE =
        "Entrez un décalage (0 ou plus), ou appuyez sur Entrée pour un décalage au hasard : ";
    ecrire(
        "Le décalage chiffre le mot de passe enregistré : chaque lettre avance d'autant dans "
        "l'alphabet (0 ou un multiple de 26 le laisse lisible).\n");
    ecrire("%s", INVITE);
    for (;;) {
        char ligne[TAILLE_BLOC];
        std::size_t longueur = 0;
        if (!lireLigne(ligne, sizeof ligne, longueur)) {
            throw FinDeSaisie{};
        }
        if (longueur < sizeof ligne) {
            Flux flux;
            ouvrirFlux(flux, ligne);
            int decalage = 0;
            switch (convertirEntier(flux, decalage)) {
                case Conversion::Fin: {
                    const int hasard = decalageAuHasard();
                    ecrire("Décalage choisi au hasard : %d\n", hasard);
                    return hasard;
                }
                case Conversion::Reussie:
                    if (decalage >= 0 && resteBlanc(flux)) {
                        return decalage;
                    }
                    break;
                case Conversion::Echouee:
                    break;
            }
        }
        ecrireErreur("Le décalage doit être un nombre entier, 0 ou plus. Recommencez.\n");
        ecrire("%s", INVITE);
    }
}

// Creates donnee/ and the empty data files that are missing; existing ones are left as they are.
void preparerDonnees() {
    const Resultat dossier = creerDossierDuMagasin();
    if (dossier.fait()) {
        ecrire("Dossier %s/ créé.\n", PLACES.dossier);
    } else if (dossier.erreur != EEXIST) {
        abandonner("de créer", PLACES.dossier, dossier.erreur);
    }
    // Held until the tool ends: no session loads or saves while the files are being made.
    const Resultat reserve = reserverMagasin();
    switch (reserve.issue) {
        case Issue::Fait:
            break;
        case Issue::AReessayer:
        case Issue::Occupe:
            ecrireErreur(
                "boutique-init : une autre session utilise déjà %s/ ; réessayez plus tard.\n",
                PLACES.dossier);
            throw Abandon{};
        case Issue::Interdit:
            signalerInterdit("boutique-init : ", reserve.erreur);
            throw Abandon{};
        case Issue::Serveur:
        case Issue::Echec:
            abandonner("de verrouiller", PLACES.dossier, reserve.erreur);
    }
    for (const char* chemin : PLACES.tables) {
        struct stat etat {};
        switch (examiner(chemin, etat)) {
            case Entree::Presente:
                if (S_ISLNK(etat.st_mode)) {
                    refuserLien(chemin);
                }
                ecrire("%s existe déjà : gardé tel quel.\n", chemin);
                break;
            case Entree::Illisible:
                abandonner("d'examiner", chemin);
            case Entree::Absente: {
                const Resultat table = creerTableVide(chemin);
                if (!table.fait()) {
                    abandonner("de créer", chemin, table.erreur);
                }
                ecrire("%s créé, vide.\n", chemin);
                break;
            }
        }
    }
    // Made before the data files, the lock file takes their group and rights only now.
    finirPreparation();
}

// Writes the password file, readable by its owner alone, only if there is none: a file made
// meanwhile by someone else is refused rather than replaced, and a kill at any moment leaves
// either no password file or a whole one.
void enregistrer(char* mdp, int decalage) {
    const Resultat mdpCree = creerPremierMotDePasse(mdp, decalage);
    if (!mdpCree.fait()) {
        if (mdpCree.erreur == EEXIST) {
            refuserMotDePasseExistant();
        }
        ecrireErreur("boutique-init : le mot de passe n'a pas été enregistré.\n");
        throw Abandon{};
    }
    ecrire("Mot de passe enregistré dans %s.\n", PLACES.motDePasse);
}

// The new password, typed twice, and the shift, as a new shop's are asked.
int lireReponses(char (&premier)[MDP_TAMPON], char (&second)[MDP_TAMPON]) {
    // boutique often reads the same input next (the demo, a script): only the lines answered
    // here are taken from it.
    lireSansAvance();
    lireMotDePasse(premier, second);
    return lireDecalage();
}

// ---- A shop on the server that donnee/serveur.conf names ----

[[noreturn]] void refuserBoutiqueExistante() {
    ecrireErreur(
        "boutique-init : la boutique du serveur %s existe déjà, elle n'est pas remplacée : pour "
        "changer le mot de passe, choisissez 11 dans le menu responsable de boutique.\n",
        serveurDuMagasin().c_str());
    throw Abandon{};
}

[[noreturn]] void refuserServeur() {
    signalerServeur("boutique-init : ");
    throw Abandon{};
}

// The statements an administrator must run when this role could not create the shop's roles.
void direSqlRoles(const std::string& sqlRoles) {
    if (sqlRoles.empty()) {
        return;
    }
    ecrire(
        "Les rôles de la boutique n'ont pas pu être créés (ce rôle n'en a pas le droit) : qu'un "
        "administrateur du serveur %s exécute, dans cette base :\n%s",
        serveurDuMagasin().c_str(), sqlRoles.c_str());
}

// Data files in donnee/ beside serveur.conf are a shop that the server does not hold: a new one
// prepared there would leave them aside, unused, as if lost.
void verifierSansFichiers() {
    const char* const chemins[] = {PLACES.tables[0], PLACES.tables[1], PLACES.motDePasse};
    for (const char* chemin : chemins) {
        struct stat etat {};
        if (examiner(chemin, etat) != Entree::Absente) {
            ecrireErreur(
                "boutique-init : %s est là, mais la boutique est sur le serveur %s : pour y "
                "porter la boutique de %s/, retirez %s et lancez boutique-init --serveur.\n",
                chemin, serveurDuMagasin().c_str(), PLACES.dossier, FICHIER_SERVEUR);
            throw Abandon{};
        }
    }
}

// A shop moved back to the files: the folders that pointed to it must join another, and one
// prepared in its place by mistake would be joined as if it were the shop.
[[noreturn]] void refuserBoutiqueRamenee() {
    ecrireErreur(
        "boutique-init : %s : pour rejoindre une boutique, boutique-init --rejoindre 'CHAÎNE' ; "
        "pour en préparer une nouvelle, vide, à sa place, boutique-init --nouvelle.\n",
        boutiqueRamenee(serveurDuMagasin()).c_str());
    throw Abandon{};
}

int preparerSurServeur(bool nouvelle) {
    EtatBoutique etat = EtatBoutique::Absente;
    int version = 0;
    if (!boutiqueDuServeur(etat, version).fait()) {
        refuserServeur();
    }
    std::string sqlRoles;
    switch (etat) {
        case EtatBoutique::Courante:
            refuserBoutiqueExistante();
        case EtatBoutique::Recente:
            ecrireErreur("boutique-init : %s\n",
                         schemaPlusRecent(serveurDuMagasin(), version).c_str());
            throw Abandon{};
        case EtatBoutique::Ancienne: {
            const Resultat migree = migrerBoutiqueServeur(version, sqlRoles);
            if (migree.issue == Issue::Occupe) {
                ecrireErreur(
                    "boutique-init : la boutique du serveur %s a changé pendant sa mise à jour "
                    "(une autre boutique-init ?) : relancez boutique-init.\n",
                    serveurDuMagasin().c_str());
                throw Abandon{};
            }
            if (!migree.fait()) {
                refuserServeur();
            }
            ecrire(
                "Boutique du serveur %s mise à jour : schéma version %d, désormais version %d.\n",
                serveurDuMagasin().c_str(), version, VERSION_SCHEMA);
            direSqlRoles(sqlRoles);
            return 0;
        }
        case EtatBoutique::Demenagee:
            if (!nouvelle) {
                refuserBoutiqueRamenee();
            }
            break;
        case EtatBoutique::Absente:
            break;
    }
    verifierSansFichiers();
    // Its tables are brought to this version, which only their owner may do: refused before
    // anything is asked.
    if (etat == EtatBoutique::Demenagee && !verifierProprietaire().fait()) {
        refuserServeur();
    }
    ecrire("Préparation de la boutique sur le serveur %s.\n", serveurDuMagasin().c_str());
    char premier[MDP_TAMPON];
    char second[MDP_TAMPON];
    const Effaceur effacePremier(premier);
    const Effaceur effaceSecond(second);
    const int decalage = lireReponses(premier, second);
    // The schema, its empty tables and the password in one transaction: all of it or nothing.
    const Resultat prepare = preparerBoutiqueServeur(premier, decalage, sqlRoles);
    if (prepare.issue == Issue::Occupe) {
        refuserBoutiqueExistante();
    }
    if (!prepare.fait()) {
        refuserServeur();
    }
    ecrire("Boutique préparée sur le serveur %s : catalogue et registre vides.\n",
           serveurDuMagasin().c_str());
    ecrire("Mot de passe enregistré sur le serveur.\n");
    direSqlRoles(sqlRoles);
    return 0;
}

// Whether donnee/serveur.conf puts the shop on a server, which is then reached before anything
// else is done.
bool boutiqueSurUnServeur() {
    if (!joindreServeur().fait()) {
        refuserServeur();
    }
    return sorteDuMagasin() == SorteDeMagasin::Serveur;
}

}  // namespace

int preparer(bool nouvelle) {
    if (boutiqueSurUnServeur()) {
        return preparerSurServeur(nouvelle);
    }
    verifierDossier();
    ecrire("Préparation de la boutique dans ce dossier.\n");
    char premier[MDP_TAMPON];
    char second[MDP_TAMPON];
    const Effaceur effacePremier(premier);
    const Effaceur effaceSecond(second);
    const int decalage = lireReponses(premier, second);
    // Only now, with every answer in hand, is anything written: an input that ends early
    // leaves the directory as it was.
    preparerDonnees();
    enregistrer(premier, decalage);
    return 0;
}

// The dialogue of a new shop's first password, for a move to a server that finds no password
// file: the same questions as preparer's.
void saisirPourLeServeur(char* mdp, int& decalage) {
    char premier[MDP_TAMPON];
    char second[MDP_TAMPON];
    const Effaceur effacePremier(premier);
    const Effaceur effaceSecond(second);
    ecrire("%s n'existe pas : choisissez le mot de passe du responsable.\n", PLACES.motDePasse);
    decalage = lireReponses(premier, second);
    std::memcpy(mdp, premier, MDP_TAMPON);
}
