// Client runs end to end: the texts a client run shows and the expected screens it builds.
#pragma once

#include <string>
#include <vector>

#include "e2e/commun.hpp"

namespace client {

/// The interface choice answered with 2.
inline const std::string CHOIX_CLIENT = e2e::CHOIX_INTERFACE + e2e::CHOISI_CLIENT;

inline const std::string INVITE_NUMERO = "Veuillez saisir votre numéro de client : ";
inline const std::string NUMERO_INCONNU = "ERREUR : Veuillez entrer un numéro de client valide : ";
inline const std::string QUESTION_BUDGET =
    "Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : ";
inline const std::string ERREUR_OUI_NON = "ERREUR : Veuillez entrer 1 pour Oui ou 0 pour Non : ";
inline const std::string INVITE_BUDGET = "Entrez le budget à ne pas dépasser : ";
inline const std::string BUDGET_REFUSE =
    "ERREUR : Veuillez entrer un budget valide (nombre positif) : ";
inline const std::string INVITE_VOLUME =
    "Veuillez saisir la taille disponible du véhicule (en litres) : ";
inline const std::string INVITE_CHARGE = "Veuillez saisir la charge maximale autorisée (en kg) : ";
inline const std::string ERREUR_ENTIER = "Erreur de saisie, veuillez recommencer : ";
inline const std::string ERREUR_REEL =
    "ERREUR : Veuillez entrer une valeur valide (entier positif) : ";
inline const std::string CHOIX_REFUSE = "ERREUR : Veuillez entrer un choix valide : ";

inline const std::string INVITE_REF = "Entrez la référence de l'article : ";
inline const std::string INVITE_REF_SUPPRIMER = "Entrez la référence de l'article à supprimer : ";
inline const std::string INVITE_QTE = "Entrez la quantité : ";
inline const std::string REF_INCONNUE =
    "ERREUR : Article non trouvé. Veuillez entrer une référence valide : ";
inline const std::string REF_HORS_PANIER =
    "Article non trouvé dans le panier. Veuillez entrer une référence valide : ";
inline const std::string SUPPRIME = "Article supprimé du panier avec succès.\n";
inline const std::string MODIFIE = "Quantité modifiée avec succès.\n";
inline const std::string REINITIALISE = "Le panier a été réinitialisé.\n";
inline const std::string PANIER_PLEIN = "Le panier est plein : 100 lignes au plus.\n";
inline const std::string PANIER_VIDE = "Le panier est vide.\n";

inline const std::string QUESTION_DEDUIRE =
    "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : ";
inline const std::string INVITE_MONTANT = "Entrez le montant à déduire de votre cagnotte : ";
inline const std::string SUSPENDUE =
    "Vous ne pourrez pas utiliser votre cagnotte car votre carte est suspendu.\n";
inline const std::string PAS_ASSEZ =
    "Vous ne pourrez pas payer. De plus vous n'avez pas assez dans votre cagnotte pour la "
    "déduire et payer\n";
inline const std::string ASSEZ =
    "Vous ne pourrez pas payer, mais vous avez suffisamment dans votre cagnotte pour payer.\n";
inline const std::string MINIMUM =
    "ERREUR : Vous devez déduire suffisamment pour payer l'intégralité du montant dû.\n";
inline const std::string DEDUIT = "Montant déduit de la cagnotte avec succès.\n";
inline const std::string INSUFFISANTE =
    "Cagnotte insuffisante. Impossible de déduire la cagnotte.\n";

inline const std::string ADIEU = "Au revoir !\n";
inline const std::string FOPEN_ABSENT = "fopen: No such file or directory\n";

/// The client menu box.
inline std::string boite() {
    return e2e::boiteMenu(
        "||\t1 : Afficher le récapitulatif du panier.\t \t||\n"
        "||\t2 : Afficher les articles disponibles.\t\t\t||\n"
        "||\t3 : Ajouter un article au panier.   \t\t\t||\n"
        "||\t4 : Supprimer un article du panier. \t\t\t||\n"
        "||\t5 : Modifier la quantité d'un article du panier. \t||\n"
        "||\t6 : Réinitialiser le panier.\t\t\t\t||\n"
        "||\t9 : Quitter.\t\t\t\t\t\t||\n");
}

/// The menu box and its prompt, as each new choice is asked.
inline std::string menu() {
    return boite() + e2e::INVITE_MENU;
}

/// The answers that open a client run: the client number, the budget ("" for none) and the
/// vehicle's volume and load, as typed.
struct Session {
    int numero = 7;
    std::string budget;
    std::string volume = "1000";
    std::string charge = "1000";
};

/// The session of client `numero` with the given budget and the default vehicle.
inline Session session(int numero, const std::string& budget = "") {
    Session s;
    s.numero = numero;
    s.budget = budget;
    return s;
}

/// Standard input of a client run: the interface choice, the session answers, then `actions`.
inline std::string entree(const Session& s, const std::string& actions) {
    std::string e = "2\n" + std::to_string(s.numero) + "\n";
    e += s.budget.empty() ? "0\n" : "1\n" + s.budget + "\n";
    return e + s.volume + "\n" + s.charge + "\n" + actions;
}

/// What a client sees up to the first menu prompt when every session answer is accepted.
inline std::string ouverture(const Session& s) {
    std::string o = CHOIX_CLIENT + INVITE_NUMERO + QUESTION_BUDGET;
    if (!s.budget.empty()) {
        o += INVITE_BUDGET;
    }
    return o + INVITE_VOLUME + INVITE_CHARGE + menu();
}

/// One cart line as the recap shows it: the article's unit values and the quantity. Tests use
/// values whose products and sums print the same in single and double precision.
struct Rangee {
    int ref;
    int qte;
    double poids;
    double volume;
    double prix;
};

/// "Contenu du panier : " and the references of the cart.
inline std::string contenu(const std::vector<Rangee>& panier) {
    std::string c = "Contenu du panier : ";
    for (const auto& r : panier) {
        c += std::to_string(r.ref) + " ";
    }
    return c + "\n";
}

/// The whole recap of `panier`, with the client's kitty and the warning messages expected.
inline std::string recap(const std::vector<Rangee>& panier, double cagnotte,
                         const std::string& attention = "") {
    std::string r = contenu(panier) + "Récap :\n" +
                    "Réf   Qté   Poids   Vol     PrixU   PoidsTot   VolTot   PrixTot\n";
    double charge = 0, volume = 0, prix = 0;
    for (const auto& l : panier) {
        r +=
            e2e::texte("%d\t %d\t %.2f\t %.2f\t %.2f\t %.2f\t %.2f\t %.2f\n", l.ref, l.qte, l.poids,
                       l.volume, l.prix, l.poids * l.qte, l.volume * l.qte, l.prix * l.qte);
        charge += l.poids * l.qte;
        volume += l.volume * l.qte;
        prix += l.prix * l.qte;
    }
    r += e2e::texte("Prix total à payer: %.2f euros\n", prix);
    r += e2e::texte("Cagnotte totale : %.2f euros\n", cagnotte);
    r += e2e::texte("Volume utilise : %.2f litres\n", volume);
    r += e2e::texte("Charge Actuelle: %.2f kg\n", charge);
    if (!attention.empty()) {
        r += "Attention : " + attention;
    }
    return r;
}

/// Choice 3 answered without a refusal: the two prompts, the references, then the recap.
inline std::string ajout(const std::vector<Rangee>& panierApres, double cagnotte,
                         const std::string& attention = "") {
    return INVITE_REF + INVITE_QTE + contenu(panierApres) + recap(panierApres, cagnotte, attention);
}

}  // namespace client
