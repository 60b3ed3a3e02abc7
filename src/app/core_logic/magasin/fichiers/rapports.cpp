// What the loaders and savers of the data files say on standard error.
#include "app/core_logic/magasin/fichiers/rapports.hpp"

#include <cstring>
#include <string>

#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/fichiers/donnees.hpp"
#include "app/core_logic/magasin/fichiers/remplacement.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"

// Turns the results of loads and file replacements into French messages, all sent through
// ecrireErreur. A load's report can be printed alone, or by rapporterChargement, which also
// records how the load ended. A replacement's report returns whether the saver still owes its own
// failure text, so that one failure is not explained twice or left unexplained. Lock file trouble
// has its own two messages, and the lost-lock one is shared with the replacement report.
void signalerChargement(const Chargement& chargement) {
    if (chargement.erreurOuverture != 0) {
        ecrireErreur("fopen: %s\n", std::strerror(chargement.erreurOuverture));
    }
    // Separate tests, not an else chain: a load that both failed midway and overflowed its table
    // prints both messages.
    if (chargement.erreurLecture != 0) {
        ecrireErreur("Lecture de %s interrompue : %s ; ce fichier ne sera pas remplacé.\n",
                     chargement.chemin, std::strerror(chargement.erreurLecture));
    }
    if (chargement.deborde) {
        ecrireErreur("Tableau plein");
    }
}

int rapporterChargement(const Chargement& chargement) {
    signalerChargement(chargement);
    // Recorded for a whole load too, with 0 as the error; luEnEntier notes its re-reads by the
    // same two calls, but skips noterArret after an error.
    retenirErreurDeChargement(chargement.chemin, erreurDeChargement(chargement));
    noterArret(chargement);
    return chargement.lignes;
}

SuiteDuRapport signalerRemplacement(const char* chemin, const ResultatRemplacement& resultat) {
    const int erreur = resultat.erreur;
    switch (resultat.issue) {
        case IssueRemplacement::Fait:
            return SuiteDuRapport::RienDePlus;
        // The new content already bears its real name here, so the saver's failure text would be
        // false.
        case IssueRemplacement::NonDurable:
            ecrireErreur(
                "%s est écrit, mais le dossier n'a pas pu être synchronisé (%s) : le nouveau "
                "contenu peut ne pas survivre à une coupure.\n",
                chemin, std::strerror(erreur));
            return SuiteDuRapport::RienDePlus;
        case IssueRemplacement::Proprietaire:
            ecrireErreur(
                "%s appartient à un autre compte ou groupe, que ce passage ne peut pas lui "
                "garder : il n'est pas remplacé.\n",
                chemin);
            break;
        // The lock's own outcome counts only in this case. One that is neither Occupe nor Perdu
        // prints nothing here and leaves the explanation to the saver.
        case IssueRemplacement::VerrouRefuse:
            if (resultat.verrou == IssueVerrou::Occupe) {
                ecrireErreur(
                    "Une autre session garde donnee/ trop longtemps : %s n'est pas remplacé.\n",
                    chemin);
            } else if (resultat.verrou == IssueVerrou::Perdu) {
                signalerVerrouPerdu();
                return SuiteDuRapport::RienDePlus;
            }
            break;
        case IssueRemplacement::LectureIncomplete:
            ecrireErreur("%s n'a pas été lu en entier : il n'est pas remplacé.\n", chemin);
            break;
        case IssueRemplacement::Acl:
            ecrireErreur(
                "Les droits d'accès étendus (ACL) de %s n'ont pas pu être gardés (%s) : il n'est "
                "pas remplacé.\n",
                chemin, std::strerror(erreur));
            break;
        case IssueRemplacement::Echoue:
            break;
    }
    return SuiteDuRapport::TexteDuSauveur;
}

void signalerVerrouPerdu() {
    if (perteDuVerrouASignaler()) {
        ecrireErreur(
            "%s a été supprimé ou remplacé pendant la session : les modifications de cette "
            "session ne sont pas enregistrées.\n",
            FICHIER_VERROU);
    }
}

void signalerVerrouInaccessible(const char* prefixe, int erreur) {
    ecrireErreur("%sImpossible d'ouvrir %s en écriture : %s\n", prefixe, FICHIER_VERROU,
                 std::strerror(erreur));
    gid_t gid = 0;
    mode_t droits = 0;
    // Without a group and mode to propose, the advice keeps GROUPE for the reader to fill in.
    if (!droitsDuVerrou(gid, droits)) {
        ecrireErreur(
            "Son propriétaire (ou root) peut lui donner le groupe de la boutique et les droits "
            "de lecture et d'écriture de ce groupe : chgrp GROUPE %s && chmod g+rw %s\n",
            FICHIER_VERROU, FICHIER_VERROU);
        return;
    }
    // The group by its name where it has one, as chgrp takes it; by its number otherwise.
    const std::string groupe = nomDuGroupe(gid);
    // chmod reads octal, hence %o: a mode of 432 in decimal prints as 660. The cast gives %o the
    // unsigned int it expects, whatever the width of mode_t.
    ecrireErreur(
        "Son propriétaire (ou root) peut lui donner le groupe et les droits des fichiers de "
        "données : chgrp %s %s && chmod %o %s\n",
        groupe.c_str(), FICHIER_VERROU, static_cast<unsigned>(droits), FICHIER_VERROU);
}
