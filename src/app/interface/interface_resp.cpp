// The manager run: login, menu box, menu read, the menu loop and the quit.
#include "app/interface/interface_resp.hpp"

#include <algorithm>
#include <cstddef>

#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/lecture_cachee.hpp"
#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/magasin.hpp"
#include "app/core_logic/tables.hpp"
#include "app/interface/cadre_menu.hpp"
#include "app/interface/ecran_mot_de_passe.hpp"
#include "app/interface/ecrans_catalogue.hpp"
#include "app/interface/ecrans_clients.hpp"
#include "app/interface/liste_articles.hpp"

namespace {

// The manager's menu choices, numbered as the menu box shows them; 0 only asks again.
constexpr int CHOIX_RIEN = 0;
constexpr int CHOIX_ARTICLES = 1;
constexpr int CHOIX_UN_ARTICLE = 2;
constexpr int CHOIX_UN_CLIENT = 3;
constexpr int CHOIX_CLIENTS = 4;
constexpr int CHOIX_AJOUTER_ARTICLE = 5;
constexpr int CHOIX_SUPPRIMER_ARTICLE = 6;
constexpr int CHOIX_MODIFIER_ARTICLE = 7;
constexpr int CHOIX_AJOUTER_CLIENT = 8;
constexpr int CHOIX_STATUT_CLIENT = 9;
constexpr int CHOIX_SUPPRIMER_CLIENT = 10;
constexpr int CHOIX_MOT_DE_PASSE = 11;
constexpr int CHOIX_QUITTER = 12;

}  // namespace

int affichageConnexion() {
    ecrire("Entrer le mot de passe responsable : ");
    // One byte more than a stored password can use: a longer word is kept cut to 21
    // characters, so it can never match, and the read never writes past the buffer.
    char saisi[MDP_TAMPON];
    const Effaceur effaceur(saisi);
    std::size_t longueur = 0;
    lireMotCache(saisi, sizeof saisi, longueur);
    // Compared whole, zero bytes included; the 21 bytes kept of a longer word never match.
    const int resultat = verifierMotDePasse(saisi, std::min(longueur, sizeof saisi - 1));
    if (resultat == MDP_CORRECT) {
        ecrire("+--------------------------------------------+\n");
        ecrire("|| Mot de passe correct, bienvenue patron ! ||\n");
        ecrire("+--------------------------------------------+\n");
        return MDP_CORRECT;
    }
    if (resultat == MDP_ILLISIBLE) {
        ecrire("\t Problème ouverture fichier !\n");
        return MDP_ILLISIBLE;
    }
    ecrire("+--------------------------------------------------+\n");
    ecrire("|| \tMot de passe incorrect, Au revoir ! \t||\n");
    ecrire("+--------------------------------------------------+\n");
    return MDP_INCORRECT;
}

void affiche_resp() {
    // One constant text for the whole box, joined at compile time: it is printed before every
    // choice and after every refusal.
    static constexpr auto MENU = cadreMenu(
        "||\t1 : Afficher les articles\t\t\t\t||\n"
        "||\t2 : Afficher un article\t\t\t\t\t||\n"
        "||\t3 : Afficher un client\t\t\t\t\t||\n"
        "||\t4 : Afficher les clients\t\t\t\t||\n"
        "||\t5 : Ajouter un article\t\t\t\t\t||\n"
        "||\t6 : Supprimer un article\t\t\t\t||\n"
        "||\t7 : Modifier un article\t\t\t\t\t||\n"
        "||\t8 : Ajouter un client\t\t\t\t\t||\n"
        "||\t9 : Modifier le statut du client\t\t\t||\n"
        "||\t10 : Supprimer un client\t\t\t\t||\n"
        "||\t11 : Modifier le mot de passe\t\t\t\t||\n"
        "||\t12 : Quittez.\t\t\t\t\t\t||\n");
    ecrire(MENU.texte);
}

void menu_resp(int* choix) {
    static constexpr Lecture lecture{.invite = "Vous choisissez: ",
                                     .erreur = "Veuillez entrer un choix valide : ",
                                     .avantErreur = affiche_resp};
    affiche_resp();
    *choix = lireValide<int>(lecture, [](int v) { return v >= CHOIX_RIEN && v <= CHOIX_QUITTER; });
}

