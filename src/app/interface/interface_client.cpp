// The client run: session, menu, cart recap and cart screens.
#include "app/interface/interface_client.hpp"

#include <cstddef>
#include <limits>

#include "app/core_logic/boutique/articles.hpp"
#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/panier.hpp"
#include "app/core_logic/console/saisie.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/magasin.hpp"
#include "app/core_logic/tables.hpp"
#include "app/interface/cadre_menu.hpp"
#include "app/interface/caisse.hpp"
#include "app/interface/liste_articles.hpp"

namespace {

constexpr int CHOIX_RIEN = 0;
constexpr int CHOIX_RECAP = 1;
constexpr int CHOIX_ARTICLES = 2;
constexpr int CHOIX_AJOUTER = 3;
constexpr int CHOIX_SUPPRIMER = 4;
constexpr int CHOIX_QUANTITE = 5;
constexpr int CHOIX_REINITIALISER = 6;
constexpr int CHOIX_QUITTER = 9;

constexpr const char* ERREUR_REF_PANIER =
    "Article non trouvé dans le panier. Veuillez entrer une référence valide : ";

// The quantity read of the cart screens: verifInt's read and texts with the screen's own test.
constexpr Lecture LECTURE_QUANTITE{.invite = "Entrez la quantité : ",
                                   .erreur = ERREUR_SAISIE_ENTIER,
                                   .erreurSurSortieErreur = true,
                                   .ligneJeteeApres = true};

// Said instead of the quantity read when not even a quantity of 1 keeps the amounts under their
// ceilings: every quantity would be refused.
void dire_plafonds(const char* refus) {
    ecrire(
        "%s : le prix d'une ligne et le total du panier doivent rester sous %.2f euros, "
        "la cagnotte sous %.2f euros.\n",
        refus, static_cast<double>(MONTANT_MAX), static_cast<double>(CAGNOTTE_MAX));
}

void affiche_contenu_panier(const ColonneInt& refPanier, int nbPanier) {
    ecrire("Contenu du panier : ");
    for (std::size_t i = 0; i < lignesDe(nbPanier); ++i) {
        ecrire("%d ", refPanier[i]);
    }
    ecrire("\n");
}

// The lookup read of a reference among the cart's lines; the line is the first that holds it.
int lire_ligne_panier(const char* invite, const ColonneInt& refPanier, int nbPanier) {
    const int reference = lireRecherche(invite, ERREUR_REF_PANIER, [&](int v) {
        return trouver_index_article(v, refPanier, nbPanier) >= 0;
    });
    return trouver_index_article(reference, refPanier, nbPanier);
}

// Whether client `numero` is registered in the store as it is when the number is typed (so
// that a client registered while the till waited is served) and served by no other session:
// this session then holds the client until it ends, and its tables are those read once it was
// held. A client served elsewhere is said so on standard error and refused like an unknown
// number, so that the till can type another one.
bool client_libre(int numero, Instantane& instantane) {
    const Resultat pris = prendreClient(numero, instantane);
    if (pris.issue == Issue::Occupe) {
        ecrireErreur("Le client %d est déjà servi sur un autre poste.\n", numero);
    }
    return pris.fait();
}

}  // namespace

float budget_en_float(double budget) {
    constexpr auto plusGrand = static_cast<double>(std::numeric_limits<float>::max());
    // Narrowing a double beyond every float is undefined; such a budget can never be exceeded
    // anyway, and the largest float keeps it so.
    if (budget > plusGrand) {
        return std::numeric_limits<float>::max();
    }
    return static_cast<float>(budget);
}

