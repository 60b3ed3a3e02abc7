// Manager runs end to end: showing, listing, adding, suspending and deleting clients.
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

// One article is enough here: both sides of a case use this same row, so a client action is
// expected to leave the catalogue unchanged.
const std::string ARTICLES = e2e::ligneArticle(12, 1.5, 2, 3.99);
const std::string C7 = e2e::ligneClient(7, 12.5, 0);
const std::string C15 = e2e::ligneClient(15, 0, 1);
const std::string C42 = e2e::ligneClient(42, 3.2, 0);
// The three clients differ in kitty and state: 7 has 12.50 and is active, 15 has nothing and is
// suspended, 42 has 3.20 and is active. A deletion that moved the numbers up without their kitty
// or state would therefore show in the saved file.
const std::string CLIENTS = C7 + C15 + C42;

// The shop's files with `clients` as its register.
e2e::Donnees avecClients(const std::string& clients) {
    return resp::boutique(ARTICLES, clients);
}

// A register of `nb` clients, numbers 1 to nb.
std::string registre(int nb) {
    // These clients have a kitty of 1, while a newly added one starts at 0. The case that adds the
    // hundredth client therefore expects registre(99) plus its own row, not registre(100).
    std::string texte;
    for (int i = 1; i <= nb; ++i) {
        texte += e2e::ligneClient(i, 1, 0);
    }
    return texte;
}

const std::string ENTETE = "\t NumClient\t Cagnotte\t Etat\n";
const std::string INVITE_VOIR = "\tVeuillez entrer le numéro du client à rechercher\n";
// Used by the view only. Adding has its own text for a refused number, ERREUR_AJOUT, while
// suspending and deleting share ERREUR_NUMERO.
const std::string ERREUR_VOIR = "\t Veuillez entrez un numéro valide !\n";
const std::string INTROUVABLE = "\t Client introuvable\n";

const std::string INVITE_AJOUT = "\t Veuillez entrer le numéro du nouveau client\n";
const std::string ERREUR_AJOUT = "Entrez un numéro valide !\n";
// Expected on standard error. Unlike the catalogue's duplicate message, it has no space before the
// newline.
const std::string DOUBLON = "\t /!/ Client déjà existant. /!/\n";

// Ends without a newline, so the next expected text, be it a question, an error or pasTrouve,
// follows on the same line.
const std::string INVITE_NUMERO = "\tEntrez le numéro du client : ";
const std::string ERREUR_NUMERO = "\t Entrez une valeur valide ! \n";
const std::string ERREUR_CHOIX = "\t Veuillez entrer un choix valide ! \n";
// The last line ends with a newline and then one space, which questionActiver does not have. The
// two endings must stay different for the expected screens to match.
const std::string QUESTION_SUSPENDRE =
    "\t La cagnotte du client n'est pas suspendu, voulez-vous le suspendre ?\n"
    " ( Oui = 0 / Non = 1 )\n ";
const std::string SUSPENDU = "\t La cagnotte est maintenant suspendu\n";
const std::string REACTIVE = "\t La cagnotte n'est plus suspendu\n";
const std::string INCHANGE = "\t La cagnotte n'a pas été changé. Au revoir ! \n";
// Here as in the suspension question, 0 means yes and 1 means no.
const std::string QUESTION_SUPPRIMER =
    "\tÊtes-vous sur de vouloir supprimer ce client ? ( Oui = 0 / Non = 1 )\n";

// A function and not a constant because this question names the client, which QUESTION_SUSPENDRE
// does not. It is expected for state 1 and also for state 2.
std::string questionActiver(int numero) {
    return "\t La cagnotte du client " + std::to_string(numero) +
           " est suspendue, voulez-vous l'activer à nouveau ?\n ( Oui = 0 / Non = 1 )\n";
}

// Expected on standard output when suspending or deleting an unknown client; the view uses
// INTROUVABLE instead. A space stands before the newline.
std::string pasTrouve(int numero) {
    return "\t Le client " + std::to_string(numero) + " n'a pas été trouvé. \n";
}

// Each row passed in must bring its own blank line after it. With an empty string the closing line
// comes straight after the header, which is the expected list of an empty register.
std::string liste(const std::string& lignes) {
    return "\t Liste des clients\n" + ENTETE + lignes + "\t Fin de la liste !\n";
}