namespace {

// The session's start: the manager's session lock, then both tables as one snapshot and the
// origin of each row of the register.
void ouvrirSessionResponsable(Instantane& instantane, ColonneInt& origine) {
    // One manager at a time: the catalogue and the register are the manager's tables.
    exiger(prendreSessionResponsable());
    exiger(chargerMagasin(instantane));
    // Where each row of the register comes from: at the quit, the kitties that client sessions
    // saved meanwhile are taken from the file for the rows that come from it.
    originesDuChargement(origine, instantane.nbClients);
}

// One choice of the menu but the quit, on the snapshot's columns by the names the screens take;
// a screen that adds or removes a client keeps the origins of the register's rows in step.
void servirChoixResponsable(int choix, Instantane& instantane, ColonneInt& origine) {
    auto& [ref, poids, volume, prix, nbArticles, numClient, cagnotte, etat, nbClients] = instantane;
    switch (choix) {
        case CHOIX_RIEN:
            ecrire("Veuillez entrer un choix valide ! \n");
            break;
        case CHOIX_ARTICLES:
            affichArticles(ref, poids, volume, prix, nbArticles);
            break;
        case CHOIX_UN_ARTICLE:
            affichUnArticle(ref, poids, volume, prix, nbArticles);
            break;
        case CHOIX_UN_CLIENT:
            affichUnClient(numClient, cagnotte, etat, nbClients);
            break;
        case CHOIX_CLIENTS:
            affichClients(numClient, cagnotte, etat, nbClients);
            break;
        case CHOIX_AJOUTER_ARTICLE:
            ajouterArticle(ref, poids, volume, prix, nbArticles, TAILLE_MAX);
            break;
        case CHOIX_SUPPRIMER_ARTICLE:
            supprimerArticle(ref, poids, volume, prix, nbArticles);
            break;
        case CHOIX_MODIFIER_ARTICLE:
            modifierArticle(ref, poids, volume, prix, nbArticles);
            break;
        case CHOIX_AJOUTER_CLIENT: {
            const ColonneInt numAvant = numClient;
            const int nbAvant = nbClients;
            ajouterClient(numClient, cagnotte, etat, nbClients, TAILLE_MAX);
            suivreOrigines(origine, numAvant, nbAvant, numClient, nbClients);
        } break;
        case CHOIX_STATUT_CLIENT:
            affichModifClient(numClient, etat, nbClients);
            break;
        case CHOIX_SUPPRIMER_CLIENT: {
            const ColonneInt numAvant = numClient;
            const int nbAvant = nbClients;
            suppressionClient(numClient, cagnotte, etat, nbClients);
            suivreOrigines(origine, numAvant, nbAvant, numClient, nbClients);
        } break;
        case CHOIX_MOT_DE_PASSE:
            affichModifMDP();
            break;
        default:
            break;  // menu_resp accepts nothing else; the quit is quitterResponsable's
    }
}

// The quit: both tables are saved (see sauverSessionResponsable); a failed save has said so
// itself, and only a save that worked is confirmed. A server out of reach has been said: the
// save is offered again while asked. 0, or 1 when a table could not be saved.
int quitterResponsable(const Instantane& instantane, const ColonneInt& origine) {
    static constexpr Lecture encore{.invite = "Enregistrer à nouveau ? ( Oui = 0 / Non = 1 ) : ",
                                    .erreur = "\t Veuillez entrer un choix valide ! \n"};
    SauvegardeResponsable sauve = sauverSessionResponsable(instantane, origine);
    while (sauvegardeAReproposer(sauve.resultat) && lireOuiNon(encore) == OUI_RESPONSABLE) {
        sauve = sauverSessionResponsable(instantane, origine);
    }
    if (sauvegardeAReproposer(sauve.resultat)) {
        ecrireErreur("Les modifications du catalogue et du registre ne sont pas enregistrées.\n");
    }
    const bool articles = sauve.articles;
    const bool clients = sauve.clients;
    if (articles) {
        ecrire("Sauvegarde des articles effectuée.\n");
    }
    if (clients) {
        ecrire("Sauvegarde des clients effectuée.\n");
    }
    ecrire("Au revoir !\n");
    return articles && clients ? 0 : 1;
}

}  // namespace

int global_resp() {
    // The shop as the store gives it, one snapshot, and where each row of its register comes
    // from.
    Instantane instantane{};
    ColonneInt origine{};
    ouvrirSessionResponsable(instantane, origine);
    for (;;) {
        int choix = CHOIX_RIEN;
        menu_resp(&choix);
        // A server that closed the session's connection meanwhile: its lock is taken back now.
        veillerMagasin();
        if (choix == CHOIX_QUITTER) {
            return quitterResponsable(instantane, origine);
        }
        servirChoixResponsable(choix, instantane, origine);
    }
}