void configurer_session_client(Instantane& instantane, double* budget, float* volumeVehicule,
                               float* chargeMax, int* numero_client) {
    *numero_client = lireRecherche("Veuillez saisir votre numéro de client : ",
                                   "ERREUR : Veuillez entrer un numéro de client valide : ",
                                   [&](int v) { return client_libre(v, instantane); });

    static constexpr Lecture questionBudget{
        .invite = "Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : ",
        .erreur = ERREUR_OUI_NON_CLIENT};
    if (lireOuiNon(questionBudget) == OUI_CLIENT) {
        static constexpr Lecture lectureBudget{
            .invite = "Entrez le budget à ne pas dépasser : ",
            .erreur = "ERREUR : Veuillez entrer un budget valide (nombre positif) : "};
        *budget = lirePositif<double>(lectureBudget);
    }

    ecrire("Veuillez saisir la taille disponible du véhicule (en litres) : ");
    verifFloat(volumeVehicule);
    ecrire("Veuillez saisir la charge maximale autorisée (en kg) : ");
    verifFloat(chargeMax);
}

void affiche_client() {
    // One constant text for the whole box, joined at compile time: it is printed before every
    // choice.
    static constexpr auto MENU = cadreMenu(
        "||\t1 : Afficher le récapitulatif du panier.\t \t||\n"
        "||\t2 : Afficher les articles disponibles.\t\t\t||\n"
        "||\t3 : Ajouter un article au panier.   \t\t\t||\n"
        "||\t4 : Supprimer un article du panier. \t\t\t||\n"
        "||\t5 : Modifier la quantité d'un article du panier. \t||\n"
        "||\t6 : Réinitialiser le panier.\t\t\t\t||\n"
        "||\t9 : Quitter.\t\t\t\t\t\t||\n");
    ecrire(MENU.texte);
}

void menu_client(int* choix) {
    static constexpr Lecture lecture{.invite = "Vous choisissez: ",
                                     .erreur = "ERREUR : Veuillez entrer un choix valide : "};
    affiche_client();
    *choix = lireValide<int>(lecture, [](int v) {
        return (v >= CHOIX_RIEN && v <= CHOIX_REINITIALISER) || v == CHOIX_QUITTER;
    });
}

void affiche_recap_panier(const ColonneInt& refPanier, const ColonneInt& qtePanier, int nbPanier,
                          const ColonneInt& ref, const ColonneFloat& poids,
                          const ColonneFloat& volume, const ColonneFloat& prix, int nbArticles,
                          const ColonneInt& numClient, const ColonneFloat& cagnotte, int nbClients,
                          int numero_client, float volumeVehicule, float chargeMax, float budget) {
    float chargeTotale = 0;
    float volumeTotal = 0;
    float prixTotal = 0;
    TexteAvertissement avertissement{};

    affiche_contenu_panier(refPanier, nbPanier);
    ecrire("Récap :\n");
    ecrire("Réf   Qté   Poids   Vol     PrixU   PoidsTot   VolTot   PrixTot\n");
    for (std::size_t i = 0; i < lignesDe(nbPanier); ++i) {
        const int article = trouver_index_article(refPanier[i], ref, nbArticles);
        if (article < 0) {
            continue;  // nothing to show or to add up for a reference the catalogue lacks
        }
        const std::size_t a = rang(article);
        const int quantite = qtePanier[i];
        const auto q = static_cast<float>(quantite);
        const float poidsLigne = poids[a] * q;
        const float volumeLigne = volume[a] * q;
        const float prixLigne = prix[a] * q;
        ecrire("%d\t %d\t %.2f\t %.2f\t %.2f\t %.2f\t %.2f\t %.2f\n", refPanier[i], quantite,
               static_cast<double>(poids[a]), static_cast<double>(volume[a]),
               static_cast<double>(prix[a]), static_cast<double>(poidsLigne),
               static_cast<double>(volumeLigne), static_cast<double>(prixLigne));
        chargeTotale += poidsLigne;
        volumeTotal += volumeLigne;
        prixTotal += prixLigne;

        if (chargeTotale > chargeMax) {
            ajouter_avertissement(avertissement, "Dépassement de la charge autorisée de %.2f kg.\n",
                                  static_cast<double>(chargeTotale - chargeMax));
        }
        if (volumeTotal > volumeVehicule) {
            ajouter_avertissement(avertissement, "Dépassement du volume autorisé de %.2f litres.\n",
                                  static_cast<double>(volumeTotal - volumeVehicule));
        }
        if (budget_defini(budget) && prixTotal > budget) {
            ajouter_avertissement(avertissement, "Dépassement du budget autorisé de %.2f euros.\n",
                                  static_cast<double>(prixTotal - budget));
        }
    }

    const int client = trouver_index_client(numero_client, numClient, nbClients);
    ecrire("Prix total à payer: %.2f euros\n", static_cast<double>(prixTotal));
    if (client >= 0) {
        ecrire("Cagnotte totale : %.2f euros\n", static_cast<double>(cagnotte[rang(client)]));
    }
    ecrire("Volume utilise : %.2f litres\n", static_cast<double>(volumeTotal));
    ecrire("Charge Actuelle: %.2f kg\n", static_cast<double>(chargeTotale));
    if (avertissement.octets[0] != '\0') {
        ecrire("Attention : %s", avertissement.octets.data());
    }
}

