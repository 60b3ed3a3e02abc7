// boutique-init's work on the shop's server (preparation.hpp): what the server holds of a shop,
// a new shop prepared on it or one migrated, each while this run holds the shop alone, on the
// connection that joindreServeur made.
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/magasin/fichiers/verrous.hpp"
#include "app/core_logic/magasin/preparation.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/detenteurs.hpp"
#include "app/core_logic/magasin/serveur/droits_serveur.hpp"
#include "app/core_logic/magasin/serveur/magasin_serveur.hpp"

namespace {

Resultat refuserServeur(std::string raison) {
    retenirRaison(std::move(raison));
    return {Issue::Serveur, 0};
}

// The line of a refused right that guides the person (lectureInterdite and the like).
using LigneDuDroitRefuse = std::string (*)(pg_conn*, const std::string&);

// The server's refusal of `quoi`, as it said it; a refused right said by `droitRefuse`'s line,
// when given.
Resultat refusDuServeurSur(const char* quoi, const ReponseServeur& r,
                           LigneDuDroitRefuse droitRefuse = nullptr) {
    if (r.droitRefuse() && droitRefuse != nullptr) {
        return refuserServeur(
            droitRefuse(magasin_serveur::connexionJointe(), magasin_serveur::nom()));
    }
    return refuserServeur("Le serveur " + magasin_serveur::nom() + " a refusé " + quoi + " : " +
                          r.message);
}

// The owner's rights that `action` needs, on the run's connection (see droitsDuProprietaire).
ReponseServeur droitsDuProprietaire(const char* action, std::string& refus) {
    return droitsDuProprietaire(magasin_serveur::connexionJointe(), magasin_serveur::nom(), action,
                                refus);
}

// Runs `etapes` as enUneTransaction does while this run holds the shop alone, waited for as long
// as a session waits for it; Serveur with the line that says so, nothing done, when a session
// still holds it then, and with the server's refusal of `quoi` (a refused right said by
// `droitRefuse`'s line, when given).
template <typename Etapes>
Resultat seulSurLaBoutique(const char* quoi, LigneDuDroitRefuse droitRefuse, bool& ecrire,
                           Etapes&& etapes) {
    bool prise = false;
    ReponseServeur r =
        prendreBoutiqueSeule(magasin_serveur::connexionJointe(), ATTENTE_VERROU_MAX, prise);
    if (r.fait && !prise) {
        return refuserServeur(
            boutiqueOccupee(magasin_serveur::connexionJointe(), magasin_serveur::nom()));
    }
    if (r.fait) {
        r = enTransaction(magasin_serveur::connexionJointe(), "SERIALIZABLE",
                          REJEU_DE_BOUTIQUE_INIT, ecrire, etapes);
        if (!r.connexionPerdue) {
            rendreBoutique(magasin_serveur::connexionJointe());
        }
    }
    return r.fait ? Resultat{} : refusDuServeurSur(quoi, r, droitRefuse);
}

}  // namespace

Resultat boutiqueDuServeur(EtatBoutique& etat, int& version) {
    ReponseServeur r = commencer(magasin_serveur::connexionJointe(), "REPEATABLE READ READ ONLY");
    if (r.fait) {
        r = lireEtatBoutique(magasin_serveur::connexionJointe(), etat, version);
    }
    if (!r.connexionPerdue) {
        annuler(magasin_serveur::connexionJointe());
    }
    return r.fait ? Resultat{}
                  : refusDuServeurSur("la lecture de sa boutique", r, lectureInterdite);
}

Resultat verifierProprietaire() {
    std::string refus;
    const ReponseServeur r = droitsDuProprietaire("en préparer une nouvelle à sa place", refus);
    if (!r.fait) {
        return refusDuServeurSur("la lecture de sa boutique", r);
    }
    return refus.empty() ? Resultat{} : refuserServeur(refus);
}

Resultat preparerBoutiqueServeur(const char* mdp, int decalage, std::string& sqlRoles) {
    char chiffre[MDP_TAMPON] = {};
    const Effaceur effaceChiffre(chiffre);
    std::strncpy(chiffre, mdp, MDP_LONGUEUR_MAX);
    chiffrementCesar(chiffre, decalage);
    bool ecrire = true;
    bool existe = false;
    const Resultat r =
        seulSurLaBoutique("la préparation de la boutique", creationInterdite, ecrire, [&] {
            // Another boutique-init may have prepared it since the dialogue began.
            EtatBoutique etat = EtatBoutique::Absente;
            int version = 0;
            ReponseServeur etape =
                lireEtatBoutique(magasin_serveur::connexionJointe(), etat, version);
            existe = etape.fait && etat != EtatBoutique::Absente && etat != EtatBoutique::Demenagee;
            if (!etape.fait || existe) {
                ecrire = false;
                return etape;
            }
            etape = preparerSchema(magasin_serveur::connexionJointe(), 0, sqlRoles);
            return etape.fait
                       ? ecrireMotDePasse(magasin_serveur::connexionJointe(), chiffre, decalage)
                       : etape;
        });
    if (!r.fait()) {
        return r;
    }
    return existe ? Resultat{Issue::Occupe, EEXIST} : Resultat{};
}

Resultat migrerBoutiqueServeur(int depuis, std::string& sqlRoles) {
    bool ecrire = true;
    bool changee = false;
    std::string refus;
    const Resultat r = seulSurLaBoutique("la mise à jour de la boutique", nullptr, ecrire, [&] {
        EtatBoutique etat = EtatBoutique::Absente;
        int version = 0;
        ReponseServeur etape = lireEtatBoutique(magasin_serveur::connexionJointe(), etat, version);
        changee = etape.fait && (etat != EtatBoutique::Ancienne || version != depuis);
        if (etape.fait && !changee) {
            etape = droitsDuProprietaire("la mettre à jour", refus);
        }
        if (!etape.fait || changee || !refus.empty()) {
            ecrire = false;
            return etape;
        }
        return preparerSchema(magasin_serveur::connexionJointe(), depuis, sqlRoles);
    });
    if (!r.fait()) {
        return r;
    }
    if (!refus.empty()) {
        return refuserServeur(refus);
    }
    return changee ? Resultat{Issue::Occupe, 0} : Resultat{};
}