// In "-5 7" the 7 is a registered number. If it were kept after the refusal, client 7 would be
// shown after two errors; the expected screen has three, the last one for abc.
TEST(RespClients, AfficherEtListerLesClients) {
    const CasSession cas[] = {
        {"un client trouvé", avecClients(CLIENTS), "3\n15\n12\n",
         puisQuitter(INVITE_VOIR + ENTETE + "\t 15\t\t 0.00\t\t 1\n\n"), avecClients(CLIENTS)},
        {"un client absent", avecClients(CLIENTS), "3\n99\n12\n",
         puisQuitter(INVITE_VOIR + INTROUVABLE), avecClients(CLIENTS)},
        {"registre vide : le numéro est quand même demandé", avecClients(""), "3\n7\n12\n",
         puisQuitter(INVITE_VOIR + INTROUVABLE), avecClients("")},
        {"numéros refusés, le reste de leur ligne perdu", avecClients(CLIENTS),
         "3\n0\n-5 7\nabc\n7\n12\n",
         puisQuitter(INVITE_VOIR + ERREUR_VOIR + ERREUR_VOIR + ERREUR_VOIR + ENTETE +
                     "\t 7\t\t 12.50\t\t 0\n\n"),
         avecClients(CLIENTS)},
        {"la liste dans l'ordre du registre", avecClients(CLIENTS), "4\n12\n",
         puisQuitter(liste("\t 7\t\t 12.50\t\t 0\n\n"
                           "\t 15\t\t 0.00\t\t 1\n\n"
                           "\t 42\t\t 3.20\t\t 0\n\n")),
         avecClients(CLIENTS)},
        {"la liste d'un registre vide", avecClients(""), "4\n12\n", puisQuitter(liste("")),
         avecClients("")},
    };
    for (const auto& c : cas) {
        resp::verifierSession(c);
    }
}

// Only the number is asked, and a duplicate is looked for before the limit of 100. In a full
// register, 50 is answered with the duplicate message and 500 with the full one; for the same
// situation the catalogue says that it is full. The 5 in "-1 5" belongs to no client, so keeping
// it would add client 5 instead of 99.
TEST(RespClients, AjouterUnClient) {
    const std::string C99 = e2e::ligneClient(99, 0, 0);
    const CasSession cas[] = {
        {"ajouté en dernier, cagnotte nulle et carte active", avecClients(CLIENTS),
         "8\n99\n4\n12\n",
         puisQuitter(INVITE_AJOUT + resp::menu() +
                     liste("\t 7\t\t 12.50\t\t 0\n\n"
                           "\t 15\t\t 0.00\t\t 1\n\n"
                           "\t 42\t\t 3.20\t\t 0\n\n"
                           "\t 99\t\t 0.00\t\t 0\n\n")),
         avecClients(CLIENTS + C99)},
        {"numéros refusés", avecClients(CLIENTS), "8\n0\n-1 5\nx\n99\n12\n",
         puisQuitter(INVITE_AJOUT + ERREUR_AJOUT + ERREUR_AJOUT + ERREUR_AJOUT),
         avecClients(CLIENTS + C99)},
        {"doublon : le client déjà inscrit reste tel quel", avecClients(CLIENTS), "8\n15\n12\n",
         Ecran().out(INVITE_AJOUT).err(DOUBLON).out(FIN), avecClients(CLIENTS)},
        {"registre plein : le numéro d'abord, puis le refus", avecClients(registre(100)),
         "8\n500\n12\n", Ecran().out(INVITE_AJOUT).err("Tableau plein !").out(FIN),
         avecClients(registre(100))},
        {"registre plein et doublon : le doublon est dit", avecClients(registre(100)),
         "8\n50\n12\n", Ecran().out(INVITE_AJOUT).err(DOUBLON).out(FIN),
         avecClients(registre(100))},
        {"le centième entre, le suivant non", avecClients(registre(99)), "8\n100\n8\n101\n12\n",
         Ecran().out(INVITE_AJOUT + resp::menu() + INVITE_AJOUT).err("Tableau plein !").out(FIN),
         avecClients(registre(99) + e2e::ligneClient(100, 0, 0))},
    };
    for (const auto& c : cas) {
        resp::verifierSession(c);
    }
}