void ajouter_article_au_panier(ColonneInt& refPanier, ColonneInt& qtePanier, int& nbPanier,
                               const ColonneInt& ref, const ColonneFloat& poids,
                               const ColonneFloat& volume, const ColonneFloat& prix, int nbArticles,
                               const ColonneInt& numClient, ColonneFloat& cagnotte, int nbClients,
                               int numero_client, float volumeVehicule, float chargeMax,
                               float budget) {
    // Refused before anything is asked: there is no room for the line, nor any reference that
    // the lookup could ever accept.
    if (nbPanier >= TAILLE_MAX) {
        ecrire("Le panier est plein : %d lignes au plus.\n", TAILLE_MAX);
        return;
    }
    if (nbArticles <= 0) {
        ecrire("Le catalogue est vide : aucun article ne peut être ajouté.\n");
        return;
    }

    const int reference =
        lireRecherche("Entrez la référence de l'article : ",
                      "ERREUR : Article non trouvé. Veuillez entrer une référence valide : ",
                      [&](int v) { return trouver_index_article(v, ref, nbArticles) >= 0; });
    const auto sousPlafonds = [&](int q) {
        return quantite_sous_plafonds(refPanier, qtePanier, nbPanier, nbPanier, reference, q, ref,
                                      prix, nbArticles, numero_client, numClient, cagnotte,
                                      nbClients);
    };
    if (!sousPlafonds(1)) {
        dire_plafonds("Cet article ne peut pas être ajouté");
        return;
    }
    const int quantite =
        lireValide<int>(LECTURE_QUANTITE, [&](int q) { return estPositif(q) && sousPlafonds(q); });

    const std::size_t article = rang(trouver_index_article(reference, ref, nbArticles));
    const float prixLigne = prix[article] * static_cast<float>(quantite);
    crediter_cagnotte(numero_client, numClient, cagnotte, nbClients, prixLigne);

    refPanier[rang(nbPanier)] = reference;
    qtePanier[rang(nbPanier)] = quantite;
    ++nbPanier;

    affiche_contenu_panier(refPanier, nbPanier);
    affiche_recap_panier(refPanier, qtePanier, nbPanier, ref, poids, volume, prix, nbArticles,
                         numClient, cagnotte, nbClients, numero_client, volumeVehicule, chargeMax,
                         budget);
}

void supprimer_article_du_panier(ColonneInt& refPanier, ColonneInt& qtePanier, int& nbPanier,
                                 const ColonneInt& ref, const ColonneFloat& prix, int nbArticles,
                                 const ColonneInt& numClient, ColonneFloat& cagnotte, int nbClients,
                                 int numero_client) {
    if (nbPanier <= 0) {
        ecrire("Le panier est vide.\n");  // no reference could ever be found: do not ask
        return;
    }
    const int ligne =
        lire_ligne_panier("Entrez la référence de l'article à supprimer : ", refPanier, nbPanier);
    supprimer_article(refPanier, qtePanier, nbPanier, refPanier[rang(ligne)], numero_client,
                      numClient, cagnotte, nbClients, ref, prix, nbArticles);
    ecrire("Article supprimé du panier avec succès.\n");
}

