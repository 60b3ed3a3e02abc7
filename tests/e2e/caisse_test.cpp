// Client runs end to end through the checkout: the total, the budget and the kitty payment.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "e2e/client_commun.hpp"
#include "e2e/commun.hpp"
#include "e2e/execution.hpp"

namespace {

using client::Rangee;
using e2e::Ecran;
using e2e::texte;

const std::string ARTICLES = e2e::ligneArticle(4, 1, 2, 15) + e2e::ligneArticle(5, 0.25, 0.5, 5) +
                             e2e::ligneArticle(6, 0.75, 1.5, 4);

// The cart of every case over budget: 15.00, then 2 x 5.00, then 4.00 (total 29.00).
const Rangee L1{4, 1, 1, 2, 15};
const Rangee L2{5, 2, 0.25, 0.5, 5};
const Rangee L3{6, 1, 0.75, 1.5, 4};
const std::string ACHATS = "3\n4\n1\n3\n5\n2\n3\n6\n1\n";

// Each client starts with a kitty that the three credits (1.50, 1.00 and 0.40) bring to an
// exact float at the checkout: 7.10 to 10, 6.10 to 9, 0.10 to 3.
struct Client {
    int numero;
    double cagnotte;
    int etat;
};
const std::vector<Client> CLIENTS = {{7, 7.1, 0},  {6, 6.1, 0}, {1, 0.1, 0}, {15, 0, 1},
                                     {22, 6.1, 2}, {9, 4.5, 0}, {8, 0, 0}};

std::string fichierClients(int numero = 0, double cagnotte = 0) {
    std::string f;
    for (const auto& c : CLIENTS) {
        f += e2e::ligneClient(c.numero, c.numero == numero ? cagnotte : c.cagnotte, c.etat);
    }
    return f;
}

// The kitty that each of the three recaps of ACHATS shows, by client: its kitty before, plus a
// tenth of each line bought (1.50 for 15.00, 1.00 for 2 x 5.00, 0.40 for 4.00).
const std::map<int, std::array<double, 3>> CAGNOTTES_AUX_RECAPS = {
    {7, {8.60, 9.60, 10.00}}, {6, {7.60, 8.60, 9.00}},  {1, {1.60, 2.60, 3.00}},
    {15, {1.50, 2.50, 2.90}}, {22, {7.60, 8.60, 9.00}},
};

std::string budgetDepasse(const char* montant) {
    return texte("Dépassement du budget autorisé de %s euros.\n", montant);
}

// The three additions of ACHATS, each with its recap, up to the menu prompt of choice 9.
std::string achats(const std::array<double, 3>& cagnottes, double budget) {
    std::string a;
    std::string attention;
    const double totaux[] = {15, 25, 29};
    std::vector<Rangee> panier;
    const Rangee lignes[] = {L1, L2, L3};
    for (std::size_t i = 0; i < 3; ++i) {
        panier.push_back(lignes[i]);
        if (budget > 0 && totaux[i] > budget) {
            attention +=
                texte("Dépassement du budget autorisé de %.2f euros.\n", totaux[i] - budget);
        }
        a += client::ajout(panier, cagnottes[i], attention) + client::menu();
    }
    return a;
}

const std::string DEUX_MESSAGES = budgetDepasse("5.00") + budgetDepasse("9.00");

std::string reste(const char* montant) {
    return texte("Il vous reste %s euros dans votre cagnotte.\n", montant);
}

struct CasCaisse {
    const char* nom;
    int numero;
    std::string budget;
    std::string reponses;  // typed after choice 9
    Ecran caisse;          // what follows the menu prompt of choice 9
    double cagnotteApres;
};

TEST(ClientCaisse, PanierDe29EurosSelonBudgetCarteEtCagnotte) {
    const std::string entete = "Prix total à payer: 29.00 euros\nBudget : 20.00 euros\n";
    const std::string minimum = client::MINIMUM + "Montant minimum à déduire pour payer : 9.00\n";
    const CasCaisse cas[] = {
        {"cagnotte 10.00 : un mot et 5 refusés, 9 accepté, puis non", 7, "20", "1\nabc\n5\n9\n0\n",
         Ecran()
             .out(entete + "Cagnotte totale : 10.00 euros\nAttention : " + DEUX_MESSAGES +
                  client::ASSEZ + "Montant de votre cagnotte 10.00\n" + client::QUESTION_DEDUIRE +
                  client::INVITE_MONTANT)
             .err(client::ERREUR_REEL)
             .out(minimum + client::INVITE_MONTANT + client::DEDUIT + reste("1.00") +
                  client::QUESTION_DEDUIRE + client::ADIEU),
         1},
        {"cagnotte exactement 9.00, toute prise", 6, "20", "1\n9\n0\n",
         Ecran().out(entete + "Cagnotte totale : 9.00 euros\nAttention : " + DEUX_MESSAGES +
                     client::ASSEZ + "Montant de votre cagnotte 9.00\n" + client::QUESTION_DEDUIRE +
                     client::INVITE_MONTANT + client::DEDUIT + reste("0.00") +
                     client::QUESTION_DEDUIRE + client::ADIEU),
         0},
        {"cagnotte 3.00 : pas assez, puis 3.00 pris à la question finale", 1, "20", "1\n3\n",
         Ecran().out(entete + "Cagnotte totale : 3.00 euros\nAttention : " + DEUX_MESSAGES +
                     client::PAS_ASSEZ + "Montant de votre cagnotte 3.00\n" +
                     client::QUESTION_DEDUIRE + client::INVITE_MONTANT + client::DEDUIT +
                     reste("0.00") + client::ADIEU),
         0},
        {"deux déductions : le dépassement, puis le reste", 7, "20", "1\n9\n1\n1\n",
         Ecran().out(entete + "Cagnotte totale : 10.00 euros\nAttention : " + DEUX_MESSAGES +
                     client::ASSEZ + "Montant de votre cagnotte 10.00\n" +
                     client::QUESTION_DEDUIRE + client::INVITE_MONTANT + client::DEDUIT +
                     reste("1.00") + client::QUESTION_DEDUIRE + client::INVITE_MONTANT +
                     client::DEDUIT + reste("0.00") + client::ADIEU),
         0},
        {"montant au-dessus de la cagnotte : refusé, cagnotte inchangée", 7, "20", "1\n12\n0\n",
         Ecran().out(entete + "Cagnotte totale : 10.00 euros\nAttention : " + DEUX_MESSAGES +
                     client::ASSEZ + "Montant de votre cagnotte 10.00\n" +
                     client::QUESTION_DEDUIRE + client::INVITE_MONTANT + client::INSUFFISANTE +
                     reste("10.00") + client::QUESTION_DEDUIRE + client::ADIEU),
         10},
        {"carte suspendue : rien n'est montré ni demandé", 15, "20", "",
         Ecran().out(entete + client::SUSPENDUE + client::ADIEU), 2.9},
        {"carte à l'état 2 : pas de ligne de cagnotte, le reste comme une carte active", 22, "20",
         "0\n0\n",
         Ecran().out(entete + "Attention : " + DEUX_MESSAGES + client::ASSEZ +
                     "Montant de votre cagnotte 9.00\n" + client::QUESTION_DEDUIRE +
                     client::QUESTION_DEDUIRE + client::ADIEU),
         9},
        {"dans le budget : la seule question finale, réponses 2 et un mot refusées", 7, "30",
         "2\nabc\n0\n",
         Ecran().out("Prix total à payer: 29.00 euros\nBudget : 30.00 euros\n"
                     "Cagnotte totale : 10.00 euros\n" +
                     client::QUESTION_DEDUIRE + client::ERREUR_OUI_NON + client::ERREUR_OUI_NON +
                     client::ADIEU),
         10},
        {"total égal au budget : pas de dépassement", 7, "29", "0\n",
         Ecran().out("Prix total à payer: 29.00 euros\nBudget : 29.00 euros\n"
                     "Cagnotte totale : 10.00 euros\n" +
                     client::QUESTION_DEDUIRE + client::ADIEU),
         10},
        {"sans budget", 7, "", "0\n",
         Ecran().out("Prix total à payer: 29.00 euros\nCagnotte totale : 10.00 euros\n" +
                     client::QUESTION_DEDUIRE + client::ADIEU),
         10},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const client::Session s = client::session(c.numero, c.budget);
        const double budget = c.budget.empty() ? -1 : std::stod(c.budget);
        const auto r = e2e::lancer(client::entree(s, ACHATS + "9\n" + c.reponses),
                                   {{"articles.txt", ARTICLES}, {"client.txt", fichierClients()}});
        Ecran attendu;
        attendu.out(client::ouverture(s) + achats(CAGNOTTES_AUX_RECAPS.at(c.numero), budget));
        attendu.sortie += c.caisse.sortie;
        attendu.erreur += c.caisse.erreur;
        attendu.melange += c.caisse.melange;
        e2e::verifier(r, attendu,
                      {{"articles.txt", ARTICLES},
                       {"client.txt", fichierClients(c.numero, c.cagnotteApres)}});
    }
}

TEST(ClientCaisse, PanierVide) {
    const CasCaisse cas[] = {
        {"sans budget, cagnotte 4.50", 9, "", "0\n",
         Ecran().out("Prix total à payer: 0.00 euros\nCagnotte totale : 4.50 euros\n" +
                     client::QUESTION_DEDUIRE + client::ADIEU),
         4.5},
        {"toute la cagnotte prise", 9, "", "1\n4.5\n",
         Ecran().out("Prix total à payer: 0.00 euros\nCagnotte totale : 4.50 euros\n" +
                     client::QUESTION_DEDUIRE + client::INVITE_MONTANT + client::DEDUIT +
                     reste("0.00") + client::ADIEU),
         0},
        {"cagnotte vide", 8, "", "1\n5\n",
         Ecran().out("Prix total à payer: 0.00 euros\nCagnotte totale : 0.00 euros\n" +
                     client::QUESTION_DEDUIRE + client::INVITE_MONTANT + client::INSUFFISANTE +
                     reste("0.00") + client::ADIEU),
         0},
        {"montant 0 et négatif refusés", 9, "", "1\n0\n-2\n1.5\n",
         Ecran()
             .out("Prix total à payer: 0.00 euros\nCagnotte totale : 4.50 euros\n" +
                  client::QUESTION_DEDUIRE + client::INVITE_MONTANT)
             .err(client::ERREUR_REEL)
             .err(client::ERREUR_REEL)
             .out(client::DEDUIT + reste("3.00") + client::ADIEU),
         3},
        {"avec un budget", 9, "20", "0\n",
         Ecran().out("Prix total à payer: 0.00 euros\nBudget : 20.00 euros\n"
                     "Cagnotte totale : 4.50 euros\n" +
                     client::QUESTION_DEDUIRE + client::ADIEU),
         4.5},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const client::Session s = client::session(c.numero, c.budget);
        const auto r = e2e::lancer(client::entree(s, "9\n" + c.reponses),
                                   {{"articles.txt", ARTICLES}, {"client.txt", fichierClients()}});
        Ecran attendu;
        attendu.out(client::ouverture(s));
        attendu.sortie += c.caisse.sortie;
        attendu.erreur += c.caisse.erreur;
        attendu.melange += c.caisse.melange;
        e2e::verifier(r, attendu,
                      {{"articles.txt", ARTICLES},
                       {"client.txt", fichierClients(c.numero, c.cagnotteApres)}});
    }
}

}  // namespace
