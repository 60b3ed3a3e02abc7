// The manager's client screens: show and list clients, add one, switch a card, delete one.
#include "app/interface/ecrans_clients.hpp"

#include <algorithm>
#include <cstddef>

#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/magasin.hpp"

namespace {

// Shared by the suspend, reactivate and delete questions; being a compile-time constant, it can be
// used in their static constexpr Lecture values.
constexpr const char* ERREUR_CHOIX = "\t Veuillez entrer un choix valide ! \n";

// The number prompt shared by the card screen and the delete screen.
constexpr Lecture LECTURE_NUMERO{.invite = "\tEntrez le numéro du client : ",
                                 .erreur = "\t Entrez une valeur valide ! \n"};

// Said before a card or delete question: what the manager changes now, a till serving that
// client may undo or lose.
void signalerClientServi(int numero) {
    // Purely informative: nothing is returned, so both callers go on to their question whatever is
    // found here.
    if (clientServiSurUnAutrePoste(numero)) {
        ecrire("Le client %d est servi sur un autre poste en ce moment.\n", numero);
    }
}

void ecrireEnTete() {
    ecrire("\t NumClient\t Cagnotte\t Etat\n");
}

// One client is the same index in the three columns, so `i` must be below the row count. The state
// is printed as its raw number, not as a word.
void ecrireLigne(const ColonneInt& numClient, const ColonneFloat& cagnotte, const ColonneInt& etat,
                 std::size_t i) {
    ecrire("\t %d\t\t %.2f\t\t %d\n\n", numClient[i], static_cast<double>(cagnotte[i]), etat[i]);
}

}  // namespace

void affichUnClient(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                    const ColonneInt& etat, int nbClients) {
    static constexpr Lecture lecture{
        .invite = "\tVeuillez entrer le numéro du client à rechercher\n",
        .erreur = "\t Veuillez entrez un numéro valide !\n"};
    const int numero = lirePositif<int>(lecture);
    const int index = trouver_index_client(numero, numClient, nbClients);
    // The sign has to be tested before the cast to std::size_t below, which would turn a negative
    // index into a huge one.
    if (index < 0) {
        ecrire("\t Client introuvable\n");
        return;
    }
    ecrireEnTete();
    ecrireLigne(numClient, cagnotte, etat, static_cast<std::size_t>(index));
}

void affichClients(const ColonneInt& numClient, const ColonneFloat& cagnotte,
                   const ColonneInt& etat, int nbClients) {
    ecrire("\t Liste des clients\n");
    ecrireEnTete();
    for (std::size_t i = 0; i < lignesDe(nbClients); ++i) {
        ecrireLigne(numClient, cagnotte, etat, i);
    }
    ecrire("\t Fin de la liste !\n");
}

// The result reads as "refused": true means the number is taken. `*nouvNum` is written before the
// lookup, so it holds the typed number in both cases.
bool affichAjoutClient(const ColonneInt& numClient, int nbClients, int* nouvNum) {
    static constexpr Lecture lecture{.invite = "\t Veuillez entrer le numéro du nouveau client\n",
                                     .erreur = "Entrez un numéro valide !\n"};
    *nouvNum = lirePositif<int>(lecture);
    if (trouver_index_client(*nouvNum, numClient, nbClients) >= 0) {
        ecrireErreur("\t /!/ Client déjà existant. /!/\n");
        return true;
    }
    return false;
}

void ajouterClient(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat, int& nbClients,
                   int capacite) {
    int nouvNum = 0;
    if (affichAjoutClient(numClient, nbClients, &nouvNum)) {
        return;
    }
    // Told after the number, as the catalogue's add does; the columns hold TAILLE_MAX entries
    // whatever capacity the caller claims.
    if (nbClients >= std::min(capacite, TAILLE_MAX)) {
        ecrireErreur("Tableau plein !");
        return;
    }
    // The count is also the index of the first free row: with 3 clients, rows 0 to 2 are in use,
    // the new one goes to row 3 and the count becomes 4.
    const auto i = static_cast<std::size_t>(nbClients);
    numClient[i] = nouvNum;
    cagnotte[i] = 0;
    etat[i] = ETAT_ACTIF;
    ++nbClients;
}

void affichModifClient(const ColonneInt& numClient, ColonneInt& etat, int nbClients) {
    const int numero = lirePositif<int>(LECTURE_NUMERO);
    const int index = trouver_index_client(numero, numClient, nbClients);
    if (index < 0) {
        ecrire("\t Le client %d n'a pas été trouvé. \n", numero);
        return;
    }
    signalerClientServi(numero);
    const auto i = static_cast<std::size_t>(index);
    // Only the state column can change here; the kitty amount is not even passed in, so suspending
    // a card leaves it as it is.
    if (etat[i] == ETAT_ACTIF) {
        static constexpr Lecture question{
            .invite =
                "\t La cagnotte du client n'est pas suspendu, voulez-vous le suspendre "
                "?\n ( Oui = 0 / Non = 1 )\n ",
            .erreur = ERREUR_CHOIX};
        // "Oui" is 0 on the manager's screens but 1 on the client's, so the answer must be
        // compared with OUI_RESPONSABLE and not used as a boolean.
        if (lireOuiNon(question) == OUI_RESPONSABLE) {
            etat[i] = ETAT_SUSPENDU;
            ecrire("\t La cagnotte est maintenant suspendu\n");
            return;
        }
    } else {
        // Any state other than active, a hand-edited one included, is offered for
        // reactivation.
        ecrire(
            "\t La cagnotte du client %d est suspendue, voulez-vous l'activer à nouveau ?\n "
            "( Oui = 0 / Non = 1 )\n",
            numero);
        static constexpr Lecture question{.erreur = ERREUR_CHOIX};
        if (lireOuiNon(question) == OUI_RESPONSABLE) {
            etat[i] = ETAT_ACTIF;
            ecrire("\t La cagnotte n'est plus suspendu\n");
            return;
        }
    }
    // Reached only after a "Non" in either branch, since each accepted change returns above.
    ecrire("\t La cagnotte n'a pas été changé. Au revoir ! \n");
}

void suppressionClient(ColonneInt& numClient, ColonneFloat& cagnotte, ColonneInt& etat,
                       int& nbClients) {
    const int numero = lirePositif<int>(LECTURE_NUMERO);
    const int index = trouver_index_client(numero, numClient, nbClients);
    if (index < 0) {
        ecrire("\t Le client %d n'a pas été trouvé. \n", numero);
        return;
    }
    // Comes after the lookup, so that an unknown number gets no such notice, and before the
    // question, so that the manager can still decline.
    signalerClientServi(numero);
    static constexpr Lecture question{
        .invite = "\tÊtes-vous sur de vouloir supprimer ce client ? ( Oui = 0 / Non = 1 )\n",
        .erreur = ERREUR_CHOIX};
    if (lireOuiNon(question) != OUI_RESPONSABLE) {
        ecrire("\t Le client %d n'a pas été supprimé.\n", numero);
        return;
    }
    // The three columns go in one call so that their rows stay aligned. Removing index 1 of 4
    // clients brings rows 2 and 3 to 1 and 2, leaving 3.
    supprimerLigne(index, nbClients, numClient, cagnotte, etat);
    // Uses the typed number, because the row at `index` no longer holds the deleted client.
    ecrire("Le client %d a été supprimé.\n", numero);
}
