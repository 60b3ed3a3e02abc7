// Manager runs end to end: showing, adding, deleting and modifying articles.
#include <gtest/gtest.h>

#include <string>

#include "e2e/commun.hpp"
#include "e2e/execution.hpp"
#include "e2e/resp_commun.hpp"

namespace {

using e2e::Ecran;
using resp::CasSession;
using resp::FIN;
using resp::puisQuitter;

// Both sides of a case build their files with this same row, so an article action is expected to
// leave the client register as it was.
const std::string CLIENTS = e2e::ligneClient(7, 12.5, 0);
const std::string L12 = e2e::ligneArticle(12, 1.5, 2, 3.99);
const std::string L30 = e2e::ligneArticle(30, 10, 25.5, 49.9);
const std::string L7 = e2e::ligneArticle(7, 0.25, 0.5, 1.2);
// The references run 12, 30, 7 and not in ascending order, so a catalogue that came back sorted
// would not match. Constants in this file are initialised from top to bottom, so the three rows
// must stay above this line.
const std::string ARTICLES = L12 + L30 + L7;

// The shop's files with `articles` as its catalogue.
e2e::Donnees avecArticles(const std::string& articles) {
    // Used both for the files before a run and for those expected after it, so a case states only
    // the catalogue it starts from and the one it ends with.
    return resp::boutique(articles, CLIENTS);
}

// A catalogue of `nb` rows, references 1 to nb.
std::string catalogue(int nb) {
    // All rows share weight 1, volume 2 and price 3. The case that adds article 100 types these
    // same values, which is why catalogue(99) plus that row can be expected as catalogue(100).
    // Change them here and that case's input must change too.
    std::string texte;
    for (int i = 1; i <= nb; ++i) {
        texte += e2e::ligneArticle(i, 1, 2, 3);
    }
    return texte;
}

const std::string INVITE_VOIR = "\tQuelle est la référence de l'article à rechercher ?\n";
// A refused reference has a different text depending on the screen: this one when showing an
// article, ERREUR_REF when adding or deleting, and a third, written out in its case, when
// modifying.
const std::string ERREUR_VOIR = "\tEntrez une référence valide\n";
// Shared by the view of one article and by the full list, although the rows under it are spaced
// differently.
const std::string ENTETE = "\t Ref\t Poids\t Volume\t Prix\n";
// Expected on standard output, whereas NON_TROUVE, for deleting or modifying an absent article, is
// expected on standard error.
const std::string INTROUVABLE = "\t Article introuvable\n";

const std::string INVITE_REF = "\t Entrez la ref du nouveau produit\n";
const std::string INVITE_POIDS = "\t Entrez le poids du nouveau produit\n";
const std::string INVITE_VOLUME = "\t Entrez le volume du nouveau produit\n";
const std::string INVITE_PRIX = "\t Entrez le prix du nouveau produit\n";
const std::string ERREUR_REF = "\t Veuillez entrer une référence valide.\n";
// Fits only runs where no value is refused: an error text comes between two prompts, so the case
// with refused values lists the prompts one by one.
const std::string QUATRE_INVITES = INVITE_REF + INVITE_POIDS + INVITE_VOLUME + INVITE_PRIX;
const std::string DOUBLON = "\t /!/ Article déjà existant. /!/ \n";
// Has no newline at its end, unlike DOUBLON, and is expected on standard error like it.
const std::string PLEIN = "Tableau plein !";

const std::string INVITE_SUPPR =
    "\t Quelle est la référence de l'article que vous voulez supprimer ?\n";
const std::string NON_TROUVE = "\t Article non trouvé.\n";

const std::string INVITES_MODIF =
    "\t Quelle est la référence de l'article que vous voulez modifier ?\n"
    "\t Quel est le nouveau poids à entrer ?\n"
    "\t Quel est le nouveau volume à entrer ?\n"
    "\t Quel est le nouveau prix à entrer ?\n";

// In "abc 12", the 12 is the reference of an existing article. If the rest of a refused line were
// kept, article 12 would be shown; the expected screen has three errors, then article 7. In the
// view of one article only the price has two spaces after its tab.
TEST(RespCatalogue, AfficherUnArticle) {
    // Each row gives a name, the files before, the typed input, the expected screen and the files
    // after. The last 12 typed is the menu choice that quits.
    const CasSession cas[] = {
        {"trouvé, avec son format de ligne", avecArticles(ARTICLES), "2\n30\n12\n",
         puisQuitter(INVITE_VOIR + ENTETE + "\t 30\t 10.00\t 25.50\t  49.90\n\n"),
         avecArticles(ARTICLES)},
        {"absent", avecArticles(ARTICLES), "2\n99\n12\n", puisQuitter(INVITE_VOIR + INTROUVABLE),
         avecArticles(ARTICLES)},
        {"table vide : la référence est quand même demandée", avecArticles(""), "2\n1\n12\n",
         puisQuitter(INVITE_VOIR + INTROUVABLE), avecArticles("")},
        {"références refusées, le reste de leur ligne perdu", avecArticles(ARTICLES),
         "2\n0\n-3\nabc 12\n7\n12\n",
         puisQuitter(INVITE_VOIR + ERREUR_VOIR + ERREUR_VOIR + ERREUR_VOIR + ENTETE +
                     "\t 7\t 0.25\t 0.50\t  1.20\n\n"),
         avecArticles(ARTICLES)},
    };
    for (const auto& c : cas) {
        resp::verifierSession(c);
    }
}

// The limit is 100 articles, and the reference decides how much is asked. A new one, such as 500,
// gets all four prompts before the table is said to be full. A known one stops after the first
// prompt: 30 gives the duplicate message, but 50 in a full table gives only the full message. The
// client register answers that last case the other way round.
TEST(RespCatalogue, AjouterUnArticle) {
    // Three cases type this article differently: one value per line, with refused values in
    // between, and with two values on one line. All must end in the same saved row.
    const std::string L44 = e2e::ligneArticle(44, 1.5, 2.25, 9.99);
    // In the duplicate case the 12 after 30 must reach the menu. If a weight were still asked for,
    // it would be taken as that weight and the session would not quit.
    const CasSession cas[] = {
        {"ajouté en dernier", avecArticles(ARTICLES), "5\n44\n1.5\n2.25\n9.99\n12\n",
         puisQuitter(QUATRE_INVITES), avecArticles(ARTICLES + L44)},
        {"chaque valeur refusée puis relue sans nouvelle invite", avecArticles(ARTICLES),
         "5\n0\n-2\nx 45\n44\n0\n-1\nabc\n1.5\n0\n2.25\n-5\n9.99\n12\n",
         puisQuitter(INVITE_REF + ERREUR_REF + ERREUR_REF + ERREUR_REF + INVITE_POIDS +
                     "\t Veuillez entrer un poids valide.\n"
                     "\t Veuillez entrer un poids valide.\n"
                     "\t Veuillez entrer un poids valide.\n" +
                     INVITE_VOLUME + "\t Veuillez entrer un volume valide.\n" + INVITE_PRIX +
                     "\t Veuillez entrer un prix valide.\n"),
         avecArticles(ARTICLES + L44)},
        {"doublon : seule la référence est demandée", avecArticles(ARTICLES), "5\n30\n12\n",
         Ecran().out(INVITE_REF).err(DOUBLON).out(FIN), avecArticles(ARTICLES)},
        {"référence et poids sur une ligne", avecArticles(ARTICLES), "5\n44 1.5\n2.25\n9.99\n12\n",
         puisQuitter(QUATRE_INVITES), avecArticles(ARTICLES + L44)},
        {"table pleine : les quatre valeurs d'abord", avecArticles(catalogue(100)),
         "5\n500\n1\n1\n1\n12\n", Ecran().out(QUATRE_INVITES).err(PLEIN).out(FIN),
         avecArticles(catalogue(100))},
        {"table pleine et doublon : seul le tableau plein est dit", avecArticles(catalogue(100)),
         "5\n50\n12\n", Ecran().out(INVITE_REF).err(PLEIN).out(FIN), avecArticles(catalogue(100))},
        {"le centième entre, le suivant non", avecArticles(catalogue(99)),
         "5\n100\n1\n2\n3\n5\n101\n1\n2\n3\n12\n",
         Ecran().out(QUATRE_INVITES + resp::menu() + QUATRE_INVITES).err(PLEIN).out(FIN),
         avecArticles(catalogue(100))},
    };
    for (const auto& c : cas) {
        resp::verifierSession(c);
    }
}

// Deletion asks for no confirmation, unlike that of a client. In "6\n12\n12\n" the first 12 is
// therefore the reference and the second already the menu choice that quits. The remaining rows
// keep their order: without 12, the file holds 30 then 7.
TEST(RespCatalogue, SupprimerUnArticle) {
    const CasSession cas[] = {
        {"le premier de trois : les autres descendent dans l'ordre", avecArticles(ARTICLES),
         "6\n12\n12\n", puisQuitter(INVITE_SUPPR), avecArticles(L30 + L7)},
        {"le dernier", avecArticles(ARTICLES), "6\n7\n12\n", puisQuitter(INVITE_SUPPR),
         avecArticles(L12 + L30)},
        {"absent", avecArticles(ARTICLES), "6\n99\n12\n",
         Ecran().out(INVITE_SUPPR).err(NON_TROUVE).out(FIN), avecArticles(ARTICLES)},
        {"table vide", avecArticles(""), "6\n5\n12\n",
         Ecran().out(INVITE_SUPPR).err(NON_TROUVE).out(FIN), avecArticles("")},
        {"références refusées", avecArticles(ARTICLES), "6\n0\nabc\n30\n12\n",
         puisQuitter(INVITE_SUPPR + ERREUR_REF + ERREUR_REF), avecArticles(L12 + L7)},
        {"une référence supprimée n'est plus trouvée", avecArticles(ARTICLES),
         "6\n30\n2\n30\n6\n30\n12\n",
         Ecran()
             .out(INVITE_SUPPR + resp::menu() + INVITE_VOIR + INTROUVABLE + resp::menu() +
                  INVITE_SUPPR)
             .err(NON_TROUVE)
             .out(FIN),
         avecArticles(L12 + L7)},
    };
    for (const auto& c : cas) {
        resp::verifierSession(c);
    }
}

// The search comes after the last prompt: for the absent reference 99 the values 1, 2 and 3 are
// still read, and only then is the article said not to be found. A screen that stopped at the
// reference would leave these values to be read as menu choices.
TEST(RespCatalogue, ModifierUnArticle) {
    // Every case starts from the three-article catalogue.
    const e2e::Donnees AVANT = avecArticles(ARTICLES);
    // In "12 4 5 6" one line answers all four prompts: reference 12, weight 4, volume 5, price 6.
    // The following 1 is the menu choice that lists the articles, so the change is seen on screen
    // as well as in the file. List rows have two spaces before weight, volume and price.
    const resp::CasActions cas[] = {
        {"modifié à sa place, sa référence gardée", "7\n30\n11\n22.5\n33.33\n12\n",
         puisQuitter(INVITES_MODIF),
         avecArticles(L12 + e2e::ligneArticle(30, 11, 22.5, 33.33) + L7)},
        {"absent : les quatre valeurs d'abord, rien ne change", "7\n99\n1\n2\n3\n12\n",
         Ecran().out(INVITES_MODIF).err(NON_TROUVE).out(FIN), avecArticles(ARTICLES)},
        {"valeurs refusées avec leurs propres textes", "7\n0\n7\n0\n1\n-1\n2\nabc\n3\n12\n",
         puisQuitter("\t Quelle est la référence de l'article que vous voulez modifier ?\n"
                     "\t Veuillez entrer une référence correcte !\n"
                     "\t Quel est le nouveau poids à entrer ?\n"
                     "\t Veuillez entrer un poids correct !\n"
                     "\t Quel est le nouveau volume à entrer ?\n"
                     "\t Veuillez entrer un volume correct !\n"
                     "\t Quel est le nouveau prix à entrer ?\n"
                     "\t Veuillez entrer un prix correct !\n"),
         avecArticles(L12 + L30 + e2e::ligneArticle(7, 1, 2, 3))},
        {"toutes les valeurs sur une ligne", "7\n12 4 5 6\n1\n12\n",
         puisQuitter(INVITES_MODIF + resp::menu() + "\t Liste des articles\n\n" + ENTETE +
                     "\t 12\t  4.00\t  5.00\t  6.00\n\n"
                     "\t 30\t  10.00\t  25.50\t  49.90\n\n"
                     "\t 7\t  0.25\t  0.50\t  1.20\n\n"),
         avecArticles(e2e::ligneArticle(12, 4, 5, 6) + L30 + L7)},
    };
    for (const auto& c : cas) {
        // These cases hold no starting files of their own, so the common ones are passed beside
        // them.
        resp::verifierSession(AVANT, c);
    }
}

}  // namespace