// State 0 is active and any other state tried here counts as suspended. A state 2 written by hand
// gets the reactivation question: answer 0 saves it as 0, answer 1 leaves the 2 in the file and
// does not turn it into 1. An unknown number gets no question, so the next input goes to the menu.
TEST(RespClients, SuspendreOuReactiverUneCarte) {
    // Same number and kitty as C42, only the state differs. Once reactivated the row equals C42
    // again, which is why that case expects plain CLIENTS.
    const std::string C42ETAT2 = e2e::ligneClient(42, 3.2, 2);
    // In "2 0" the 2 is refused and the 0 behind it would mean yes. Were it kept, card 7 would be
    // suspended; instead two more answers are refused and the final 1 leaves the register
    // unchanged.
    const CasSession cas[] = {
        {"active, réponse 0 : suspendue", avecClients(CLIENTS), "9\n7\n0\n12\n",
         puisQuitter(INVITE_NUMERO + QUESTION_SUSPENDRE + SUSPENDU),
         avecClients(e2e::ligneClient(7, 12.5, 1) + C15 + C42)},
        {"active, réponse 1 : inchangée", avecClients(CLIENTS), "9\n7\n1\n12\n",
         puisQuitter(INVITE_NUMERO + QUESTION_SUSPENDRE + INCHANGE), avecClients(CLIENTS)},
        {"suspendue, réponse 0 : active", avecClients(CLIENTS), "9\n15\n0\n12\n",
         puisQuitter(INVITE_NUMERO + questionActiver(15) + REACTIVE),
         avecClients(C7 + e2e::ligneClient(15, 0, 0) + C42)},
        {"suspendue, réponse 1 : inchangée", avecClients(CLIENTS), "9\n15\n1\n12\n",
         puisQuitter(INVITE_NUMERO + questionActiver(15) + INCHANGE), avecClients(CLIENTS)},
        {"état 2 écrit à la main, réponse 0 : active", avecClients(C7 + C15 + C42ETAT2),
         "9\n42\n0\n12\n", puisQuitter(INVITE_NUMERO + questionActiver(42) + REACTIVE),
         avecClients(CLIENTS)},
        {"état 2 écrit à la main, réponse 1 : gardé", avecClients(C7 + C15 + C42ETAT2),
         "9\n42\n1\n12\n", puisQuitter(INVITE_NUMERO + questionActiver(42) + INCHANGE),
         avecClients(C7 + C15 + C42ETAT2)},
        {"suspendue puis réactivée dans la même session", avecClients(CLIENTS),
         "9\n7\n0\n9\n7\n0\n12\n",
         puisQuitter(INVITE_NUMERO + QUESTION_SUSPENDRE + SUSPENDU + resp::menu() + INVITE_NUMERO +
                     questionActiver(7) + REACTIVE),
         avecClients(CLIENTS)},
        {"client absent", avecClients(CLIENTS), "9\n99\n12\n",
         puisQuitter(INVITE_NUMERO + pasTrouve(99)), avecClients(CLIENTS)},
        {"numéros refusés", avecClients(CLIENTS), "9\n0\n-3\nabc\n7\n1\n12\n",
         puisQuitter(INVITE_NUMERO + ERREUR_NUMERO + ERREUR_NUMERO + ERREUR_NUMERO +
                     QUESTION_SUSPENDRE + INCHANGE),
         avecClients(CLIENTS)},
        {"réponses refusées : la réponse derrière sur la même ligne n'est pas prise",
         avecClients(CLIENTS), "9\n7\n2 0\n-1\nabc\n1\n12\n",
         puisQuitter(INVITE_NUMERO + QUESTION_SUSPENDRE + ERREUR_CHOIX + ERREUR_CHOIX +
                     ERREUR_CHOIX + INCHANGE),
         avecClients(CLIENTS)},
    };
    for (const auto& c : cas) {
        resp::verifierSession(c);
    }
}

// Unlike an article, a client is deleted only after a confirmation. The message for a deletion
// starts without a tab, the one for a declined deletion with a tab and a space.
TEST(RespClients, SupprimerUnClient) {
    // Every case starts from the three-client register.
    const e2e::Donnees AVANT = avecClients(CLIENTS);
    // The last case deletes client 15, then types 15 again under choices 3, 9 and 10. Each screen
    // must stop after the number: a question from choice 9 or 10 would take the following menu
    // choice as its answer and shift the rest of the session.
    const resp::CasActions cas[] = {
        {"le premier de trois : les autres descendent avec leur cagnotte et leur état",
         "10\n7\n0\n4\n12\n",
         puisQuitter(INVITE_NUMERO + QUESTION_SUPPRIMER + "Le client 7 a été supprimé.\n" +
                     resp::menu() +
                     liste("\t 15\t\t 0.00\t\t 1\n\n"
                           "\t 42\t\t 3.20\t\t 0\n\n")),
         avecClients(C15 + C42)},
        {"le dernier", "10\n42\n0\n12\n",
         puisQuitter(INVITE_NUMERO + QUESTION_SUPPRIMER + "Le client 42 a été supprimé.\n"),
         avecClients(C7 + C15)},
        {"réponse 1 : rien ne change", "10\n15\n1\n12\n",
         puisQuitter(INVITE_NUMERO + QUESTION_SUPPRIMER +
                     "\t Le client 15 n'a pas été supprimé.\n"),
         avecClients(CLIENTS)},
        {"client absent", "10\n99\n12\n", puisQuitter(INVITE_NUMERO + pasTrouve(99)),
         avecClients(CLIENTS)},
        {"réponses refusées : le 0 derrière le 2 n'est pas pris", "10\n0 7\n7\n2 0\n1\n12\n",
         puisQuitter(INVITE_NUMERO + ERREUR_NUMERO + QUESTION_SUPPRIMER + ERREUR_CHOIX +
                     "\t Le client 7 n'a pas été supprimé.\n"),
         avecClients(CLIENTS)},
        {"un client supprimé n'est plus trouvé par aucun écran",
         "10\n15\n0\n3\n15\n9\n15\n10\n15\n12\n",
         puisQuitter(INVITE_NUMERO + QUESTION_SUPPRIMER + "Le client 15 a été supprimé.\n" +
                     resp::menu() + INVITE_VOIR + INTROUVABLE + resp::menu() + INVITE_NUMERO +
                     pasTrouve(15) + resp::menu() + INVITE_NUMERO + pasTrouve(15)),
         avecClients(C7 + C42)},
    };
    for (const auto& c : cas) {
        resp::verifierSession(AVANT, c);
    }
}

}  // namespace
