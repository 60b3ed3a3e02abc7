// The checks of a round of the stress test: how each session ended, and the files it left
// against what the sessions showed and the manager did.
#include "verification.hpp"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace concurrence {

namespace {

// What the program shows last, when a session quits.
const std::string ADIEU_CLIENT = "Au revoir !\n";
// Compared as one block at the very end of the screen, so both saves must be announced, in this
// order, with nothing between them and the goodbye.
const std::string ADIEU_RESPONSABLE =
    "Sauvegarde des articles effectuée.\n"
    "Sauvegarde des clients effectuée.\n"
    "Au revoir !\n";

// A data file split into its lines; each is then checked to be exactly as the program writes it.
std::vector<std::string> lignes(const std::string& contenu, const char* nom,
                                std::vector<std::string>& echecs) {
    // Each line keeps its '\n', as the lines built by ligneClient and ligneArticle have theirs.
    // "a\nb" gives "a\n" and "b", after a fault for the missing end.
    std::vector<std::string> v;
    if (!contenu.empty() && contenu.back() != '\n') {
        echecs.push_back(std::string(nom) + " ne finit pas par une fin de ligne");
    }
    std::size_t debut = 0;
    while (debut < contenu.size()) {
        auto fin = contenu.find('\n', debut);
        fin = fin == std::string::npos ? contenu.size() : fin + 1;
        v.push_back(contenu.substr(debut, fin - debut));
        debut = fin;
    }
    return v;
}

// Each line is parsed, written again by ligneClient and compared with the original, which catches
// extra blanks or digits that sscanf alone would accept. A malformed line is reported and left
// out, so its client later counts as missing too.
std::vector<RangeeClient> lireRegistre(const std::string& contenu,
                                       std::vector<std::string>& echecs) {
    std::vector<RangeeClient> v;
    for (const std::string& l : lignes(contenu, "client.txt", echecs)) {
        int n = 0, e = 0;
        double c = 0;
        if (std::sscanf(l.c_str(), "%d %lf %d", &n, &c, &e) != 3 || ligneClient(n, c, e) != l) {
            echecs.push_back("client.txt, ligne mal formée : « " + l + " »");
            continue;
        }
        // Reported, but the row is kept, so its number and kitty are still checked.
        if (e != 0 && e != 1) {
            echecs.push_back("client.txt, état hors de 0 et 1 : « " + l + " »");
        }
        const auto espace = l.find(' ');
        // The kitty is kept as the text between the first two spaces, so it is compared with the
        // screens without rounding: "7 12.34 0" has spaces at 1 and 7, which gives the 5
        // characters "12.34".
        v.push_back({n, l.substr(espace + 1, l.find(' ', espace + 1) - espace - 1), e});
    }
    return v;
}

void verifierCatalogue(const std::string& contenu, std::vector<std::string>& echecs) {
    for (const std::string& l : lignes(contenu, "articles.txt", echecs)) {
        int ref = 0;
        double p = 0, v = 0, x = 0;
        // The same round trip as in lireRegistre, here with ligneArticle.
        if (std::sscanf(l.c_str(), "\t %d\t  %lf\t %lf\t %lf", &ref, &p, &v, &x) != 4 ||
            ligneArticle(ref, p, v, x) != l) {
            echecs.push_back("articles.txt, ligne mal formée : « " + l + " »");
        }
    }
}

// What donnee/ holds besides the data: the lock file, and the temporary file of a save killed
// midway, which the next run removes.
bool temporaire(const std::string& nom) {
    // Matches ".client.txt.~boutique~a1B2c3", for instance: a leading dot, a data file's name, the
    // marker and exactly six letters or digits.
    static const std::regex modele(R"(\.(client|articles|mdp)\.txt\.~boutique~[A-Za-z0-9]{6})");
    return std::regex_match(nom, modele);
}

std::vector<std::string> entrees(const fs::path& donnee) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(donnee)) {
        v.push_back(e.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the faults come out in a stable order.
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// A file that cannot be opened reads as empty text, so callers see a missing data file as one
// without lines.
std::string lireTout(const fs::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void verifierSessions(const std::vector<Poste>& postes, Ronde& ronde) {
    for (const Poste& p : postes) {
        // Only a session that really died of SIGKILL (status 137 from attendreFin) is excused. One
        // that got the signal too late has its own exit status and goes through the checks below.
        if (p.tue && p.statut == 128 + SIGKILL) {
            continue;
        }
        // A session that ended before its kill came is checked as the others.
        ronde.tuesTrop += (p.tardif || p.tue) ? 1 : 0;
        if (p.statut != 0) {
            ronde.echecs.push_back(p.nom() + " : statut " + std::to_string(p.statut));
        }
        const std::string erreur = lireTout(p.erreur);
        if (!erreur.empty()) {
            ronde.echecs.push_back(p.nom() + " : sur la sortie d'erreur : " + erreur);
        }
        const std::string& adieu = p.responsable ? ADIEU_RESPONSABLE : ADIEU_CLIENT;
        if (!p.ecran.ends_with(adieu)) {
            ronde.echecs.push_back(p.nom() +
                                   " ne finit pas par son au revoir : " + finEcran(p.ecran));
        }
        if (!p.responsable) {
            if (p.montree.empty()) {
                ronde.echecs.push_back(p.nom() + " n'a montré aucune cagnotte");
            }
            // The checkout shows the same kitty, when the card lets it.
            const auto caisse = derniereCagnotte(p.ecran, p.finEcranAvantReponse);
            // Only the screen from finEcranAvantReponse on was searched, so an earlier recap
            // cannot pass for the checkout's kitty; when none is shown there, nothing is compared.
            if (caisse && *caisse != p.montree) {
                ronde.echecs.push_back(p.nom() + " : cagnotte " + *caisse + " à la caisse, " +
                                       p.montree + " avant");
            }
        }
    }
}

Contenu lireFichiers(const fs::path& donnee) {
    return {lireTout(donnee / "articles.txt"), lireTout(donnee / "client.txt"),
            lireTout(donnee / "mdp.txt")};
}

// Works out the rows the register must hold from the starting shop, the manager's changes and each
// session's fate, then compares them with the rows read: first one by one, by number, then as a
// sequence. Faults go to ronde.echecs; those that show a confirmed change missing also raise
// misesAJourPerdues.
void verifierContenu(const Contenu& lu, const Depart& b, const Changements& c,
                     const std::vector<Poste>& postes, Ronde& ronde) {
    std::vector<std::string>& echecs = ronde.echecs;
    const std::string& articles = lu.articles;
    verifierCatalogue(articles, echecs);
    // An absent article is a lost update; if it is there but the catalogue differs otherwise, that
    // is a fault without a loss.
    if (articles.find(c.article) == std::string::npos) {
        ++ronde.misesAJourPerdues;
        echecs.push_back("l'article " + std::to_string(c.refArticle) + " ajouté manque");
    } else if (articles != b.articles + c.article) {
        echecs.push_back("articles.txt n'est pas le catalogue du responsable :\n" + articles);
    }
    if (lu.mdp != b.mdp) {
        echecs.push_back("mdp.txt a changé");
    }

    // What each row must hold: its number in the manager's order, its state, its kitties.
    struct Attendu {
        int numero;
        int etat;
        // The kitty texts allowed: two when a kill leaves it unknown whether the save took place,
        // otherwise one.
        std::set<std::string> cagnottes;
        bool confirme;  // a kitty that a session saved and saw saved
        // The manager flipped this state, so finding another one counts as a lost update.
        bool bascule;
    };
    std::map<int, const Poste*> clients;
    for (const Poste& p : postes) {
        if (!p.responsable) {
            clients[p.numero] = &p;
        }
    }
    std::vector<Attendu> attendus;
    for (const RangeeClient& r : b.registre) {
        // The removed client gets no expected row; its absence is checked further down.
        if (r.numero == c.retire) {
            continue;
        }
        const bool bascule =
            std::find(c.bascules.begin(), c.bascules.end(), r.numero) != c.bascules.end();
        // 1 - etat swaps 0 and 1. The starting kitty stands for clients without a session and for
        // those killed at their menu, who saved nothing.
        Attendu a{r.numero, bascule ? 1 - r.etat : r.etat, {r.cagnotte}, false, bascule};
        if (const auto i = clients.find(r.numero); i != clients.end()) {
            const Poste& p = *i->second;
            const bool mort = p.tue && p.statut == 128 + SIGKILL;
            // With 5.00 at the start and 8.50 shown, a session that ended by itself must leave
            // 8.50, one killed after its final answer may leave either, and one killed at its menu
            // must leave 5.00.
            if (!mort) {
                a.cagnottes = {p.montree};
                a.confirme = true;
            } else if (p.repondu) {
                a.cagnottes.insert(p.montree);
            }
        }
        attendus.push_back(a);
    }
    // Added clients follow the starting rows in the order they were added, with state 0 and an
    // empty kitty; this order counts in the sequence check at the end.
    for (const int n : c.ajoutes) {
        attendus.push_back({n, 0, {"0.00"}, true, false});
    }

    const std::vector<RangeeClient> lues = lireRegistre(lu.clients, echecs);
    std::map<int, RangeeClient> parNumero;
    for (const RangeeClient& l : lues) {
        // emplace keeps the first row of a number, so the checks by number use that one; a second
        // row is reported here and also upsets the sequence.
        if (!parNumero.emplace(l.numero, l).second) {
            echecs.push_back("client.txt : le client " + std::to_string(l.numero) +
                             " y est deux fois");
        }
    }
    if (parNumero.contains(c.retire)) {
        ++ronde.misesAJourPerdues;
        echecs.push_back("le client " + std::to_string(c.retire) + " retiré est encore là");
    }
    std::vector<int> ordreAttendu, ordreLu;
    for (const Attendu& a : attendus) {
        // Recorded before the lookup, so a missing row also makes the sequences differ.
        ordreAttendu.push_back(a.numero);
        const auto l = parNumero.find(a.numero);
        const std::string qui = "client " + std::to_string(a.numero);
        if (l == parNumero.end()) {
            ++ronde.misesAJourPerdues;
            echecs.push_back(qui + " : sa ligne manque");
            continue;
        }
        const std::string& cagnotte = l->second.cagnotte;
        if (!a.cagnottes.contains(cagnotte)) {
            // A wrong kitty is always a fault, but a loss only where a session saw its own saved
            // or the manager added the client; after a kill, nothing was confirmed.
            ronde.misesAJourPerdues += a.confirme ? 1 : 0;
            std::string permises;
            for (const auto& x : a.cagnottes) {
                permises += " " + x;
            }
            echecs.push_back(qui + " : cagnotte " + cagnotte + " au lieu de" + permises +
                             (a.confirme ? " (mise à jour perdue)" : ""));
        }
        if (l->second.etat != a.etat) {
            ronde.misesAJourPerdues += a.bascule ? 1 : 0;
            echecs.push_back(qui + " : état " + std::to_string(l->second.etat) + " au lieu de " +
                             std::to_string(a.etat));
        }
    }
    for (const RangeeClient& l : lues) {
        ordreLu.push_back(l.numero);
    }
    // Comparing whole sequences also catches rows that no expected client accounts for, which the
    // loop over attendus cannot see.
    if (ordreLu != ordreAttendu) {
        echecs.push_back(
            "client.txt : ses lignes ne sont pas celles du responsable, dans son ordre");
    }
}

void verifierDossier(const fs::path& travail, const Reglages& r,
                     const std::function<Contenu()>& lire, Ronde& ronde) {
    const fs::path donnee = travail / "donnee";
    // With the shop on a server, donnee/ may hold only the connection file; otherwise the three
    // data files and the lock.
    const std::set<std::string> donnees =
        r.serveur.empty()
            ? std::set<std::string>{".verrou", "articles.txt", "client.txt", "mdp.txt"}
            : std::set<std::string>{"serveur.conf"};
    // Only a kill after the final answer can fall during a save, so without one a leftover
    // temporary file is a fault.
    const bool tempsPermis = r.serveur.empty() && ronde.tuesApresReponse > 0;
    for (const std::string& nom : entrees(donnee)) {
        if (!donnees.contains(nom) && !(temporaire(nom) && tempsPermis)) {
            ronde.echecs.push_back("donnee/ contient " + nom);
        }
    }
    // The next run loads what the round left, sweeps a killed save's temporary file and, its
    // client quitting without a purchase, writes the same register again.
    std::vector<std::string> dejaDits;  // the faults of the register are verifierContenu's
    const std::string avant = lire().clients;
    const auto lues = lireRegistre(avant, dejaDits);
    // Without one readable row there is no client number to log in with, so the next session is
    // not tried.
    if (lues.empty()) {
        return;
    }
    Poste suivant;
    suivant.erreur = travail / "suivant.erreur";
    if (!lancer(suivant, r, travail)) {
        ronde.echecs.push_back("la session suivante ne se lance pas");
        return;
    }
    // The whole script is typed in advance, for the first client of the register, and the input
    // then closed: if the session asks for more, it meets end of file instead of waiting forever.
    taper(suivant, "2\n" + std::to_string(lues.front().numero) + "\n0\n10\n10\n9\n0\n");
    fermer(suivant.entree);
    ::fcntl(suivant.sortie, F_SETFL, ::fcntl(suivant.sortie, F_GETFL) & ~O_NONBLOCK);
    while (!suivant.fini) {
        // Qualified because the parameter lire hides the function. The output was just made
        // blocking, so this call waits in read until the session's output ends, then reaps it,
        // which sets fini.
        concurrence::lire(suivant);
    }
    if (suivant.statut != 0 || !lireTout(suivant.erreur).empty()) {
        ronde.echecs.push_back("la session suivante finit par le statut " +
                               std::to_string(suivant.statut) + " : " + lireTout(suivant.erreur));
    }
    // Read through the same callback as before the session, so the comparison serves for files and
    // for a server; the whole text must match, not just the rows.
    if (lire().clients != avant) {
        ronde.echecs.push_back("la session suivante a changé le registre");
    }
    // The second listing no longer tolerates temporary files: the session just run should have
    // removed them.
    for (const std::string& nom : entrees(donnee)) {
        if (!donnees.contains(nom)) {
            ronde.echecs.push_back("donnee/ contient encore " + nom + " après la session suivante");
        }
    }
}

}  // namespace concurrence
