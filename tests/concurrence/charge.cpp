// Many sessions of boutique at once on one donnee/: one round of the load. The sessions are
// driven through poste.hpp, the round checked through verification.hpp.
#include "charge.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>

#include "poste.hpp"
#include "serveur_ronde.hpp"
#include "verification.hpp"

namespace fs = std::filesystem;

namespace concurrence {

namespace {

// The test shop's manager password; mdp.txt holds it with the shift 3 (FICHIER_MDP_PATRON).
const std::string MDP = "patron";

// Catalogue of the round: references from 101 on.
constexpr int PREMIERE_REF = 101;
constexpr int NB_ARTICLES = 30;
// Client numbers above the register's, for the manager's additions; a table holds 100 rows.
constexpr int NUMERO_MAX = 99;

std::string euros(long centimes) {
    char t[64];
    std::snprintf(t, sizeof t, "%.2f", static_cast<double>(centimes) / 100.0);
    return t;
}

double millisecondes(Horloge::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The round's randomness.
class Hasard {
  public:
    explicit Hasard(std::uint64_t graine) : moteur_(graine) {}
    long entre(long min, long max) {
        return std::uniform_int_distribution<long>(min, max)(moteur_);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(moteur_); }
    template <typename T>
    void melanger(std::vector<T>& v) {
        std::shuffle(v.begin(), v.end(), moteur_);
    }
    template <typename T>
    const T& parmi(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(entre(0, static_cast<long>(v.size()) - 1))];
    }

  private:
    std::mt19937_64 moteur_;
};

Depart creerBoutique(Hasard& h, int taille) {
    Depart b;
    std::vector<int> numeros;
    for (int n = 1; n <= taille; ++n) {
        numeros.push_back(n);
    }
    h.melanger(numeros);  // the file's order is not the numbers'
    for (const int n : numeros) {
        const long centimes = h.entre(0, 30000);
        const RangeeClient c{n, euros(centimes), h.chance(0.15) ? 1 : 0};
        b.registre.push_back(c);
        b.clients += ligneClient(c.numero, static_cast<double>(centimes) / 100.0, c.etat);
    }
    for (int i = 0; i < NB_ARTICLES; ++i) {
        b.articles += ligneArticle(PREMIERE_REF + i, static_cast<double>(h.entre(10, 3000)) / 100.0,
                                   static_cast<double>(h.entre(50, 5000)) / 100.0,
                                   static_cast<double>(h.entre(50, 9999)) / 100.0);
    }
    return b;
}

// A few cart operations that never meet a refusal, each answered by the menu again, ending
// with a recap so that the kitty the session holds is on its screen.
std::vector<std::string> achats(Hasard& h) {
    std::vector<std::string> e;
    std::set<int> panier;
    const long n = h.entre(2, 5);
    for (long i = 0; i < n; ++i) {
        const long quoi = h.entre(0, 9);
        if (quoi < 5 && panier.size() < static_cast<std::size_t>(NB_ARTICLES)) {
            int ref = 0;
            do {
                ref = PREMIERE_REF + static_cast<int>(h.entre(0, NB_ARTICLES - 1));
            } while (panier.contains(ref));
            panier.insert(ref);
            e.push_back("3\n" + std::to_string(ref) + "\n" + std::to_string(h.entre(1, 4)) + "\n");
        } else if (quoi < 8 && !panier.empty()) {
            const std::vector<int> dans(panier.begin(), panier.end());
            const int ref = h.parmi(dans);
            panier.erase(ref);
            e.push_back("4\n" + std::to_string(ref) + "\n");
        } else {
            e.push_back("1\n");
        }
    }
    e.push_back("1\n");
    return e;
}

// The manager's changes: two clients added; cards toggled: one of a client away and one of a
// client shopping suspended, one of a shopping client whose card is suspended made active again
// (when the register has such clients); a client away removed; an article added.
Changements changer(Hasard& h, const Depart& b, const std::set<int>& enSession) {
    Changements c;
    std::vector<int> libres;
    for (int n = static_cast<int>(b.registre.size()) + 1; n <= NUMERO_MAX; ++n) {
        libres.push_back(n);
    }
    h.melanger(libres);
    c.ajoutes = {libres[0], libres[1]};

    std::vector<int> absentsActifs, absentsSuspendus, presentsActifs, presentsSuspendus;
    for (const RangeeClient& r : b.registre) {
        const bool present = enSession.contains(r.numero);
        (present ? (r.etat == 0 ? presentsActifs : presentsSuspendus)
                 : (r.etat == 0 ? absentsActifs : absentsSuspendus))
            .push_back(r.numero);
    }
    for (auto* groupe : {&absentsActifs, &presentsActifs, &presentsSuspendus}) {
        if (!groupe->empty()) {
            c.bascules.push_back(h.parmi(*groupe));
        }
    }
    std::vector<int> retirables;
    for (auto* groupe : {&absentsActifs, &absentsSuspendus}) {
        for (const int n : *groupe) {
            if (std::find(c.bascules.begin(), c.bascules.end(), n) == c.bascules.end()) {
                retirables.push_back(n);
            }
        }
    }
    c.retire = retirables.empty() ? 0 : h.parmi(retirables);
    c.refArticle = static_cast<int>(h.entre(500, 999));
    return c;
}

// The manager's menu operations for its changes, in a random order but for the additions,
// which keep theirs: the register lists added clients in the order they were added.
std::vector<std::string> etapesResponsable(Hasard& h, Changements& c) {
    std::vector<std::string> e;
    for (std::size_t k = 0; k < c.ajoutes.size(); ++k) {
        e.push_back("8\n");
    }
    for (const int n : c.bascules) {
        e.push_back("9\n" + std::to_string(n) + "\n0\n");
    }
    if (c.retire != 0) {
        e.push_back("10\n" + std::to_string(c.retire) + "\n0\n");
    }
    const long poids = h.entre(10, 2000), volume = h.entre(10, 2000), prix = h.entre(10, 9999);
    e.push_back("5\n" + std::to_string(c.refArticle) + "\n" + euros(poids) + "\n" + euros(volume) +
                "\n" + euros(prix) + "\n");
    c.article =
        ligneArticle(c.refArticle, static_cast<double>(poids) / 100.0,
                     static_cast<double>(volume) / 100.0, static_cast<double>(prix) / 100.0);
    h.melanger(e);
    std::size_t k = 0;
    for (std::string& x : e) {
        if (x == "8\n") {
            x += std::to_string(c.ajoutes[k++]) + "\n";
        }
    }
    return e;
}

// The round, from the sessions' start to the end of the last one; false when it lasted past
// its limit (every session left is then killed).
bool jouer(std::vector<Poste>& postes, Hasard& h, const Reglages& r, const fs::path& travail,
           Ronde& ronde) {
    const auto limite = Horloge::now() + r.limite;
    for (Poste& p : postes) {
        if (!lancer(p, r, p.dossier.empty() ? travail : p.dossier)) {
            ronde.echecs.push_back(p.nom() + " : lancement impossible : " + std::strerror(errno));
            for (Poste& q : postes) {
                if (q.pid > 0) {
                    ::kill(q.pid, SIGKILL);
                    fermer(q.sortie);
                    attendreFin(q);
                }
            }
            return false;
        }
        taper(p, p.ouverture);
        p.attendus = 1;
    }
    auto tousPrets = [&] {
        return std::all_of(postes.begin(), postes.end(),
                           [](const Poste& p) { return p.fini || p.tue || p.pret(); });
    };
    auto aTemps = [&] { return Horloge::now() < limite; };

    // Everyone at the menu, then shopping, the manager's changes among the clients' carts.
    while (aTemps()) {
        bool reste = false;
        std::vector<std::size_t> prets;
        for (std::size_t i = 0; i < postes.size(); ++i) {
            reste = reste || (!postes[i].fini && postes[i].prochaine < postes[i].etapes.size());
            if (postes[i].pret() && postes[i].prochaine < postes[i].etapes.size()) {
                prets.push_back(i);
            }
        }
        if (!reste && tousPrets()) {
            break;
        }
        h.melanger(prets);
        for (const std::size_t i : prets) {
            Poste& p = postes[i];
            taper(p, p.etapes[p.prochaine++]);
            ++p.attendus;
        }
        pomper(postes, Horloge::now() + std::chrono::milliseconds(50));
    }

    if (r.avantLesSorties) {
        r.avantLesSorties();
    }

    // The quits, in a random order a fraction of a millisecond apart, and the kills.
    struct Evenement {
        Horloge::time_point quand;
        std::size_t poste;
        bool tuer;
    };
    std::vector<Evenement> evenements;
    std::vector<std::size_t> ordre;
    for (std::size_t i = 0; i < postes.size(); ++i) {
        ordre.push_back(i);
        ronde.ouvertesEnsemble += postes[i].fini ? 0 : 1;
    }
    h.melanger(ordre);
    auto quand = Horloge::now();
    for (const std::size_t i : ordre) {
        quand += std::chrono::microseconds(h.entre(0, 1500));
        evenements.push_back({quand, i, postes[i].mort == Mort::Inactif});
    }
    auto parDate = [](const Evenement& a, const Evenement& b) { return a.quand > b.quand; };
    std::make_heap(evenements.begin(), evenements.end(), parDate);
    while (aTemps()) {
        const auto maintenant = Horloge::now();
        while (!evenements.empty() && evenements.front().quand <= maintenant) {
            std::pop_heap(evenements.begin(), evenements.end(), parDate);
            const Evenement e = evenements.back();
            evenements.pop_back();
            Poste& p = postes[e.poste];
            if (p.fini) {
                p.tardif = p.tardif || e.tuer;  // a kill that came after the end
                continue;
            }
            if (e.tuer) {
                ::kill(p.pid, SIGKILL);
                p.tue = true;
                fermer(p.entree);
                continue;
            }
            p.montree = derniereCagnotte(p.ecran).value_or("");
            p.finEcranAvantReponse = p.ecran.size();
            p.tReponse = Horloge::now();
            taper(p, p.finale);
            fermer(p.entree);
            p.repondu = true;
            if (p.mort == Mort::ApresReponse) {
                evenements.push_back(
                    {p.tReponse + std::chrono::microseconds(p.delaiMortUs), e.poste, true});
                std::push_heap(evenements.begin(), evenements.end(), parDate);
            }
        }
        if (evenements.empty() &&
            std::all_of(postes.begin(), postes.end(), [](const Poste& p) { return p.fini; })) {
            return true;
        }
        pomper(postes, evenements.empty() ? Horloge::now() + std::chrono::milliseconds(50)
                                          : evenements.front().quand);
    }

    for (Poste& p : postes) {
        if (!p.fini) {
            ronde.echecs.push_back(
                p.nom() + " n'a pas fini à temps ; son écran finit par : " + finEcran(p.ecran));
            ::kill(p.pid, SIGKILL);
            fermer(p.sortie);
            attendreFin(p);
        }
    }
    return false;
}

}  // namespace

double mediane(std::vector<double> valeurs) {
    if (valeurs.empty()) {
        return 0;
    }
    std::sort(valeurs.begin(), valeurs.end());
    const std::size_t m = valeurs.size() / 2;
    return valeurs.size() % 2 == 1 ? valeurs[m] : (valeurs[m - 1] + valeurs[m]) / 2;
}

double pire(const std::vector<double>& valeurs) {
    return valeurs.empty() ? 0 : *std::max_element(valeurs.begin(), valeurs.end());
}

std::vector<Prise> lirePrises(const std::string& journal, bool avecChargement) {
    // 13:12:16.596749 fcntl(3, F_OFD_SETLK, {l_type=F_WRLCK, l_whence=SEEK_SET, l_start=0,
    // l_len=1}) = -1 EAGAIN (Resource temporarily unavailable) <0.000053>
    static const std::regex appel(
        R"(^(?:\d+ +)?(\d+):(\d+):(\d+\.\d+) fcntl\(\d+, F_OFD_SETLKW?, \{l_type=F_WRLCK, )"
        R"(l_whence=SEEK_SET, l_start=0, l_len=1\}\) = (-?\d+)[^<]*<(\d+\.\d+)>)");
    std::vector<Prise> prises;
    std::istringstream lignes(journal);
    std::string ligne;
    std::smatch m;
    double debut = 0;  // the first try of the take under way
    int essais = 0;
    double veille = -1;
    double jour = 0;  // a log that runs past midnight
    while (std::getline(lignes, ligne)) {
        if (!std::regex_search(ligne, m, appel)) {
            continue;
        }
        double t = std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]);
        if (t + jour < veille) {
            jour += 86400;
        }
        t += jour;
        veille = t;
        if (essais++ == 0) {
            debut = t;
        }
        if (m[4] == "0") {
            prises.push_back({(t + std::stod(m[5]) - debut) * 1000.0, essais});
            essais = 0;
        }
    }
    if (!avecChargement && !prises.empty()) {
        prises.erase(prises.begin());
    }
    return prises;
}

