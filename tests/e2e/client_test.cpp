// Client runs end to end: the session, the menu, the recap with its warnings and the cart screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/client_commun.hpp"
#include "e2e/commun.hpp"
#include "e2e/execution.hpp"

namespace {

using client::Rangee;
using e2e::Ecran;
using e2e::texte;

// Articles 1 and 2 make the recap example, 3 the kitty example, 10 and 11 the limits.
const std::string ARTICLES = e2e::ligneArticle(1, 20, 40, 10) + e2e::ligneArticle(2, 25, 10, 30) +
                             e2e::ligneArticle(3, 0.5, 1.25, 2.5) +
                             e2e::ligneArticle(10, 0.01, 0.01, 0.01) +
                             e2e::ligneArticle(11, 0.09, 0.09, 0.09);

// Written by hand, so that the rewrite at choice 9 shows in the program's own format.
const std::string CLIENTS_AVANT = "7 10 0\n15 0 1\n8 0 0\n";

// Lines come in the order of CLIENTS_AVANT (7, 15, 8), because the files are compared as exact
// text. The defaults are the opening kitties of 15 and 8, so a test names just the amounts its run
// changes. Client 15 keeps the 1 of a suspended card.
std::string clientsApres(double cagnotte7, double cagnotte15 = 0, double cagnotte8 = 0) {
    return e2e::ligneClient(7, cagnotte7, 0) + e2e::ligneClient(15, cagnotte15, 1) +
           e2e::ligneClient(8, cagnotte8, 0);
}

// Both the files a run starts from and, after a run that ends early, the files it must leave
// untouched.
const e2e::Donnees DONNEES = {{"articles.txt", ARTICLES}, {"client.txt", CLIENTS_AVANT}};

// The catalogue goes back in unchanged, so a run that altered articles.txt would fail along with
// one that saved a wrong kitty.
e2e::Donnees apres(const std::string& clients) {
    return {{"articles.txt", ARTICLES}, {"client.txt", clients}};
}

// Unit values repeat those of ARTICLES in the order reference, quantity, weight, volume, price.
// Changing an article there means changing its rows here and its line in LISTE_ARTICLES.
const Rangee A{1, 1, 20, 40, 10};
const Rangee B{2, 1, 25, 10, 30};
// The same article at three quantities. A tenth of the price goes to the kitty, so from 10.00 one
// line gives 10.25 for K1 (2.50), 10.50 for K2 (5.00) and 11.00 for K4 (10.00).
const Rangee K1{3, 1, 0.5, 1.25, 2.5};
const Rangee K2{3, 2, 0.5, 1.25, 2.5};
const Rangee K4{3, 4, 0.5, 1.25, 2.5};
// P and N add up to 0.10 in weight, volume and price alike, which lets one pair of lines test the
// three limits to the cent.
const Rangee P{10, 1, 0.01, 0.01, 0.01};
const Rangee N{11, 1, 0.09, 0.09, 0.09};

// Typed out instead of built from ARTICLES, so the column layout and the two decimals are checked
// against fixed text.
const std::string LISTE_ARTICLES =
    "\t Liste des articles\n\n"
    "\t Ref\t Poids\t Volume\t Prix\n"
    "\t 1\t  20.00\t  40.00\t  10.00\n\n"
    "\t 2\t  25.00\t  10.00\t  30.00\n\n"
    "\t 3\t  0.50\t  1.25\t  2.50\n\n"
    "\t 10\t  0.01\t  0.01\t  0.01\n\n"
    "\t 11\t  0.09\t  0.09\t  0.09\n\n";

// The amount is passed as text, so a test states the exact digits it expects instead of computing
// them as the program would.
std::string chargeDepassee(const char* montant) {
    return texte("Dépassement de la charge autorisée de %s kg.\n", montant);
}
std::string volumeDepasse(const char* montant) {
    return texte("Dépassement du volume autorisé de %s litres.\n", montant);
}
std::string budgetDepasse(const char* montant) {
    return texte("Dépassement du budget autorisé de %s euros.\n", montant);
}

// The checkout of a cart within its budget (or without one), answered "no".
std::string caisseSansQuestion(const char* total, const char* cagnotte) {
    // There is no "Budget :" line here: a session with a budget has to spell out its own checkout.
    // The run's input must end with the 0 that answers the question.
    return texte("Prix total à payer: %s euros\nCagnotte totale : %s euros\n", total, cagnotte) +
           client::QUESTION_DEDUIRE + client::ADIEU;
}

// One run of the session table. `entree` is the whole standard input, including the 2 of the
// interface choice, so a case can put refused answers at a point that client::entree has no room
// for.
struct CasSession {
    const char* nom;
    std::string entree;
    Ecran ecran;
};

// Each case leaves with an empty cart, so the kitty stays at 10.00 and what varies is the opening
// dialogue. The split between out and err matters: an unknown number, a bad yes/no, a bad budget
// and a bad menu choice are reported on standard output, while a malformed number, volume or load
// goes to standard error.
TEST(ClientSession, IdentificationLimitesEtMenu) {
    // The defaults: client 7, no budget, 1000 litres and 1000 kg.
    const client::Session s;
    const std::string caisseVide = caisseSansQuestion("0.00", "10.00");
    // Refusals are matched one for one with the bad answers. In the menu case, 7, 8, 10, -1 and
    // abc give five bare refusals, while 0 brings the box back. In the last case "2 9" is two
    // choices: the list is shown, then the 9 left on the line quits.
    const CasSession cas[] = {
        {"numéro absent, 0 et un mot refusés", "2\n99\n0\nabc\n7\n0\n1000\n1000\n9\n0\n",
         Ecran()
             .out(client::CHOIX_CLIENT + client::INVITE_NUMERO + client::NUMERO_INCONNU)
             .err(client::ERREUR_ENTIER)
             .err(client::ERREUR_ENTIER)
             .out(client::QUESTION_BUDGET + client::INVITE_VOLUME + client::INVITE_CHARGE +
                  client::menu() + caisseVide)},
        {"budget : 2, 0, -5 et un mot refusés, 1e3 accepté",
         "2\n7\n2\n1\n0\n-5\nabc\n1e3\n1000\n1000\n9\n0\n",
         Ecran().out(client::CHOIX_CLIENT + client::INVITE_NUMERO + client::QUESTION_BUDGET +
                     client::ERREUR_OUI_NON + client::INVITE_BUDGET + client::BUDGET_REFUSE +
                     client::BUDGET_REFUSE + client::BUDGET_REFUSE + client::INVITE_VOLUME +
                     client::INVITE_CHARGE + client::menu() +
                     "Prix total à payer: 0.00 euros\nBudget : 1000.00 euros\n"
                     "Cagnotte totale : 10.00 euros\n" +
                     client::QUESTION_DEDUIRE + client::ADIEU)},
        {"budget décimal", "2\n7\n1\n12.5\n1000\n1000\n9\n0\n",
         Ecran().out(client::ouverture(client::session(7, "12.5")) +
                     "Prix total à payer: 0.00 euros\nBudget : 12.50 euros\n"
                     "Cagnotte totale : 10.00 euros\n" +
                     client::QUESTION_DEDUIRE + client::ADIEU)},
        {"volume 0, -4 et un mot refusés", "2\n7\n0\n0\n-4\nabc\n100\n40\n9\n0\n",
         Ecran()
             .out(client::CHOIX_CLIENT + client::INVITE_NUMERO + client::QUESTION_BUDGET +
                  client::INVITE_VOLUME)
             .err(client::ERREUR_REEL)
             .err(client::ERREUR_REEL)
             .err(client::ERREUR_REEL)
             .out(client::INVITE_CHARGE + client::menu() + caisseVide)},
        {"choix 7, 8, 10, -1 et un mot refusés sans la boîte, 0 et la liste",
         client::entree(s, "7\n8\n10\n-1\nabc\n0\n2\n9\n0\n"),
         Ecran().out(client::ouverture(s) + client::CHOIX_REFUSE + client::CHOIX_REFUSE +
                     client::CHOIX_REFUSE + client::CHOIX_REFUSE + client::CHOIX_REFUSE +
                     client::menu() + LISTE_ARTICLES + client::menu() + caisseVide)},
        {"un choix laisse le reste de sa ligne", client::entree(s, "2 9\n0\n"),
         Ecran().out(client::ouverture(s) + LISTE_ARTICLES + client::menu() + caisseVide)},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = e2e::lancer(c.entree, DONNEES);
        // The kitty is still 10.00, yet the expected file is clientsApres and not CLIENTS_AVANT,
        // since quitting with 9 rewrites the register.
        e2e::verifier(r, c.ecran, apres(clientsApres(10)));
    }
}

// The recap reports an excess after each cart line that is over a limit, using the running totals,
// so earlier warnings stay when a line is added. The checkout repeats the budget warnings alone,
// then compares the kitty: 17.00 does not cover the 40.00 over budget.
TEST(ClientRecap, QuatreAvertissementsLigneApresLigne) {
    // Budget 30, volume 100, load 40. The cart reaches 60 litres at most, so no volume warning is
    // expected.
    const client::Session s{7, "30", "100", "40"};
    // After A and B the load is 20 + 25 = 45 kg, 5 over 40, and the price 10 + 30 = 40 euros, 10
    // over 30.
    const std::string deux = chargeDepassee("5.00") + budgetDepasse("10.00");
    // The second B brings the load to 70 kg (30 over) and the price to 70 euros (40 over). Its
    // messages follow the first two instead of replacing them.
    const std::string quatre = deux + chargeDepassee("30.00") + budgetDepasse("40.00");
    const auto r = e2e::lancer(client::entree(s, "3\n1\n1\n3\n2\n1\n3\n2\n1\n1\n9\n0\n"), DONNEES);
    e2e::verifier(
        r,
        Ecran().out(client::ouverture(s) + client::ajout({A}, 11) + client::menu() +
                    client::ajout({A, B}, 14, deux) + client::menu() +
                    client::ajout({A, B, B}, 17, quatre) + client::menu() +
                    client::recap({A, B, B}, 17, quatre) + client::menu() +
                    "Prix total à payer: 70.00 euros\nBudget : 30.00 euros\n"
                    "Cagnotte totale : 17.00 euros\nAttention : " +
                    budgetDepasse("10.00") + budgetDepasse("40.00") + client::PAS_ASSEZ +
                    "Montant de votre cagnotte 17.00\n" + client::QUESTION_DEDUIRE + client::ADIEU),
        apres(clientsApres(17)));
}

// One set of limits tried against the same two-line cart, P then N.
struct CasLimite {
    const char* nom;
    client::Session session;  // client 15: a suspended card, so the checkout asks nothing
    std::string attention;    // after the second line (0.01 then 0.09 in every measure)
};

TEST(ClientRecap, LimitesAtteintesEtUnCentimeDeTrop) {
    // Session fields are number, budget, volume, load, in that order. When several limits are
    // passed, the messages come as load, volume, budget.
    const CasLimite cas[] = {
        {"totaux égaux aux trois limites", {15, "0.10", "0.10", "0.10"}, ""},
        {"un centime de trop partout",
         {15, "0.09", "0.09", "0.09"},
         chargeDepassee("0.01") + volumeDepasse("0.01") + budgetDepasse("0.01")},
        {"volume seul dépassé", {15, "1", "0.09", "1"}, volumeDepasse("0.01")},
        {"charge seule dépassée", {15, "1", "1", "0.09"}, chargeDepassee("0.01")},
        {"sans budget, jamais de message de budget",
         {15, "", "0.09", "0.09"},
         chargeDepassee("0.01") + volumeDepasse("0.01")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto& s = c.session;
        // The checkout prints the budget line just for a session that set one. The typed text is
        // parsed so that "1" is expected as 1.00.
        const std::string budget =
            s.budget.empty() ? "" : texte("Budget : %.2f euros\n", std::stod(s.budget));
        // The input stops at 9, with no 0 after it: a suspended card is told so and gets no
        // question to answer.
        const auto r = e2e::lancer(client::entree(s, "3\n10\n1\n3\n11\n1\n9\n"), DONNEES);
        // The suspended card still earns its credits: a tenth of 0.01, then of 0.09.
        e2e::verifier(r,
                      Ecran().out(client::ouverture(s) + client::ajout({P}, 0.001) +
                                  client::menu() + client::ajout({P, N}, 0.01, c.attention) +
                                  client::menu() + "Prix total à payer: 0.10 euros\n" + budget +
                                  client::SUSPENDUE + client::ADIEU),
                      apres(clientsApres(10, 0.01)));
    }
}

// The kitty follows the line's current price, not the sum of past additions: quantity 4 gives
// 11.00, cut to 1 gives 10.25, back to 4 gives 11.00, removed gives 10.00. Choice 5 shows no
// recap, so a choice 1 follows each change to make the kitty visible; choice 4 prints its own.
TEST(ClientPanier, CagnotteSuitAjoutQuantiteEtSuppression) {
    const client::Session s;
    const auto r =
        e2e::lancer(client::entree(s, "3\n3\n4\n5\n3\n1\n1\n5\n3\n4\n1\n4\n3\n9\n0\n"), DONNEES);
    e2e::verifier(
        r,
        Ecran().out(client::ouverture(s) + client::ajout({K4}, 11) + client::menu() +
                    client::INVITE_REF + client::INVITE_QTE + client::MODIFIE + client::menu() +
                    client::recap({K1}, 10.25) + client::menu() + client::INVITE_REF +
                    client::INVITE_QTE + client::MODIFIE + client::menu() +
                    client::recap({K4}, 11) + client::menu() + client::INVITE_REF_SUPPRIMER +
                    client::SUPPRIME + client::recap({}, 10) + client::menu() +
                    caisseSansQuestion("0.00", "10.00")),
        apres(clientsApres(10)));
}

// The three lines earn 1.00, 2.00 and 3.00, taking the kitty from 10.00 to 16.00, and one reset
// takes back all 6.00. The second reset, on an empty cart, shows the same message and must not
// take anything more.
TEST(ClientPanier, ReinitialiserRendTousLesCredits) {
    const client::Session s;
    // Article 1 at quantity 2, worth 20.00; the shared A holds a quantity of 1.
    const Rangee a{1, 2, 20, 40, 10};
    const auto r =
        e2e::lancer(client::entree(s, "3\n3\n4\n3\n1\n2\n3\n2\n1\n6\n1\n6\n9\n0\n"), DONNEES);
    e2e::verifier(
        r,
        Ecran().out(client::ouverture(s) + client::ajout({K4}, 11) + client::menu() +
                    client::ajout({K4, a}, 13) + client::menu() + client::ajout({K4, a, B}, 16) +
                    client::menu() + client::REINITIALISE + client::menu() + client::recap({}, 10) +
                    client::menu() + client::REINITIALISE + client::menu() +
                    caisseSansQuestion("0.00", "10.00")),
        apres(clientsApres(10)));
}

// Adding a reference already in the cart makes a second line instead of merging. Choices 5 and 4
// then act on the first match: K4 becomes K1 (11.50 down to 10.75), and that line is the one
// removed, leaving K2 and a total of 5.00.
TEST(ClientPanier, MemeReferenceSurDeuxLignesLaPremiereEstPrise) {
    const client::Session s;
    const auto r =
        e2e::lancer(client::entree(s, "3\n3\n4\n3\n3\n2\n5\n3\n1\n1\n4\n3\n9\n0\n"), DONNEES);
    e2e::verifier(
        r,
        Ecran().out(client::ouverture(s) + client::ajout({K4}, 11) + client::menu() +
                    client::ajout({K4, K2}, 11.5) + client::menu() + client::INVITE_REF +
                    client::INVITE_QTE + client::MODIFIE + client::menu() +
                    client::recap({K1, K2}, 10.75) + client::menu() + client::INVITE_REF_SUPPRIMER +
                    client::SUPPRIME + client::recap({K2}, 10.5) + client::menu() +
                    caisseSansQuestion("5.00", "10.50")),
        apres(clientsApres(10.5)));
}

// A well-formed but unknown reference is refused on standard output, a malformed or non-positive
// number on standard error. Article 1 is in the catalogue but not in the cart, so choice 5 refuses
// it. After a refusal the same question is read again, without going back to the menu.
TEST(ClientPanier, ReferencesEtQuantitesRefusees) {
    const client::Session s;
    const auto r = e2e::lancer(
        client::entree(s, "3\n99\nabc\n3\n0\n4\n5\n1\n3\n2\n4\n-3\n10\n3\n9\n0\n"), DONNEES);
    // client::ajout cannot be used here, because the refusals on standard error fall between its
    // prompts and the recap, and the mixed screen checks that order.
    e2e::verifier(r,
                  Ecran()
                      .out(client::ouverture(s) + client::INVITE_REF + client::REF_INCONNUE)
                      .err(client::ERREUR_ENTIER)
                      .out(client::INVITE_QTE)
                      .err(client::ERREUR_ENTIER)
                      .out(client::contenu({K4}) + client::recap({K4}, 11) + client::menu() +
                           client::INVITE_REF + client::REF_HORS_PANIER + client::INVITE_QTE +
                           client::MODIFIE + client::menu() + client::INVITE_REF_SUPPRIMER)
                      .err(client::ERREUR_ENTIER)
                      .out(client::REF_HORS_PANIER + client::SUPPRIME + client::recap({}, 10) +
                           client::menu() + caisseSansQuestion("0.00", "10.00")),
                  apres(clientsApres(10)));
}

// With an empty cart, choices 4 and 5 ask for no reference, so each number typed is a menu choice.
// Choice 6 still announces a reset.
TEST(ClientPanier, PanierVideAuxChoixQuatreCinqEtSix) {
    const client::Session s;
    const auto r = e2e::lancer(client::entree(s, "4\n5\n6\n9\n0\n"), DONNEES);
    // Choice 4 keeps its recap: with nothing to remove, the client still sees the kitty.
    e2e::verifier(
        r,
        Ecran().out(client::ouverture(s) + client::PANIER_VIDE + client::recap({}, 10) +
                    client::menu() + client::PANIER_VIDE + client::menu() + client::REINITIALISE +
                    client::menu() + caisseSansQuestion("0.00", "10.00")),
        apres(clientsApres(10)));
}

// Client 8 starts at 0 and each line of 10.00 earns 1.00, so after line i the kitty is i. A
// hundred lines weigh 100 kg and take 100 litres, well within the default vehicle, so no warning
// mixes in.
TEST(ClientPanier, PanierPleinACentLignes) {
    const std::string articles = e2e::ligneArticle(9, 1, 1, 10);
    const client::Session s = client::session(8);
    std::string actions;
    std::string attendu = client::ouverture(s);
    std::vector<Rangee> panier;
    for (int i = 1; i <= 100; ++i) {
        actions += "3\n9\n1\n";
        panier.push_back({9, 1, 1, 1, 10});
        // The recap shows the whole cart each time, so the expected text is rebuilt from all lines
        // so far.
        attendu += client::ajout(panier, i) + client::menu();
    }
    // The 101st addition is refused before any reference is asked. The 9 is therefore read as the
    // menu's quit choice, not as article 9, and the 0 answers the checkout question.
    actions += "3\n9\n0\n";
    attendu += client::PANIER_PLEIN + client::menu() + caisseSansQuestion("1000.00", "100.00");
    const auto r = e2e::lancer(client::entree(s, actions),
                               {{"articles.txt", articles}, {"client.txt", CLIENTS_AVANT}});
    e2e::verifier(r, Ecran().out(attendu),
                  {{"articles.txt", articles}, {"client.txt", clientsApres(10, 0, 100)}});
}

// The largest line is 3799 articles: 3799 x 34.50 = 131065.50 stays under the 131072.00 ceiling,
// while 3800 would make 131100.00. Its credit of 13106.55 takes 12.50 to 13119.05, and removing
// the line must bring back 12.50 to the cent.
TEST(ClientPanier, QuantiteBorneeAjoutEtRetraitRendentLaCagnotteAuCentime) {
    // The demo's article 136; the kitties as a client file holds them.
    const std::string articles = e2e::ligneArticle(136, 27, 40, 34.5);
    // Already written with two decimals, so the same string serves as the file before and after
    // the run.
    const std::string clients = "1 12.50 0\n2 6.29 0\n";
    const struct {
        int numero;
        const char* cagnotte;
        double cagnotteAvecLigne;  // with the largest line, 3799 articles at 34.50
        double cagnotteAvecUn;     // with a line of 1
    } cas[] = {{1, "12.50", 13119.05, 15.95}, {2, "6.29", 13112.84, 9.74}};
    // The kitty is kept as text for the file and the checkout, and parsed for the recaps.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cagnotte);
        // A vehicle that the largest line fits in.
        const client::Session s{c.numero, "", "200000", "200000"};
        // This line weighs 102573 kg and fills 151960 litres, hence the 200000 limits of the
        // session.
        const Rangee grande{136, 3799, 27, 40, 34.5};
        const Rangee une{136, 1, 27, 40, 34.5};
        // The largest int and one article past the line's ceiling are refused at both screens;
        // each trip up and back leaves the kitty as it was.
        const auto r = e2e::lancer(client::entree(s,
                                                  "3\n136\n2147483647\n3800\n3799\n4\n136\n"
                                                  "3\n136\n1\n5\n136\n2147483647\n3799\n5\n136\n1\n"
                                                  "4\n136\n9\n0\n"),
                                   {{"articles.txt", articles}, {"client.txt", clients}});
        e2e::verifier(
            r,
            Ecran()
                .out(client::ouverture(s) + client::INVITE_REF + client::INVITE_QTE)
                .err(client::ERREUR_ENTIER + client::ERREUR_ENTIER)
                .out(client::contenu({grande}) + client::recap({grande}, c.cagnotteAvecLigne) +
                     client::menu() + client::INVITE_REF_SUPPRIMER + client::SUPPRIME +
                     client::recap({}, std::stod(c.cagnotte)) + client::menu() +
                     client::ajout({une}, c.cagnotteAvecUn) + client::menu() + client::INVITE_REF +
                     client::INVITE_QTE)
                .err(client::ERREUR_ENTIER)
                .out(client::MODIFIE + client::menu() + client::INVITE_REF + client::INVITE_QTE +
                     client::MODIFIE + client::menu() + client::INVITE_REF_SUPPRIMER +
                     client::SUPPRIME + client::recap({}, std::stod(c.cagnotte)) + client::menu() +
                     caisseSansQuestion("0.00", c.cagnotte)),
            {{"articles.txt", articles}, {"client.txt", clients}});
    }
}

// The refusal comes when not even a quantity of 1 fits. Article 5 at 131072.00 equals the line
// ceiling, and totals must stay strictly below it. Article 6 costs 1.00, but client 3 already
// holds 40000.01, over the 32768.00 kitty ceiling.
TEST(ClientPanier, PasMemeUnArticleSousLesPlafonds) {
    // Article 5 costs the line's ceiling by itself; client 3's kitty is above its own.
    const std::string articles = e2e::ligneArticle(5, 1, 1, 131072) + e2e::ligneArticle(6, 1, 1, 1);
    const std::string clients = "3 40000.01 0\n7 10.00 0\n";
    const std::string plafonds =
        " : le prix d'une ligne et le total du panier doivent rester sous 131072.00 euros, la "
        "cagnotte sous 32768.00 euros.\n";
    const std::string refus = client::INVITE_REF + "Cet article ne peut pas être ajouté" + plafonds;
    const struct {
        int numero;
        const char* reference;
        const char* cagnotte;
    } cas[] = {{7, "5", "10.00"}, {3, "6", "40000.01"}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.reference);
        const client::Session s = client::session(c.numero);
        // The std::string around the first literal is needed: two C strings cannot be joined with
        // +.
        const auto r = e2e::lancer(client::entree(s, std::string("3\n") + c.reference + "\n9\n0\n"),
                                   {{"articles.txt", articles}, {"client.txt", clients}});
        // The quantity is never asked: the 9 answers the menu.
        e2e::verifier(r,
                      Ecran().out(client::ouverture(s) + refus + client::menu() +
                                  caisseSansQuestion("0.00", c.cagnotte)),
                      {{"articles.txt", articles}, {"client.txt", clients}});
    }
}

