// What the loaders and savers of the data files say on standard error.
#include "app/core_logic/rapports.hpp"

#include <cerrno>
#include <cstring>

#include "app/core_logic/sortie.hpp"

void signalerChargement(const Chargement& chargement) {
    if (chargement.erreurOuverture != 0) {
        ecrireErreur("fopen: %s\n", std::strerror(chargement.erreurOuverture));
    }
    if (chargement.erreurLecture != 0) {
        ecrireErreur("Lecture de %s interrompue : %s ; ce fichier ne sera pas remplacé.\n",
                     chargement.chemin, std::strerror(chargement.erreurLecture));
    }
    if (chargement.plein) {
        ecrireErreur("Tableau plein");
    }
}

int rapporterChargement(const Chargement& chargement) {
    signalerChargement(chargement);
    noterLecture(chargement.chemin, erreurDeChargement(chargement));
    noterArret(chargement);
    return chargement.lignes;
}

bool signalerRemplacement(const char* chemin, int resultat) {
    const int erreur = errno;
    switch (resultat) {
        case REMPLACEMENT_FAIT:
            return false;
        case REMPLACEMENT_NON_DURABLE:
            ecrireErreur(
                "%s est écrit, mais le dossier n'a pas pu être synchronisé (%s) : le nouveau "
                "contenu peut ne pas survivre à une coupure.\n",
                chemin, std::strerror(erreur));
            return false;
        case REMPLACEMENT_PROPRIETAIRE:
            ecrireErreur(
                "%s appartient à un autre compte ou groupe, que ce passage ne peut pas lui "
                "garder : il n'est pas remplacé.\n",
                chemin);
            break;
        case REMPLACEMENT_VERROU:
            ecrireErreur(
                "Une autre session garde donnee/ trop longtemps : %s n'est pas remplacé.\n",
                chemin);
            break;
        case REMPLACEMENT_VERROU_PERDU:
            signalerVerrouPerdu();
            errno = erreur;
            return false;
        case REMPLACEMENT_LECTURE_INCOMPLETE:
            ecrireErreur("%s n'a pas été lu en entier : il n'est pas remplacé.\n", chemin);
            break;
        default:
            break;
    }
    errno = erreur;
    return true;
}

void signalerVerrouPerdu() {
    if (perteDuVerrouASignaler()) {
        ecrireErreur(
            "%s a été supprimé ou remplacé pendant la session : les modifications de cette "
            "session ne sont pas enregistrées.\n",
            FICHIER_VERROU);
    }
}
