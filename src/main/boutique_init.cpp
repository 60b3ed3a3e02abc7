// boutique-init: prepares donnee/ and the first manager password of a new shop.
#include <cstring>

#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/demenagement/demenagement.hpp"
#include "app/core_logic/magasin/etat.hpp"
#include "app/core_logic/magasin/magasin.hpp"
#include "app/interface/dialogue_init.hpp"
#include "app/interface/dire_demenagement.hpp"
#include "app/interface/dire_etat.hpp"
#include "main/version.hpp"

namespace {

constexpr int STATUT_ECHEC = 1;
// Kept apart from STATUT_ECHEC so that a caller can tell a command line that was not understood,
// where nothing was attempted, from a recognised action that failed.
constexpr int STATUT_USAGE = 2;

constexpr const char* USAGE =
    "usage : boutique-init [--serveur 'CHAÎNE' | --rejoindre 'CHAÎNE' | --fichiers | --envoyer | "
    "--nouvelle | --etat | --help | --version] (dans le dossier de la boutique)\n";
constexpr const char* AIDE =
    "Prépare, dans le dossier courant, donnee/ et le mot de passe du responsable d'une\n"
    "nouvelle boutique : il demande le mot de passe deux fois, puis le décalage.\n"
    "  --serveur 'CHAÎNE'  déménage la boutique de donnee/ sur le serveur PostgreSQL que\n"
    "                      nomme la chaîne de connexion (ou fait rejoindre à ce poste la\n"
    "                      boutique qu'il tient déjà) ; ses fichiers vont dans\n"
    "                      donnee/avant-serveur/\n"
    "  --rejoindre 'CHAÎNE'\n"
    "                      fait utiliser à ce poste la boutique que tient le serveur de la\n"
    "                      chaîne, à la place de celle qu'il utilisait : donnee/serveur.conf\n"
    "                      est créé ou remplacé\n"
    "  --fichiers          ramène la boutique du serveur dans les fichiers de donnee/\n"
    "  --envoyer           envoie au serveur les sauvegardes gardées sur ce poste\n"
    "  --nouvelle          prépare une boutique neuve, vide, même à la place d'une boutique\n"
    "                      ramenée dans des fichiers que tient le serveur de serveur.conf\n"
    "  --etat              dit où en est la boutique de ce dossier, une ligne par fait, sans\n"
    "                      rien changer ; code 0 quand une caisse peut s'y ouvrir\n"
    "  --help              affiche cette aide\n"
    "  --version           affiche la version\n"
    "Voir boutique-init(1).\n";

// Sends the saves kept on this folder, as the next session would: 0 once none is left kept and
// none was set aside.
int envoyer() {
    // Called with no Ouverture, unlike the run in lancerBoutique, which names the manager's or the
    // till's.
    const Resultat ouvert = choisirMagasin();
    if (!ouvert.fait()) {
        if (ouvert.issue == Issue::Serveur) {
            signalerServeur("boutique-init : ");
        } else if (ouvert.issue == Issue::Interdit) {
            signalerInterdit("boutique-init : ", ouvert.erreur);
        } else {
            ecrireErreur("boutique-init : la boutique est tenue ailleurs ; réessayez plus tard.\n");
        }
        // The store is closed on this path too, so both ways out of the function leave it closed.
        fermerMagasin();
        return STATUT_ECHEC;
    }
    // The answer is taken while the store is still open and held in a local, because the exit
    // status is decided only after the close.
    const bool envoyees = sauvegardesEnvoyees();
    fermerMagasin();
    return envoyees ? 0 : STATUT_ECHEC;
}

}  // namespace

// The first branch that matches serves the run, so their order counts: an interrupted move is
// looked for before preparer can start a new shop. The last branch is reached only with no
// argument or with --nouvelle alone.
int main(int argc, char** argv) {
    // Every connection of the tool, the moves' included, shows the server who makes it.
    nommerLePoste("boutique-init");
    // Plain boutique-init, and one allowed to prepare a new shop over a shop moved out.
    const bool nouvelle = argc == 2 && std::strcmp(argv[1], "--nouvelle") == 0;
    int statut = 0;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        ecrire("%s%s", USAGE, AIDE);
    } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        ecrire("boutique-init (boutique) %s\nLicence MIT.\n", VERSION_BOUTIQUE);
    } else if (argc == 2 && std::strcmp(argv[1], "--etat") == 0) {
        statut = direLEtat(rapportDEtat()) ? 0 : STATUT_ECHEC;
    } else if ((argc == 3 && std::strcmp(argv[1], "--serveur") == 0) ||
               (argc == 2 && std::strcmp(argv[1], "--fichiers") == 0) ||
               ((argc == 1 || nouvelle) && demenagementInterrompu())) {
        // demenagementInterrompu is asked only when there is no argument or --nouvelle, since the
        // tests before it short-circuit; --serveur and --fichiers come here whatever it would
        // answer.
        try {
            // With two arguments and not --nouvelle, only --fichiers can be here, so the shop
            // comes back to files. Otherwise argc is 3 and argv[2] is the connection string, or an
            // interrupted move is taken up with a null string.
            const CompteRendu compte =
                argc == 2 && !nouvelle
                    ? ramenerDansFichiers()
                    : demenagerVersServeur(argc == 3 ? argv[2] : nullptr, saisirPourLeServeur);
            statut = direLeDemenagement(compte) ? 0 : STATUT_ECHEC;
        } catch (const FinDeSaisie&) {
            ecrireErreur("boutique-init : fin de la saisie, la boutique n'a pas été déménagée.\n");
            statut = STATUT_ECHEC;
        }
    } else if (argc == 3 && std::strcmp(argv[1], "--rejoindre") == 0) {
        // The string is required: --rejoindre alone has argc 2, matches no branch above or below,
        // and ends in the usage message with status 2.
        statut = direLeDemenagement(rejoindreUneBoutique(argv[2])) ? 0 : STATUT_ECHEC;
    } else if (argc == 2 && std::strcmp(argv[1], "--envoyer") == 0) {
        statut = envoyer();
    } else if (argc > 1 && !nouvelle) {
        // Also reached by a known option with the wrong number of arguments, such as --serveur
        // without its string or --nouvelle followed by another word.
        ecrireErreur("%s", USAGE);
        statut = STATUT_USAGE;
    } else {
        try {
            statut = preparer(nouvelle);
        } catch (const FinDeSaisie&) {
            ecrireErreur("boutique-init : fin de la saisie, rien n'a été écrit.\n");
            statut = STATUT_ECHEC;
        } catch (const Abandon&) {
            // Only the status is set here; unlike the end of input, this case prints nothing at
            // this level.
            statut = STATUT_ECHEC;
        }
    }
    // The branches set statut instead of returning, so the text that ecrire has buffered is
    // flushed here whichever one ran.
    viderSortie();
    return statut;
}