void modifier_quantite_article_panier(const ColonneInt& refPanier, ColonneInt& qtePanier,
                                      int nbPanier, int numero_client, const ColonneInt& numClient,
                                      ColonneFloat& cagnotte, int nbClients, const ColonneInt& ref,
                                      const ColonneFloat& prix, int nbArticles) {
    if (nbPanier <= 0) {
        ecrire("Le panier est vide.\n");  // no reference could ever be found: do not ask
        return;
    }
    const std::size_t ligne =
        rang(lire_ligne_panier("Entrez la référence de l'article : ", refPanier, nbPanier));
    // The new quantity replaces the old one, so the smallest, 1, is the one to try: when even
    // it is refused, so is every larger one (at a price above 0), and the quantity stays as it
    // is. Lowering a quantity is never refused while its line stands under the ceilings.
    const auto sousPlafonds = [&](int q) {
        return quantite_sous_plafonds(refPanier, qtePanier, nbPanier, static_cast<int>(ligne),
                                      refPanier[ligne], q, ref, prix, nbArticles, numero_client,
                                      numClient, cagnotte, nbClients);
    };
    if (!sousPlafonds(1)) {
        dire_plafonds("La quantité de cet article ne peut pas être modifiée");
        return;
    }
    const int nouvelle =
        lireValide<int>(LECTURE_QUANTITE, [&](int q) { return estPositif(q) && sousPlafonds(q); });

    const int article = trouver_index_article(refPanier[ligne], ref, nbArticles);
    if (article >= 0) {
        const float ecart = static_cast<float>(qtePanier[ligne]) - static_cast<float>(nouvelle);
        const float montant = ecart * prix[rang(article)];
        // The kitty gives back the credit of the quantity removed, or earns that of the added.
        crediter_cagnotte(numero_client, numClient, cagnotte, nbClients, -montant);
    }
    qtePanier[ligne] = nouvelle;
    ecrire("Quantité modifiée avec succès.\n");
}

void reinitialiser_panier(ColonneInt& refPanier, ColonneInt& qtePanier, int& nbPanier,
                          int numero_client, const ColonneInt& numClient, ColonneFloat& cagnotte,
                          int nbClients, const ColonneInt& ref, const ColonneFloat& prix,
                          int nbArticles) {
    // Line by line, so that each line gives back its own credit; each call removes line 0.
    while (nbPanier > 0) {
        supprimer_article(refPanier, qtePanier, nbPanier, refPanier[0], numero_client, numClient,
                          cagnotte, nbClients, ref, prix, nbArticles);
    }
    nbPanier = 0;
}

