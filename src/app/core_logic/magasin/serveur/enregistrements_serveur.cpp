// The saves of a session on the shop's server.
#include "app/core_logic/magasin/serveur/enregistrements_serveur.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "app/core_logic/boutique/clients.hpp"
#include "app/core_logic/boutique/mot_de_passe.hpp"
#include "app/core_logic/console/sortie.hpp"
#include "app/core_logic/magasin/serveur/boutique_serveur.hpp"
#include "app/core_logic/magasin/serveur/connexion_serveur.hpp"
#include "app/core_logic/magasin/serveur/en_attente.hpp"
#include "app/core_logic/magasin/serveur/etapes_serveur.hpp"
#include "app/core_logic/magasin/serveur/sauvegarde_responsable.hpp"
#include "app/core_logic/magasin/serveur/session_serveur.hpp"

namespace magasin_serveur {

namespace {

// Says that a save applied on a kitty that another till used meanwhile took it below zero.
void direCagnotteDecouverte(int numero, float ecrite) {
    if (ecrite < 0) {
        ecrireErreur(
            "La cagnotte du client %d est de %.2f euros : un autre poste l'a utilisée pendant la "
            "coupure.\n",
            numero, static_cast<double>(ecrite));
    }
}

// What became of a kept save that was sent.
enum class Envoi { Fait, ClientRetire, PasMaintenant };

// Sends the kept save `s` as its till's session would have saved it after a cut: its token
// looked up, its credits and deduction applied on what the register holds now, under its
// client's lock (not waited for: held elsewhere, it stays kept). Fait once it landed (said).
Envoi envoyer(const SauvegardeGardee& s) {
    bool pris = false;
    if (const ReponseServeur r =
            essayerVerrouConsultatif(connexion(), CLE_CLIENT, s.client, false, pris);
        !r.fait || !pris) {
        return Envoi::PasMaintenant;
    }
    NoteDeSauvegarde note;
    note.jeton = s.jeton;
    note.sorte = SAUVEGARDE_CAISSE;
    note.client = s.client;
    note.cagnotteAvant = s.lu;
    note.credits = s.credits;
    note.deduction = s.deduction;
    bool trouve = false, tenue = true, connue = false, ecrire = true;
    float ecrite = s.fin;
    const ReponseServeur r =
        ::enTransaction(connexion(), CAGNOTTE, REJEU_DES_SESSIONS, ecrire, [&] {
            ReponseServeur e = sauvegardeConnue(connexion(), s.jeton, connue);
            if (e.fait && !connue) {
                e = ecrireCagnotteGardee(connexion(), s.client, s.lu, s.fin, s.credits, s.deduction,
                                         trouve, tenue, ecrite);
            }
            if (!e.fait || connue || !trouve) {
                ecrire = false;
                return e;
            }
            note.cagnotteApres = ecrite;
            return noter(note, connue, ecrire);
        });
    if (!coupee()) {
        rendreVerrouConsultatif(connexion(), CLE_CLIENT, s.client);
    }
    if (!r.fait) {
        return Envoi::PasMaintenant;
    }
    if (!connue && !trouve) {
        return Envoi::ClientRetire;
    }
    oublierSauvegarde(s.jeton);
    ecrireErreur("Sauvegarde gardée du client %d envoyée.\n", s.client);
    if (!connue && !tenue) {
        direCagnotteDecouverte(s.client, ecrite);
    }
    return Envoi::Fait;
}

// Sets the kept save `s` aside for `raison`, said.
void mettreDeCoteEtDire(const SauvegardeGardee& s, const char* raison) {
    ++sauvegardes().misesDeCote;
    if (mettreDeCote(s) == 0) {
        ecrireErreur(
            "Sauvegarde gardée du client %d mise de côté (%s) : voir "
            "donnee/en-attente/refusees/.\n",
            s.client, raison);
    }
}

// The manager's save: written only while the register's generation is the one the session
// loaded, which it then raises; another office that saved meanwhile ends the session.
Resultat sauverResponsable(const Instantane& t, const ColonneInt& origine) {
    if (direFin()) {
        return echec(0);
    }
    Sauvegardes& s = sauvegardes();
    if (s.jetonDuDepart.empty()) {
        s.jetonDuDepart = nouveauJeton();
    }
    NoteDeSauvegarde note;
    note.jeton = s.jetonDuDepart;
    note.sorte = SAUVEGARDE_BUREAU;
    bool connue = false, avancee = true;
    Reprise reprise = Reprise::Faite;
    std::string message;
    ReponseServeur r = avecReprise(reprise, message, [&] {
        return rejouerSelon(REJEU_DES_SESSIONS, [&] {
            const bool dejaTentee = s.departTente;
            s.departTente = true;
            connue = false;
            avancee = true;
            // A save tried before looks its token up first, in its transaction: an exchange more.
            if (dejaTentee) {
                ReponseServeur e = commencer(connexion(), SERIALISABLE);
                if (e.fait) {
                    e = chercherJeton(note.jeton, true, connue);
                }
                if (!e.fait || connue) {
                    if (!e.connexionPerdue) {
                        annuler(connexion());
                    }
                    return e;
                }
            }
            // One write: the generation raised, both tables, the note, and COMMIT.
            std::vector<Requete> lot = {requeteDAvancement(s.generation)};
            for (Requete& q : requetesDeLaSauvegardeResponsable(t, origine, s.identitesChargees)) {
                lot.push_back(std::move(q));
            }
            const std::size_t rangNote = lot.size();
            lot.push_back(requeteDeNote(note));
            std::vector<ResultatServeur> lus;
            const ReponseServeur e =
                essayerEnUneFois(connexion(), SERIALISABLE, dejaTentee, std::move(lot), lus);
            if (e.fait) {
                return e;
            }
            // Another office saved meanwhile; or the token was noted already: the save landed
            // before. Either way this one was rolled back.
            if (reponseDe(connexion(), lus[0].get()).code == AVANCEMENT_REFUSE) {
                avancee = false;
                return ReponseServeur{};
            }
            if (reponseDe(connexion(), lus[rangNote].get()).code == "23505") {
                connue = true;
                return ReponseServeur{};
            }
            return e;
        });
    });
    r = verifierLArrivee(note.jeton, r, connue);
    if (r.fait && !connue && !avancee) {
        finir(
            "Un autre bureau a enregistré pendant la coupure : les modifications de cette session "
            "ne sont pas enregistrées.");
        direFin();
        return echec(0);
    }
    return apresEcriture(reprise, message, r);
}

}  // namespace

// The checkout's deduction, which a save after a lost connection applies on what the register
// holds then.
void noterDeduction(int, float montant) {
    sauvegardes().deduction += montant;
}

// The quit's save of a till: the kitty as the session leaves it, or, once a reconnection
// happened since it was read, the session's credits and deduction applied on the row as it
// is now (see ecrireCagnotteGardee).
Resultat sauverCagnotteClient(int numero_client, const ColonneInt& numClient,
                              const ColonneFloat& cagnotte, const ColonneInt&, int nbClients) {
    if (direFin()) {
        return echec(0);
    }
    const int rang = trouver_index_client(numero_client, numClient, nbClients);
    if (rang < 0) {
        return {};  // this session has no kitty of its own to write
    }
    Sauvegardes& t = sauvegardes();
    if (t.jetonDuDepart.empty()) {
        t.jetonDuDepart = nouveauJeton();
    }
    const float fin = reelCommeEcrit(cagnotte[static_cast<std::size_t>(rang)]);
    NoteDeSauvegarde note;
    note.jeton = t.jetonDuDepart;
    note.sorte = SAUVEGARDE_CAISSE;
    note.client = numero_client;
    note.cagnotteAvant = t.cagnotteLue;
    note.cagnotteApres = fin;
    note.credits = fin + t.deduction - t.cagnotteLue;
    note.deduction = t.deduction;
    bool trouve = false, tenue = true, connue = false;
    float ecrite = fin;
    Reprise reprise = Reprise::Faite;
    std::string message;
    ReponseServeur r = avecReprise(reprise, message, [&] {
        return rejouerSelon(REJEU_DES_SESSIONS, [&] {
            const bool dejaTentee = t.departTente;
            t.departTente = true;
            tenue = true;
            connue = false;
            // The first try of a save that no cut came before is one exchange: the kitty, then
            // its note, only while the register holds the client, and COMMIT. A save tried
            // before (its token looked up first) or after a cut (its credits and deduction
            // applied on the row as it is now, which its note then gives) takes an exchange
            // more for each.
            const bool gardee = session().coupureDepuisLaLecture;
            const bool apart = dejaTentee || gardee;
            if (apart) {
                ReponseServeur e = commencer(connexion(), CAGNOTTE);
                if (e.fait) {
                    e = chercherJeton(note.jeton, dejaTentee, connue);
                }
                if (e.fait && !connue && gardee) {
                    e = ecrireCagnotteGardee(connexion(), numero_client, t.cagnotteLue, fin,
                                             *note.credits, t.deduction, trouve, tenue, ecrite);
                }
                if (!e.fait || connue) {
                    if (!e.connexionPerdue) {
                        annuler(connexion());
                    }
                    return e;
                }
            }
            note.cagnotteApres = ecrite;
            std::vector<Requete> lot;
            if (!gardee) {
                lot.push_back(requeteDeCagnotte(numero_client, fin));
            }
            if (!gardee || trouve) {
                lot.push_back(requeteDeNote(note, !gardee));
            }
            std::vector<ResultatServeur> lus;
            const ReponseServeur e =
                essayerEnUneFois(connexion(), CAGNOTTE, apart, std::move(lot), lus);
            if (!gardee) {
                cagnotteEcriteDe(connexion(), lus[0].get(), trouve);
            }
            // A token noted already: the save landed before, and this one is rolled back.
            const std::size_t rangNote = gardee ? 0 : 1;
            if (!e.fait && lus.size() > rangNote &&
                reponseDe(connexion(), lus[rangNote].get()).code == "23505") {
                connue = true;
                return ReponseServeur{};
            }
            return e;
        });
    });
    r = verifierLArrivee(note.jeton, r, connue);
    if (r.fait && !trouve && !connue) {
        ecrireErreur(
            "Le client %d n'est plus dans le registre : sa cagnotte n'est pas enregistrée.\n",
            numero_client);
    }
    const Resultat dit = apresEcriture(reprise, message, r);
    if (dit.fait()) {
        if (t.gardee) {
            oublierSauvegarde(note.jeton);
            t.gardee = false;
        }
        if (!tenue) {
            direCagnotteDecouverte(numero_client, ecrite);
        }
        return dit;
    }
    // Not landed, nor refused for good: kept on this disk at once, before any question.
    const bool incertaine = reprise == Reprise::Incertaine ||
                            (reprise == Reprise::Faite && r.sansReponse && r.peutEtreFait);
    const bool aReproposer = dit.issue == Issue::Serveur && dit.erreur == ENOTCONN;
    if (!t.gardee && (aReproposer || incertaine)) {
        SauvegardeGardee gardee;
        gardee.jeton = note.jeton;
        gardee.identite = session().identite;
        gardee.client = numero_client;
        gardee.lu = t.cagnotteLue;
        gardee.fin = fin;
        gardee.credits = *note.credits;
        gardee.deduction = t.deduction;
        gardee.moment = static_cast<long long>(std::time(nullptr));
        t.gardee = garderSauvegarde(gardee) == 0;
    }
    return dit;
}

int sauvegardeGardee() {
    return sauvegardes().gardee ? session().client : -1;
}

bool gardeesEnvoyees() {
    return sauvegardes().misesDeCote == 0 && sauvegardesGardees().empty();
}

void envoyerLesSauvegardesGardees() {
    const auto maintenant = static_cast<long long>(std::time(nullptr));
    for (const SauvegardeGardee& s : sauvegardesGardees()) {
        const char* raison = nullptr;
        if (s.identite != session().identite) {
            raison = "une autre boutique";
        } else if (maintenant - s.moment > AGE_MAX_GARDEE_S) {
            raison = "gardée depuis plus de 90 jours";
        } else {
            switch (envoyer(s)) {
                case Envoi::Fait:
                    continue;
                case Envoi::ClientRetire:
                    raison = "le client n'est plus dans le registre";
                    break;
                case Envoi::PasMaintenant:
                    ++sauvegardes().misesDeCote;
                    continue;
            }
        }
        mettreDeCoteEtDire(s, raison);
    }
}

void mettreDeCoteLesSauvegardesGardees(const char* raison) {
    for (const SauvegardeGardee& s : sauvegardesGardees()) {
        mettreDeCoteEtDire(s, raison);
    }
}

Resultat changerMotDePasse(char* premier, std::size_t longueurPremier, char* second,
                           std::size_t longueurSecond, int decalage) {
    if (verifierNouveauMotDePasse(premier, longueurPremier, second, longueurSecond) != 0) {
        return echec(0);
    }
    if (direFin()) {
        return echec(0);
    }
    std::string chiffre(premier, longueurPremier);
    chiffrementCesar(chiffre.data(), decalage);
    // A change of its own: a second one, or the quit after it, has its own token.
    NoteDeSauvegarde note;
    note.jeton = nouveauJeton();
    note.sorte = SAUVEGARDE_MOT_DE_PASSE;
    bool tentee = false, connue = false, ecrire = true;
    Reprise reprise = Reprise::Faite;
    std::string message;
    const ReponseServeur r = enTransaction(reprise, message, SERIALISABLE, ecrire, [&] {
        const bool dejaTentee = tentee;
        tentee = true;
        ReponseServeur e = chercherJeton(note.jeton, dejaTentee, connue);
        if (!e.fait || connue) {
            ecrire = false;
            return e;
        }
        e = ecrireMotDePasse(connexion(), chiffre, decalage);
        return e.fait ? noter(note, connue, ecrire) : e;
    });
    explicit_bzero(chiffre.data(), chiffre.size());
    if (connexion() != nullptr) {
        couvrirEchanges(connexion());
    }
    const Resultat ecrit = apresEcriture(reprise, message, r);
    // Not offered again: the manager may change it again from the menu.
    return ecrit.fait() ? ecrit : echec(0);
}

// On a server, one transaction: both tables are saved, or neither.
SauvegardeResponsable sauverSessionResponsable(const Instantane& t, const ColonneInt& origine) {
    SauvegardeResponsable sauvegarde;
    sauvegarde.resultat = sauverResponsable(t, origine);
    sauvegarde.articles = sauvegarde.clients = sauvegarde.resultat.fait();
    return sauvegarde;
}

}  // namespace magasin_serveur