// The failed opening is reported once, right after the interface choice, and the run goes on.
// Choice 3 is refused without asking a reference, so the 2 is a menu choice and lists headings
// alone. The expected files also check that no articles.txt is created.
TEST(ClientFichiers, CatalogueAbsent) {
    const client::Session s;
    const auto r = e2e::lancer(client::entree(s, "3\n2\n9\n0\n"), {{"client.txt", CLIENTS_AVANT}});
    // substr drops the interface choice from the usual opening, so that the fopen message can be
    // placed between the two.
    e2e::verifier(
        r,
        Ecran()
            .out(client::CHOIX_CLIENT)
            .err(client::FOPEN_ABSENT)
            .out(client::ouverture(s).substr(client::CHOIX_CLIENT.size()) +
                 "Le catalogue est vide : aucun article ne peut être ajouté.\n" + client::menu() +
                 "\t Liste des articles\n\n\t Ref\t Poids\t Volume\t Prix\n" + client::menu() +
                 caisseSansQuestion("0.00", "10.00")),
        {{"client.txt", clientsApres(10)}});
}

// Without a register no number can match, so 7 and 8 are both refused and the input runs out at
// the prompt. The run ends with status 1 and must not create client.txt.
TEST(ClientFichiers, RegistreAbsentAucunNumeroAccepte) {
    const auto r = e2e::lancer("2\n7\n8\n", {{"articles.txt", ARTICLES}});
    e2e::verifier(r,
                  Ecran()
                      .out(client::CHOIX_CLIENT)
                      .err(client::FOPEN_ABSENT)
                      .out(client::INVITE_NUMERO + client::NUMERO_INCONNU + client::NUMERO_INCONNU)
                      .err(e2e::FIN_DE_SAISIE),
                  {{"articles.txt", ARTICLES}}, 1);
}

// The screen shows 11.00 after the addition, but the input ends at the menu, before choice 9. The
// files are compared with DONNEES itself, whose hand-written register would reveal even a rewrite
// with the same amounts.
TEST(ClientFichiers, FinDeSaisieNeSauveRien) {
    const client::Session s;
    const auto r = e2e::lancer(client::entree(s, "3\n3\n4\n"), DONNEES);
    e2e::verifier(r,
                  Ecran()
                      .out(client::ouverture(s) + client::ajout({K4}, 11) + client::menu())
                      .err(e2e::FIN_DE_SAISIE),
                  DONNEES, 1);
}

}  // namespace