Ronde jouerRonde(const Reglages& r, std::uint64_t graine) {
    // A session that dies leaves its pipe without a reader: a write to it must fail, not kill.
    ::signal(SIGPIPE, SIG_IGN);
    Ronde ronde;
    ronde.graine = graine;
    Hasard h(graine);

    std::string modele = (r.dossier / ("ronde-" + std::to_string(graine) + "-XXXXXX")).string();
    if (::mkdtemp(modele.data()) == nullptr) {
        ronde.echecs.push_back("dossier de travail impossible dans " + r.dossier.string());
        return ronde;
    }
    const fs::path travail = modele;
    const fs::path donnee = travail / "donnee";
    const Depart b = creerBoutique(h, r.registre);
    b.preparer(travail);
    // On a server, the same shop in a database of the round's own, and donnee/ pointing at it.
    std::unique_ptr<BaseDeRonde> base;
    if (!r.serveur.empty()) {
        base = std::make_unique<BaseDeRonde>(
            r.serveur, "ronde_" + std::to_string(graine) + "_" + std::to_string(::getpid()), b);
        for (const auto& fichier : b.fichiers()) {
            fs::remove(donnee / fichier.first);
        }
        std::ofstream(donnee / "serveur.conf") << base->chaine() << "\n";
        if (!base->prete()) {
            ronde.echecs.push_back("la boutique ne se met pas sur le serveur : " + base->erreur());
            ronde.gardee = travail;
            return ronde;
        }
        // The tills' own directory: their serveur.conf names a role of the tills' group.
        fs::create_directories(travail / "caisses" / "donnee");
        std::ofstream(travail / "caisses" / "donnee" / "serveur.conf")
            << base->chaineCaisse() << "\n";
    }
    auto lireMagasin = [&] { return base ? base->lire(ronde.echecs) : lireFichiers(donnee); };

    // The client sessions: distinct numbers drawn from the register.
    std::vector<RangeeClient> tires = b.registre;
    h.melanger(tires);
    tires.resize(static_cast<std::size_t>(std::min<int>(r.clients, r.registre)));
    std::set<int> enSession;
    std::vector<Poste> postes(tires.size() + 1);
    for (std::size_t i = 0; i < tires.size(); ++i) {
        Poste& p = postes[i];
        p.numero = tires[i].numero;
        p.ouverture = "2\n" + std::to_string(p.numero) + "\n0\n1000\n1000\n";
        p.etapes = achats(h);
        // Without a suspended card the checkout asks whether to pay from the kitty: no. With
        // one, the "0" is left unread.
        p.finale = "9\n0\n";
        if (base) {
            p.dossier = travail / "caisses";
        }
        enSession.insert(p.numero);
    }
    Changements c = changer(h, b, enSession);
    Poste& resp = postes.back();
    resp.responsable = true;
    resp.ouverture = "1\n" + MDP + "\n";
    resp.etapes = etapesResponsable(h, c);
    resp.finale = "12\n";

    // Who is traced, who is killed and how: never the same session, never the manager.
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < tires.size(); ++i) {
        indices.push_back(i);
    }
    h.melanger(indices);
    const auto tues = static_cast<std::size_t>(h.entre(r.tuesMin, r.tuesMax));
    const auto traces = static_cast<std::size_t>(r.strace.empty() ? 0 : r.traces);
    for (std::size_t k = 0; k < indices.size(); ++k) {
        Poste& p = postes[indices[k]];
        if (k < tues) {
            p.mort = k % 2 == 0 ? Mort::Inactif : Mort::ApresReponse;
            // A save takes a millisecond or two: most of these kills come during the quit.
            p.delaiMortUs = h.chance(0.25) ? 0 : h.entre(0, 1500);
        } else if (k < tues + traces) {
            p.trace = true;
        }
    }
    for (std::size_t i = 0; i < postes.size(); ++i) {
        postes[i].erreur = travail / ("erreur-" + std::to_string(i));
        postes[i].journal = travail / ("strace-" + std::to_string(i));
    }

    const bool aTemps = jouer(postes, h, r, travail, ronde);
    for (const Poste& p : postes) {
        if (p.tue && p.statut == 128 + SIGKILL) {
            ++(p.repondu ? ronde.tuesApresReponse : ronde.tuesInactifs);
        }
        if (p.repondu && !p.tue && !p.trace && !p.responsable) {
            ronde.sorties.push_back(millisecondes(p.tFin - p.tReponse));
        }
        if (p.trace) {
            for (const Prise& prise : lirePrises(lireTout(p.journal))) {
                ronde.attentesVerrou.push_back(prise.ms);
                ronde.prisesContestees += prise.essais > 1 ? 1 : 0;
            }
        }
    }
    if (aTemps) {
        verifierSessions(postes, ronde);
        verifierContenu(lireMagasin(), b, c, postes, ronde);
        verifierDossier(travail, r, lireMagasin, ronde);
    }

    std::error_code ignore;
    if (ronde.echecs.empty() || !r.garderEnEchec) {
        fs::remove_all(travail, ignore);
    } else {
        ronde.gardee = travail;
        if (base) {
            base->garder();
        }
    }
    return ronde;
}

}  // namespace concurrence
