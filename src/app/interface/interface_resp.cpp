// The manager run: login, menu box, menu read, the menu loop and the quit.
#include "app/interface/interface_resp.hpp"

#include <algorithm>
#include <cstddef>

#include "app/core_logic/articles.hpp"
#include "app/core_logic/clients.hpp"
#include "app/core_logic/fichier.hpp"
#include "app/core_logic/mot_de_passe.hpp"
#include "app/core_logic/saisie.hpp"
#include "app/core_logic/sortie.hpp"
#include "app/core_logic/tables.hpp"
#include "app/interface/cadre_menu.hpp"
#include "app/interface/ecran_mot_de_passe.hpp"
#include "app/interface/ecrans_catalogue.hpp"
#include "app/interface/ecrans_clients.hpp"
#include "app/interface/liste_articles.hpp"

namespace {

constexpr int CHOIX_MIN = 0;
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
    const int resultat = decodageMDP(saisi, std::min(longueur, sizeof saisi - 1));
    if (resultat == 0) {
        ecrire("+--------------------------------------------+\n");
        ecrire("|| Mot de passe correct, bienvenue patron ! ||\n");
        ecrire("+--------------------------------------------+\n");
        return 0;
    }
    if (resultat == -1) {
        ecrire("\t Problème ouverture fichier !\n");
        return -1;
    }
    ecrire("+--------------------------------------------------+\n");
    ecrire("|| \tMot de passe incorrect, Au revoir ! \t||\n");
    ecrire("+--------------------------------------------------+\n");
    return -2;
}

void affiche_resp() {
    // One text for the whole box: it is printed before every choice and after every refusal.
    ecrire("%s"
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
           "||\t12 : Quittez.\t\t\t\t\t\t||\n"
           "%s",
           HAUT_MENU, BAS_MENU);
}

void menu_resp(int* choix) {
    static constexpr Lecture lecture{.invite = "Vous choisissez: ",
                                     .erreur = "Veuillez entrer un choix valide : ",
                                     .avantErreur = affiche_resp};
    affiche_resp();
    *choix = lireValide<int>(lecture, [](int v) { return v >= CHOIX_MIN && v <= CHOIX_QUITTER; });
}

void global_resp() {
    // Taken before anything is read from donnee/, so that two runs never interleave their
    // loads and saves.
    exigerVerrou();

    ColonneInt ref{};
    ColonneFloat poids{};
    ColonneFloat volume{};
    ColonneFloat prix{};
    int nbArticles = chargementArticles(ref, poids, volume, prix, TAILLE_MAX);

    ColonneInt numClient{};
    ColonneFloat cagnotte{};
    ColonneInt etat{};
    int nbClients = charger_clients(numClient, cagnotte, etat, TAILLE_MAX);

    int choix = CHOIX_MIN;
    do {
        menu_resp(&choix);
        switch (choix) {
            case 0:
                ecrire("Veuillez entrer un choix valide ! \n");
                break;
            case 1:
                affichArticles(ref, poids, volume, prix, nbArticles);
                break;
            case 2:
                affichUnArticle(ref, poids, volume, prix, nbArticles);
                break;
            case 3:
                affichUnClient(numClient, cagnotte, etat, nbClients);
                break;
            case 4:
                affichClients(numClient, cagnotte, etat, nbClients);
                break;
            case 5:
                ajouterArticle(ref, poids, volume, prix, nbArticles, TAILLE_MAX);
                break;
            case 6:
                supprimerArticle(ref, poids, volume, prix, nbArticles);
                break;
            case 7:
                modifierArticle(ref, poids, volume, prix, nbArticles);
                break;
            case 8:
                ajouterClient(numClient, cagnotte, etat, nbClients, TAILLE_MAX);
                break;
            case 9:
                affichModifClient(numClient, etat, nbClients);
                break;
            case 10:
                suppressionClient(numClient, cagnotte, etat, nbClients);
                break;
            case 11:
                affichModifMDP();
                break;
            case CHOIX_QUITTER:
                sauvegardArticles(ref, poids, volume, prix, nbArticles);
                sauvegarde_clients(numClient, cagnotte, etat, nbClients);
                // Printed whatever the saves did: a failed save has already said so itself.
                ecrire("Sauvegarde des articles effectuée.\n");
                ecrire("Sauvegarde des clients effectuée.\n");
                ecrire("Au revoir !\n");
                break;
            default:
                break;  // menu_resp accepts nothing else
        }
    } while (choix != CHOIX_QUITTER);
}