namespace {

// One client's run beside the snapshot: the cart, and what the client set at its start.
struct SessionClient {
    ColonneInt refPanier{};
    ColonneInt qtePanier{};
    int nbPanier = 0;
    int numero_client = 0;
    float volumeVehicule = 0;
    float chargeMax = 0;
    float budget = 0;  // as the screens are given it (see budget_en_float)
};

// The session's start: both tables as one snapshot, then the client's number (its session
// taken, the tables read again), its budget, its vehicle.
void ouvrirSessionClient(Instantane& instantane, SessionClient& session) {
    exiger(chargerMagasin(instantane));
    double budget = SANS_BUDGET;
    configurer_session_client(instantane, &budget, &session.volumeVehicule, &session.chargeMax,
                              &session.numero_client);
    session.budget = budget_en_float(budget);
}

// One choice of the menu but the quit, on the snapshot's columns and the cart by the names the
// screens take.
void servirChoixClient(int choix, Instantane& instantane, SessionClient& session) {
    auto& [ref, poids, volume, prix, nbArticles, numClient, cagnotte, etat, nbClients] = instantane;
    auto& [refPanier, qtePanier, nbPanier, numero_client, volumeVehicule, chargeMax, budget] =
        session;
    switch (choix) {
        case CHOIX_RECAP:
            affiche_recap_panier(refPanier, qtePanier, nbPanier, ref, poids, volume, prix,
                                 nbArticles, numClient, cagnotte, nbClients, numero_client,
                                 volumeVehicule, chargeMax, budget);
            break;
        case CHOIX_ARTICLES:
            affichArticles(ref, poids, volume, prix, nbArticles);
            break;
        case CHOIX_AJOUTER:
            ajouter_article_au_panier(refPanier, qtePanier, nbPanier, ref, poids, volume, prix,
                                      nbArticles, numClient, cagnotte, nbClients, numero_client,
                                      volumeVehicule, chargeMax, budget);
            break;
        case CHOIX_SUPPRIMER:
            supprimer_article_du_panier(refPanier, qtePanier, nbPanier, ref, prix, nbArticles,
                                        numClient, cagnotte, nbClients, numero_client);
            // Shown even after "Le panier est vide.": the client still sees the kitty.
            affiche_recap_panier(refPanier, qtePanier, nbPanier, ref, poids, volume, prix,
                                 nbArticles, numClient, cagnotte, nbClients, numero_client,
                                 volumeVehicule, chargeMax, budget);
            break;
        case CHOIX_QUANTITE:
            modifier_quantite_article_panier(refPanier, qtePanier, nbPanier, numero_client,
                                             numClient, cagnotte, nbClients, ref, prix, nbArticles);
            break;
        case CHOIX_REINITIALISER:
            reinitialiser_panier(refPanier, qtePanier, nbPanier, numero_client, numClient, cagnotte,
                                 nbClients, ref, prix, nbArticles);
            ecrire("Le panier a été réinitialisé.\n");
            break;
        default:
            break;  // choice 0: the menu again; the quit is quitterClient's
    }
}

// The quit: the card's state read again, the checkout, then the kitty saved, offered again
// while the server is out of reach. 0, or 1 when the kitty could not be saved.
int quitterClient(Instantane& instantane, const SessionClient& session) {
    auto& [ref, poids, volume, prix, nbArticles, numClient, cagnotte, etat, nbClients] = instantane;
    const auto& [refPanier, qtePanier, nbPanier, numero_client, volumeVehicule, chargeMax, budget] =
        session;
    // The refresh and the save are both short holds: together they wait for the data lock no
    // longer than one would.
    const EtapeDuMagasin etape;
    // The manager may have suspended the card meanwhile: the store decides.
    rafraichirEtatClient(numero_client, numClient, etat, nbClients);
    const int rang = trouver_index_client(numero_client, numClient, nbClients);
    const float avantCaisse = rang >= 0 ? cagnotte[static_cast<std::size_t>(rang)] : 0;
    quitter_application(refPanier, qtePanier, nbPanier, ref, prix, nbArticles, numClient, cagnotte,
                        etat, nbClients, numero_client, budget);
    if (rang >= 0) {
        noterDeduction(numero_client, avantCaisse - cagnotte[static_cast<std::size_t>(rang)]);
    }
    // A server out of reach has been said: the save is offered again while asked.
    static constexpr Lecture encore{.invite = "Enregistrer à nouveau ? (1 pour Oui, 0 pour Non) : ",
                                    .erreur = ERREUR_OUI_NON_CLIENT};
    Resultat sauve = sauverCagnotteClient(numero_client, numClient, cagnotte, etat, nbClients);
    while (sauvegardeAReproposer(sauve) && lireOuiNon(encore) == OUI_CLIENT) {
        sauve = sauverCagnotteClient(numero_client, numClient, cagnotte, etat, nbClients);
    }
    // Kept on this till's disk, the save is not lost: said so, and not "nothing saved".
    if (!sauve.fait() && !direSauvegardeGardee() && sauvegardeAReproposer(sauve)) {
        ecrireErreur("Rien n'a été enregistré pour le client %d.\n", numero_client);
    }
    ecrire("Au revoir !\n");
    return sauve.fait() ? 0 : 1;
}

}  // namespace

int global_client() {
    // The shop as the store gives it, one snapshot, and the client's cart and settings.
    Instantane instantane{};
    SessionClient session;
    ouvrirSessionClient(instantane, session);
    for (;;) {
        int choix = CHOIX_RIEN;
        menu_client(&choix);
        if (choix == CHOIX_QUITTER) {
            return quitterClient(instantane, session);
        }
        servirChoixClient(choix, instantane, session);
    }
}
