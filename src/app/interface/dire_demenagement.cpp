// What boutique-init says of a move of the shop, each text once.
#include "app/interface/dire_demenagement.hpp"

#include <cstring>

#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/demenagement/demenagement.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/magasin.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/tables.hpp"

namespace {

// Says a move done, on standard output.
void direFait(const CompteRendu& c) {
    // Borrowed from `c.serveur`, so it holds only while the report lives unchanged; the const
    // reference covers the whole call.
    const char* serveur = c.serveur.c_str();
    // Reached only when `c.fait()` holds. An end that counts as done but has no case here falls to
    // the default and prints nothing, so a new kind of success needs its own text.
    switch (c.fin) {
        // The second message puts `c.sqlPostes` straight before "puis" with no line break of its
        // own: the SQL text has to end with a newline for "puis" to start a fresh line. An empty
        // text would leave the sentence without its statements.
        case FinDuDemenagement::Demenagee:
            ecrire(
                "Boutique déménagée sur le serveur %s : %s le désigne désormais, et les fichiers "
                "de %s/ sont gardés dans %s/.\n",
                serveur, FICHIER_SERVEUR, DOSSIER_DONNEES, DOSSIER_AVANT_SERVEUR);
            // What the other posts need next: their logins given the shop's roles, then each
            // joins it.
            ecrire(
                "Pour que les autres postes la rejoignent, qu'un administrateur du serveur %s "
                "donne à chaque rôle de connexion celui de son poste, dans cette base, s'il ne "
                "l'a déjà fait :\n%spuis, sur chaque poste, avec son rôle : boutique-init "
                "--rejoindre 'CHAÎNE'\n",
                serveur, c.sqlPostes.c_str());
            return;
        // Both ends leave this post using the server's shop and share one sentence; the last word
        // alone tells them apart, "créé" for Rejointe and "remplacé" for Remplacee.
        case FinDuDemenagement::Rejointe:
        case FinDuDemenagement::Remplacee:
            ecrire("Ce poste utilise désormais la boutique du serveur %s (%s %s).\n", serveur,
                   FICHIER_SERVEUR, c.fin == FinDuDemenagement::Rejointe ? "créé" : "remplacé");
            return;
        case FinDuDemenagement::Ramenee:
            ecrire(
                "Boutique ramenée du serveur %s dans les fichiers de %s/ ; %s est retiré, et le "
                "serveur ne la tient plus.\n",
                serveur, DOSSIER_DONNEES, FICHIER_SERVEUR);
            return;
        default:
            return;
    }
}

// Says a refusal of the files, the system or the store's modules, on standard error; false when
// `c` is not one of those.
bool direRefusDesFichiers(const CompteRendu& c) {
    // The result steers the chain in direLeDemenagement: true means the message is written and the
    // search stops, false passes the report on. A case that printed and then returned false would
    // let a later function look at the same report again.
    switch (c.fin) {
        // `c.operation` follows "impossible" directly, so it must bring its own preposition, as
        // abandonner's "de créer" does in the preparation dialogue. The reason comes from the
        // error number kept in the report, not from errno, which other calls may have changed by
        // now.
        case FinDuDemenagement::Impossible:
            ecrireErreur("boutique-init : impossible %s %s : %s\n", c.operation, c.chemin,
                         std::strerror(c.erreur));
            return true;
        // Only the file that could not be moved comes from the report; the destination is fixed in
        // the text.
        case FinDuDemenagement::NonDeplace:
            ecrireErreur("boutique-init : impossible de déplacer %s dans %s/ : %s\n", c.chemin,
                         DOSSIER_AVANT_SERVEUR, std::strerror(c.erreur));
            return true;
        case FinDuDemenagement::DonneeOccupee:
            ecrireErreur(
                "boutique-init : une autre session utilise déjà %s/ ; réessayez plus tard.\n",
                DOSSIER_DONNEES);
            return true;
        case FinDuDemenagement::DonneeInterdite:
            signalerInterdit("boutique-init : ", c.erreur);
            return true;
        // `c.detail` is already the full explanation, so it gets just the tool's prefix and the
        // end of line.
        case FinDuDemenagement::Dit:
            ecrireErreur("boutique-init : %s\n", c.detail.c_str());
            return true;
        // TAILLE_MAX is passed twice, as the limit exceeded and as the count to come down to, both
        // 100. In "%de" the letter e is plain text that makes the French ordinal: record 101 reads
        // "101e".
        case FinDuDemenagement::Deborde:
            ecrireErreur(
                "boutique-init : %s a plus de %d enregistrements : la lecture s'arrête au %de "
                "(ligne %d) ; ramenez-le à %d, puis relancez.\n",
                c.chemin, TAILLE_MAX, c.enregistrement, c.ligne, TAILLE_MAX);
            return true;
        // Unlike Deborde, the trouble is the record itself and not the number of them, so the user
        // is told to correct it rather than to shorten the file. Record and line are given
        // separately.
        case FinDuDemenagement::Illisible:
            ecrireErreur(
                "boutique-init : %s ne se lit pas en entier : la lecture s'arrête à son "
                "enregistrement %d (ligne %d), qui ne se lit pas ; corrigez-le, puis relancez.\n",
                c.chemin, c.enregistrement, c.ligne);
            return true;
        // The user may also remove the file: a move that finds no password file asks for a new
        // password, through saisirPourLeServeur.
        case FinDuDemenagement::MotDePasseIllisible:
            ecrireErreur(
                "boutique-init : %s ne tient pas un mot de passe lisible (un mot de 1 à %zu "
                "caractères et son décalage) : corrigez-le, ou retirez-le pour en choisir un "
                "nouveau, puis relancez.\n",
                FICHIER_MDP, MDP_LONGUEUR_MAX);
            return true;
        default:
            return false;
    }
}

// Says a refusal of the move to a server, on standard error; false when `c` is not one.
bool direRefusVersServeur(const CompteRendu& c) {
    const char* serveur = c.serveur.c_str();
    switch (c.fin) {
        case FinDuDemenagement::MarqueIllisible:
            ecrireErreur("boutique-init : %s ne se lit pas : retirez-le, puis relancez.\n",
                         FICHIER_DEMENAGEMENT);
            return true;
        // The pending move has to be finished first, so the advice is to run the tool without an
        // option, which takes no new server.
        case FinDuDemenagement::AutreDemenagement:
            ecrireErreur(
                "boutique-init : un déménagement vers un autre serveur est en cours (%s) : "
                "lancez boutique-init sans option pour le finir.\n",
                FICHIER_DEMENAGEMENT);
            return true;
        case FinDuDemenagement::ConfExiste:
            ecrireErreur(
                "boutique-init : %s existe déjà : ce poste utilise déjà le serveur qu'il nomme "
                "(boutique-init --fichiers ramène sa boutique dans des fichiers).\n",
                FICHIER_SERVEUR);
            return true;
        // Here the configuration and the marker disagree about the server. The message asks the
        // user to find out which one holds the shop before removing either, since the wrong choice
        // would point this post away from it.
        case FinDuDemenagement::ConfAutre:
            ecrireErreur(
                "boutique-init : %s ne nomme pas le serveur du déménagement en cours (%s) : "
                "vérifiez lequel tient la boutique, puis retirez l'un ou l'autre.\n",
                FICHIER_SERVEUR, FICHIER_DEMENAGEMENT);
            return true;
        // Two shops exist, one on the server and one in the files, and neither is overwritten: the
        // user moves the files away or picks another server. PriseEntreTemps describes the same
        // clash when the server's shop has only just appeared.
        case FinDuDemenagement::ServeurPlein:
            ecrireErreur(
                "boutique-init : le serveur %s tient déjà une boutique, et %s/ a ses propres "
                "fichiers : déplacez-les ailleurs pour rejoindre celle du serveur, ou "
                "choisissez un autre serveur.\n",
                serveur, DOSSIER_DONNEES);
            return true;
        // The folder name "avant-serveur" is spelt out in this text after DOSSIER_DONNEES, while
        // other messages use DOSSIER_AVANT_SERVEUR; renaming the folder means changing this line
        // as well.
        case FinDuDemenagement::BoutiqueEtrangere:
            ecrireErreur(
                "boutique-init : le serveur %s tient une boutique que ce déménagement n'y a pas "
                "mise (%s) : vérifiez lequel, du serveur ou de %s/avant-serveur/, tient la "
                "boutique, puis retirez le marqueur.\n",
                serveur, FICHIER_DEMENAGEMENT, DOSSIER_DONNEES);
            return true;
        // The counterpart of BoutiqueEtrangere: the server's shop does come from this move, but
        // the file that names the server is gone. What must be removed at the end is again the
        // marker.
        case FinDuDemenagement::ConfRetiree:
            ecrireErreur(
                "boutique-init : le serveur %s tient la boutique de ce déménagement, mais %s a "
                "été retiré : vérifiez lequel, du serveur ou de %s/, tient la boutique, puis "
                "retirez %s.\n",
                serveur, FICHIER_SERVEUR, DOSSIER_DONNEES, FICHIER_DEMENAGEMENT);
            return true;
        case FinDuDemenagement::AvantServeurExiste:
            ecrireErreur(
                "boutique-init : %s/ existe déjà (les fichiers d'un déménagement précédent ?) : "
                "déplacez-le ailleurs, puis relancez.\n",
                DOSSIER_AVANT_SERVEUR);
            return true;
        case FinDuDemenagement::RefusStatement:
            ecrireErreur("boutique-init : le serveur %s a refusé : %s\n", serveur,
                         c.detail.c_str());
            return true;
        case FinDuDemenagement::PriseEntreTemps:
            ecrireErreur(
                "boutique-init : le serveur %s tient une boutique depuis peu (un autre "
                "déménagement ?) : la boutique reste dans %s/ ; pour rejoindre celle du serveur, "
                "déplacez ses fichiers ailleurs, puis relancez.\n",
                serveur, DOSSIER_DONNEES);
            return true;
        // A definite refusal, so the text can state that the shop is still in the files.
        // PeutEtreRecue, below, is the uncertain case: it does not say which side holds the shop
        // and asks for a new run to finish the move.
        case FinDuDemenagement::BoutiqueRefusee:
            ecrireErreur(
                "boutique-init : le serveur %s a refusé la boutique : %s ; elle reste dans %s/, "
                "corrigez la cause, puis relancez.\n",
                serveur, c.detail.c_str(), DOSSIER_DONNEES);
            return true;
        case FinDuDemenagement::PeutEtreRecue:
            ecrireErreur(
                "boutique-init : le serveur %s n'a peut-être pas reçu la boutique : %s ; relancez "
                "boutique-init pour finir le déménagement.\n",
                serveur, c.detail.c_str());
            return true;
        default:
            return false;
    }
}

// Says a refusal of the return to the files, on standard error.
void direRefusVersFichiers(const CompteRendu& c) {
    const char* serveur = c.serveur.c_str();
    // This is the last function tried and it returns nothing. A refusal without a case in any of
    // the four switches ends here in silence, leaving the caller only the false result.
    switch (c.fin) {
        case FinDuDemenagement::DejaDansFichiers:
            ecrireErreur(
                "boutique-init : %s n'existe pas : la boutique de ce poste est déjà dans %s/.\n",
                FICHIER_SERVEUR, DOSSIER_DONNEES);
            return;
        case FinDuDemenagement::DemenagementEnCours:
            ecrireErreur(
                "boutique-init : un déménagement vers le serveur est en cours (%s) : lancez "
                "boutique-init sans option pour le finir, puis relancez.\n",
                FICHIER_DEMENAGEMENT);
            return;
        // The waiting saves are meant for the server, so they must be sent before the shop leaves
        // it.
        case FinDuDemenagement::SauvegardesEnAttente:
            ecrireErreur(
                "boutique-init : des sauvegardes gardées sur ce poste attendent d'être envoyées "
                "(%s/en-attente/) : envoyez-les d'abord : boutique-init --envoyer.\n",
                DOSSIER_DONNEES);
            return;
        case FinDuDemenagement::RienARamener:
            ecrireErreur(
                "boutique-init : le serveur %s ne tient aucune boutique : rien à ramener.\n",
                serveur);
            return;
        // The string that schemaPlusAncien gives stays alive until the call ends, so its `c_str()`
        // can be passed directly; storing that pointer for later use would not be sound.
        case FinDuDemenagement::SchemaAncien:
            ecrireErreur(
                "boutique-init : %s : lancez boutique-init pour la mettre à jour, puis relancez.\n",
                schemaPlusAncien(c.serveur, c.version).c_str());
            return;
        case FinDuDemenagement::SchemaRecent:
            ecrireErreur("boutique-init : %s\n", schemaPlusRecent(c.serveur, c.version).c_str());
            return;
        case FinDuDemenagement::DejaRamenee:
            ecrireErreur(
                "boutique-init : la boutique du serveur %s a déjà été ramenée dans des fichiers, "
                "mais %s/ n'en a aucun : cherchez-les sur le poste qui l'a ramenée.\n",
                serveur, DOSSIER_DONNEES);
            return;
        case FinDuDemenagement::FichierEtranger:
            ecrireErreur(
                "boutique-init : %s existe déjà et ne tient pas la boutique du serveur %s : "
                "vérifiez d'où il vient, déplacez-le ailleurs, puis relancez.\n",
                c.chemin, serveur);
            return;
        // As in the move to a server, doubt and certainty have separate texts: here the mark may
        // or may not be set, and a rerun settles it. MarqueRefusee is certain, so it says that the
        // shop stays on the server and what to do with the files already written.
        case FinDuDemenagement::MarquePeutEtre:
            ecrireErreur(
                "boutique-init : le serveur %s n'a peut-être pas marqué sa boutique comme "
                "ramenée : %s ; relancez boutique-init --fichiers pour finir le retour.\n",
                serveur, c.detail.c_str());
            return;
        case FinDuDemenagement::MarqueRefusee:
            ecrireErreur(
                "boutique-init : le serveur %s n'a pas pu marquer sa boutique comme ramenée : "
                "%s ; elle reste sur le serveur (retirez les fichiers écrits dans %s/ ou "
                "relancez boutique-init --fichiers).\n",
                serveur, c.detail.c_str(), DOSSIER_DONNEES);
            return;
        default:
            return;
    }
}

// Says a refusal of --rejoindre, on standard error; false when `c` is not one.
bool direRefusRejoindre(const CompteRendu& c) {
    const char* serveur = c.serveur.c_str();
    switch (c.fin) {
        // The name "retour-en-cours" is written out in the text, so it has to follow any change of
        // that marker's name.
        case FinDuDemenagement::RetourEnCours:
            ecrireErreur(
                "boutique-init : un retour de la boutique dans les fichiers est en cours "
                "(%s/retour-en-cours) : lancez boutique-init --fichiers pour le finir.\n",
                DOSSIER_DONNEES);
            return true;
        case FinDuDemenagement::FichiersPresents:
            ecrireErreur(
                "boutique-init : %s/ tient sa propre boutique (ses fichiers de données) : "
                "déplacez-les ailleurs pour rejoindre celle d'un serveur, ou portez-la sur un "
                "serveur (boutique-init --serveur).\n",
                DOSSIER_DONNEES);
            return true;
        case FinDuDemenagement::RienARejoindre:
            ecrireErreur(
                "boutique-init : le serveur %s ne tient aucune boutique : rien à rejoindre "
                "(boutique-init --serveur y porte la boutique d'un dossier).\n",
                serveur);
            return true;
        // Same description as SchemaAncien but other advice: this post has not joined the shop
        // yet, so the update is left to a post that already uses it.
        case FinDuDemenagement::AncienneARejoindre:
            ecrireErreur(
                "boutique-init : %s : qu'un poste qui l'utilise la mette à jour (boutique-init "
                "sans option), puis relancez.\n",
                schemaPlusAncien(c.serveur, c.version).c_str());
            return true;
        case FinDuDemenagement::RameneeARejoindre:
            ecrireErreur("boutique-init : %s : il n'y a plus rien à y rejoindre.\n",
                         boutiqueRamenee(c.serveur).c_str());
            return true;
        default:
            return false;
    }
}

}  // namespace

// Turns the report of a move into messages and returns whether the move was done. Success goes to
// direFait; otherwise the refusal functions are tried in turn until one recognises the end, with
// direRefusVersFichiers last because it reports no match.
bool direLeDemenagement(const CompteRendu& compte) {
    // Tested before the outcome, so the statements for the administrator appear with a refusal as
    // well as with a success. The text is printed as it stands, without an added line break, and
    // an empty one means there is nothing to run.
    if (!compte.sqlRoles.empty()) {
        ecrire(
            "Les rôles de la boutique n'ont pas pu être créés (ce rôle n'en a pas le droit) : "
            "qu'un administrateur du serveur %s exécute, dans cette base :\n%s",
            compte.serveur.c_str(), compte.sqlRoles.c_str());
    }
    if (compte.fait()) {
        direFait(compte);
    } else if (!direRefusDesFichiers(compte) && !direRefusVersServeur(compte) &&
               !direRefusRejoindre(compte)) {
        direRefusVersFichiers(compte);
    }
    // False stands for any refusal, whether or not a text was found for it.
    return compte.fait();
}
