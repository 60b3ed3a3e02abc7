// The program's entry: the choice of interface, and the end of a run however it comes.
#include "main/boutique.hpp"

#include <cstring>
#include <string>

#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/magasin.hpp"
#include "app/interface/interface_client.hpp"
#include "app/interface/interface_resp.hpp"
#include "main/version.hpp"

namespace {

constexpr int INTERFACE_RESPONSABLE = 1;
constexpr int INTERFACE_CLIENT = 2;

// Why the run could not have the store, on standard error.
void direIndisponible(const Resultat& resultat) {
    switch (resultat.issue) {
        case Issue::AReessayer: {
            // On a server, who held the shop follows, when the server names someone.
            const std::string qui = quiRetientLeMagasin();
            ecrireErreur("Une autre session utilise déjà donnee/ ; réessayez plus tard.%s%s\n",
                         qui.empty() ? "" : " ", qui.c_str());
            break;
        }
        case Issue::Occupe:
            ecrireErreur(
                "Un autre responsable travaille déjà sur donnee/ ; réessayez quand il aura "
                "quitté.\n");
            break;
        case Issue::Interdit:
            signalerInterdit("", resultat.erreur);
            break;
        case Issue::Serveur:
            signalerServeur("");
            break;
        case Issue::Echec:
        case Issue::Fait:
            ecrireErreur("Impossible de verrouiller donnee/ : %s\n",
                         std::strerror(resultat.erreur));
            break;
    }
}

}  // namespace

bool repondreOption(int argc, const char* const* argv) {
    if (argc != 2) {
        return false;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        ecrire(
            "usage : boutique [--help | --version]\n"
            "Le programme de la boutique, à lancer dans le dossier qui contient donnee/ : il\n"
            "demande l'interface (1 : responsable, 2 : client), puis mène la session choisie.\n"
            "  --help     affiche cette aide\n"
            "  --version  affiche la version\n"
            "Tout autre argument est ignoré. Voir boutique(1).\n");
    } else if (std::strcmp(argv[1], "--version") == 0) {
        ecrire("boutique %s\nLicence MIT.\n", VERSION_BOUTIQUE);
    } else {
        return false;
    }
    viderSortie();
    return true;
}

int choixInterface() {
    ecrire("Choix de l'interface: \n");
    ecrire("1. Interface 'responsable': Pour les responsables\n");
    ecrire("2. Interface 'Client'     : Pour les clients\n");
    static constexpr Lecture lecture{
        .invite = "Vous choisissez l'interface n°: ",
        .erreur = "ERREUR : Veuillez entrer un choix valide (1 ou 2) : ",
        .inviteRepetee = true};
    const int choix = lireValide<int>(
        lecture, [](int v) { return v == INTERFACE_RESPONSABLE || v == INTERFACE_CLIENT; });
    if (choix == INTERFACE_RESPONSABLE) {
        ecrire("Vous avez choisi l'interface responsable.\n");
    } else {
        ecrire("Vous avez choisi l'interface client.\n");
    }
    return choix;
}

int lancerBoutique() {
    int statut = 0;
    // On a server, the connection is made while the person reads the first prompt.
    joindreEnAvance();
    try {
        const int choix = choixInterface();
        // Known from here: the server shows it for each connection of the run.
        nommerLePoste(choix == INTERFACE_RESPONSABLE ? "boutique bureau" : "boutique caisse");
        // On a server, the password and the tables are there: it is reached before either, and
        // reads ahead what the interface asks first.
        exiger(choisirMagasin(choix == INTERFACE_RESPONSABLE ? Ouverture::Responsable
                                                             : Ouverture::Caisse));
        if (choix == INTERFACE_RESPONSABLE) {
            // A till's role is refused the manager's screens before the password is asked.
            exiger(ouvrirInterfaceResponsable());
            if (affichageConnexion() == MDP_CORRECT) {
                statut = global_resp();
            }
        } else {
            statut = global_client();
        }
    } catch (const FinDeSaisie&) {
        if (!direSauvegardeGardee()) {
            ecrireErreur("Fin de la saisie : rien n'a été enregistré.\n");
        }
        statut = 1;
    } catch (const MagasinIndisponible& e) {
        direIndisponible(e.resultat);
        statut = 1;
    }
    // A lost lock file refuses every save that was tried; said once, even when none was.
    if (signalerMagasinPerdu()) {
        statut = 1;
    }
    viderSortie();
    fermerMagasin();
    return statut;
}
