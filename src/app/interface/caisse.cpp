// The checkout that closes a client run: the amount due, the budget and the kitty payment.
#include "app/interface/caisse.hpp"

#include <cstddef>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/panier.hpp"
#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"

namespace {

constexpr const char* INVITE_MONTANT = "Entrez le montant à déduire de votre cagnotte : ";

constexpr Lecture QUESTION_DEDUIRE{
    .invite =
        "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : ",
    .erreur = ERREUR_OUI_NON_CLIENT};

void affiche_reste(const ColonneFloat& cagnotte, int client) {
    ecrire("Il vous reste %.2f euros dans votre cagnotte.\n",
           static_cast<double>(cagnotte[rang(client)]));
}

// The kitty-enough case over budget: the client may pay the excess, and no less, from the kitty.
// The amount has a read loop of its own rather than lireValide: an amount below the excess
// keeps the rest of its line for the next try and is answered by two lines and the prompt on
// standard output, while a word or an amount not above 0 gets verifFloat's error on standard
// error and no prompt; one Lecture gives a single error text and drops the refused line.
void proposer_paiement_du_depassement(int numero_client, float depassement,
                                      const ColonneInt& numClient, ColonneFloat& cagnotte,
                                      int nbClients, int client) {
    if (lireOuiNon(QUESTION_DEDUIRE) != OUI_CLIENT) {
        return;
    }
    float montant = 0;
    ecrire("%s", INVITE_MONTANT);
    verifFloat(&montant);
    while (montant < depassement) {
        ecrire(
            "ERREUR : Vous devez déduire suffisamment pour payer l'intégralité du montant "
            "dû.\n");
        ecrire("Montant minimum à déduire pour payer : %.2f\n", static_cast<double>(depassement));
        ecrire("%s", INVITE_MONTANT);
        verifFloat(&montant);
    }
    deduire_cagnotte(numero_client, montant, numClient, cagnotte, nbClients);
    affiche_reste(cagnotte, client);
}

}  // namespace

void deduire_cagnotte(int numero_client, float montant, const ColonneInt& numClient,
                      ColonneFloat& cagnotte, int nbClients) {
    const int client = trouver_index_client(numero_client, numClient, nbClients);
    if (client < 0) {
        ecrire("Client non trouvé. Impossible de déduire la cagnotte.\n");
        return;
    }
    float& solde = cagnotte[rang(client)];
    if (montant > solde) {
        ecrire("Cagnotte insuffisante. Impossible de déduire la cagnotte.\n");
        return;
    }
    solde -= montant;
    ecrire("Montant déduit de la cagnotte avec succès.\n");
}

void quitter_application(const ColonneInt& refPanier, const ColonneInt& qtePanier, int nbPanier,
                         const ColonneInt& ref, const ColonneFloat& prix, int nbArticles,
                         const ColonneInt& numClient, ColonneFloat& cagnotte,
                         const ColonneInt& etat, int nbClients, int numero_client, float budget) {
    TexteAvertissement avertissement{};
    float total = 0;
    const bool avecBudget = budget_defini(budget);

    for (std::size_t i = 0; i < lignesDe(nbPanier); ++i) {
        const int article = trouver_index_article(refPanier[i], ref, nbArticles);
        if (article < 0) {
            continue;  // a reference the catalogue lacks has no price to add
        }
        total += prix[rang(article)] * static_cast<float>(qtePanier[i]);
        if (avecBudget && total > budget) {
            ajouter_avertissement(avertissement, "Dépassement du budget autorisé de %.2f euros.\n",
                                  static_cast<double>(total - budget));
        }
    }

    const int client = trouver_index_client(numero_client, numClient, nbClients);
    ecrire("Prix total à payer: %.2f euros\n", static_cast<double>(total));
    if (avecBudget) {
        ecrire("Budget : %.2f euros\n", static_cast<double>(budget));
    }
    if (client < 0) {
        return;  // without the client's row there is no kitty to show or to take from
    }

    const int etatCarte = etat[rang(client)];
    if (etatCarte == ETAT_SUSPENDU) {
        ecrire("Vous ne pourrez pas utiliser votre cagnotte car votre carte est suspendu.\n");
        return;
    }
    if (etatCarte == ETAT_ACTIF) {
        ecrire("Cagnotte totale : %.2f euros\n", static_cast<double>(cagnotte[rang(client)]));
    }

    if (avecBudget && total > budget) {
        const float depassement = total - budget;
        ecrire("Attention : %s", avertissement.octets.data());
        if (cagnotte[rang(client)] < depassement) {
            ecrire(
                "Vous ne pourrez pas payer. De plus vous n'avez pas assez dans votre cagnotte "
                "pour la déduire et payer\n");
            ecrire("Montant de votre cagnotte %.2f\n", static_cast<double>(cagnotte[rang(client)]));
        } else {
            ecrire(
                "Vous ne pourrez pas payer, mais vous avez suffisamment dans votre cagnotte "
                "pour payer.\n");
            ecrire("Montant de votre cagnotte %.2f\n", static_cast<double>(cagnotte[rang(client)]));
            proposer_paiement_du_depassement(numero_client, depassement, numClient, cagnotte,
                                             nbClients, client);
        }
    }

    if (lireOuiNon(QUESTION_DEDUIRE) != OUI_CLIENT) {
        return;
    }
    float montant = 0;
    ecrire("%s", INVITE_MONTANT);
    verifFloat(&montant);
    deduire_cagnotte(numero_client, montant, numClient, cagnotte, nbClients);
    affiche_reste(cagnotte, client);
}
