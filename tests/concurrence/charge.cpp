// Many sessions of boutique at once on one donnee/: one round of the load, and its checks.
#include "charge.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>

extern char** environ;

namespace fs = std::filesystem;

namespace concurrence {

namespace {

using Horloge = std::chrono::steady_clock;

// What the program shows, as the sessions are driven and their screens read.
const std::string INVITE_MENU = "Vous choisissez: ";
const std::string CAGNOTTE = "Cagnotte totale : ";
const std::string ADIEU_CLIENT = "Au revoir !\n";
const std::string ADIEU_RESPONSABLE =
    "Sauvegarde des articles effectuée.\n"
    "Sauvegarde des clients effectuée.\n"
    "Au revoir !\n";
// The test shop's manager password, "patron" with the shift 3.
const std::string MDP = "patron";
const std::string FICHIER_MDP = "sdwurq 3";

// Catalogue of the round: references from 101 on.
constexpr int PREMIERE_REF = 101;
constexpr int NB_ARTICLES = 30;
// Client numbers above the register's, for the manager's additions; a table holds 100 rows.
constexpr int NUMERO_MAX = 99;

// The lines of the two data files, as the program writes them.
std::string ligneClient(int numero, double cagnotte, int etat) {
    char t[128];
    std::snprintf(t, sizeof t, "%d %.2f %d\n", numero, cagnotte, etat);
    return t;
}

std::string ligneArticle(int ref, double poids, double volume, double prix) {
    char t[256];
    std::snprintf(t, sizeof t, "\t %d\t  %.2f\t %.2f\t %.2f\n", ref, poids, volume, prix);
    return t;
}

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

// A row of the register; its kitty as the file writes it, "%.2f".
struct RangeeClient {
    int numero = 0;
    std::string cagnotte;
    int etat = 0;
};

// What the manager does in the round, and what its save must leave.
struct Changements {
    std::vector<int> ajoutes;
    std::vector<int> bascules;  // card state toggled: suspended, or active again
    int retire = 0;
    std::string article;  // the new article's line
    int refArticle = 0;
};

enum class Mort { Aucune, Inactif, ApresReponse };

// One session: its process, its pipes, its script and what it showed.
struct Poste {
    bool responsable = false;
    int numero = 0;  // the client's number; 0 for the manager
    std::string ouverture;
    std::vector<std::string> etapes;  // menu operations, each answered by the menu again
    std::string finale;               // the final answer
    Mort mort = Mort::Aucune;
    long delaiMortUs = 0;  // after the final answer, for Mort::ApresReponse
    bool trace = false;
    fs::path journal;
    fs::path erreur;

    pid_t pid = -1;
    int entree = -1;
    int sortie = -1;
    std::string ecran;
    std::size_t vu = 0;  // where the search for the next menu prompt starts
    std::size_t menus = 0;
    std::size_t attendus = 0;
    std::size_t prochaine = 0;
    bool repondu = false;
    bool tue = false;     // SIGKILL sent
    bool tardif = false;  // SIGKILL due when the session had already ended
    bool fini = false;
    int statut = -1;
    std::string montree;  // the last kitty shown before the final answer
    std::size_t finEcranAvantReponse = 0;
    Horloge::time_point tReponse{};
    Horloge::time_point tFin{};

    bool pret() const { return !fini && !tue && menus == attendus; }
    std::string nom() const {
        return responsable ? std::string("responsable") : "client " + std::to_string(numero);
    }
};

void fermer(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Writes the whole text to a session's standard input; a session gone meanwhile (EPIPE) is the
// checks' business.
void taper(Poste& p, const std::string& t) {
    std::size_t fait = 0;
    while (p.entree >= 0 && fait < t.size()) {
        const ssize_t n = ::write(p.entree, t.data() + fait, t.size() - fait);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        fait += static_cast<std::size_t>(n);
    }
}

bool lancer(Poste& p, const Reglages& r, const fs::path& travail) {
    int entree[2];
    int sortie[2];
    if (::pipe2(entree, O_CLOEXEC) != 0) {
        return false;
    }
    if (::pipe2(sortie, O_CLOEXEC) != 0) {
        ::close(entree[0]);
        ::close(entree[1]);
        return false;
    }
    std::vector<std::string> arguments;
    if (p.trace) {
        arguments = {r.strace,      "-qqq", "-tt",         "-T", "-e",
                     "trace=fcntl", "-e",   "signal=none", "-o", p.journal.string()};
    }
    // Absolute: the child starts in the shop's directory.
    arguments.push_back(fs::absolute(r.programme).string());
    std::vector<char*> argv;
    for (auto& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, travail.c_str());
    posix_spawn_file_actions_adddup2(&actions, entree[0], 0);
    posix_spawn_file_actions_adddup2(&actions, sortie[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, p.erreur.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const int rc = ::posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(entree[0]);
    ::close(sortie[1]);
    p.entree = entree[1];
    p.sortie = sortie[0];
    ::fcntl(p.sortie, F_SETFL, ::fcntl(p.sortie, F_GETFL) | O_NONBLOCK);
    if (rc != 0) {
        p.pid = -1;
        fermer(p.entree);
        fermer(p.sortie);
        errno = rc;
        return false;
    }
    return true;
}

void attendreFin(Poste& p) {
    int etat = 0;
    while (::waitpid(p.pid, &etat, 0) < 0 && errno == EINTR) {
    }
    p.statut = WIFSIGNALED(etat) ? 128 + WTERMSIG(etat) : WEXITSTATUS(etat);
    p.fini = true;
    p.tFin = Horloge::now();
    fermer(p.entree);
}

// Reads what a session wrote; counts the menu prompts; at the end of its output, reaps it.
void lire(Poste& p) {
    char tampon[16384];
    for (;;) {
        const ssize_t n = ::read(p.sortie, tampon, sizeof tampon);
        if (n > 0) {
            p.ecran.append(tampon, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            break;
        }
        fermer(p.sortie);  // end of output: the process has ended
        attendreFin(p);
        break;
    }
    std::size_t i = p.ecran.find(INVITE_MENU, p.vu);
    while (i != std::string::npos) {
        ++p.menus;
        p.vu = i + INVITE_MENU.size();
        i = p.ecran.find(INVITE_MENU, p.vu);
    }
}

// Waits at most until `jusqua` for output from any session, and reads it.
void pomper(std::vector<Poste>& postes, Horloge::time_point jusqua) {
    std::vector<pollfd> fds;
    std::vector<std::size_t> qui;
    for (std::size_t i = 0; i < postes.size(); ++i) {
        if (postes[i].sortie >= 0) {
            fds.push_back({postes[i].sortie, POLLIN, 0});
            qui.push_back(i);
        }
    }
    const auto reste = std::max(Horloge::duration::zero(), jusqua - Horloge::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(reste).count();
    const timespec delai{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    if (::ppoll(fds.data(), fds.size(), &delai, nullptr) <= 0) {
        return;
    }
    for (std::size_t k = 0; k < fds.size(); ++k) {
        if (fds[k].revents != 0) {
            lire(postes[qui[k]]);
        }
    }
}

// The last kitty a screen shows from `depuis` on: "12.34" of "Cagnotte totale : 12.34 euros".
std::optional<std::string> derniereCagnotte(const std::string& ecran, std::size_t depuis = 0) {
    const std::string zone = ecran.substr(depuis);
    const auto i = zone.rfind(CAGNOTTE);
    if (i == std::string::npos) {
        return std::nullopt;
    }
    const auto debut = i + CAGNOTTE.size();
    const auto fin = zone.find(" euros\n", debut);
    if (fin == std::string::npos) {
        return std::nullopt;
    }
    return zone.substr(debut, fin - debut);
}

std::string finEcran(const std::string& ecran) {
    return ecran.size() <= 160 ? ecran : "…" + ecran.substr(ecran.size() - 160);
}

std::string lireTout(const fs::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void ecrireTout(const fs::path& chemin, const std::string& contenu) {
    std::ofstream(chemin, std::ios::binary) << contenu;
}

// A data file split into its lines; each is then checked to be exactly as the program writes it.
std::vector<std::string> lignes(const std::string& contenu, const char* nom,
                                std::vector<std::string>& echecs) {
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
        if (e != 0 && e != 1) {
            echecs.push_back("client.txt, état hors de 0 et 1 : « " + l + " »");
        }
        const auto espace = l.find(' ');
        v.push_back({n, l.substr(espace + 1, l.find(' ', espace + 1) - espace - 1), e});
    }
    return v;
}

void verifierCatalogue(const std::string& contenu, std::vector<std::string>& echecs) {
    for (const std::string& l : lignes(contenu, "articles.txt", echecs)) {
        int ref = 0;
        double p = 0, v = 0, x = 0;
        if (std::sscanf(l.c_str(), "\t %d\t  %lf\t %lf\t %lf", &ref, &p, &v, &x) != 4 ||
            ligneArticle(ref, p, v, x) != l) {
            echecs.push_back("articles.txt, ligne mal formée : « " + l + " »");
        }
    }
}

// The shop of a round: the register, the catalogue, the password file.
struct Boutique {
    std::vector<RangeeClient> registre;
    std::string articles;
    std::string clients;
};

Boutique creerBoutique(Hasard& h, int taille) {
    Boutique b;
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
Changements changer(Hasard& h, const Boutique& b, const std::set<int>& enSession) {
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
        if (!lancer(p, r, travail)) {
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

// How each session ended: its status, its standard error, its last words.
void verifierSessions(const std::vector<Poste>& postes, Ronde& ronde) {
    for (const Poste& p : postes) {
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
            if (caisse && *caisse != p.montree) {
                ronde.echecs.push_back(p.nom() + " : cagnotte " + *caisse + " à la caisse, " +
                                       p.montree + " avant");
            }
        }
    }
}

// The files against what the sessions showed and the manager did.
void verifierFichiers(const fs::path& donnee, const Boutique& b, const Changements& c,
                      const std::vector<Poste>& postes, Ronde& ronde) {
    std::vector<std::string>& echecs = ronde.echecs;
    const std::string articles = lireTout(donnee / "articles.txt");
    verifierCatalogue(articles, echecs);
    if (articles.find(c.article) == std::string::npos) {
        ++ronde.misesAJourPerdues;
        echecs.push_back("l'article " + std::to_string(c.refArticle) + " ajouté manque");
    } else if (articles != b.articles + c.article) {
        echecs.push_back("articles.txt n'est pas le catalogue du responsable :\n" + articles);
    }
    if (lireTout(donnee / "mdp.txt") != FICHIER_MDP) {
        echecs.push_back("mdp.txt a changé");
    }

    // What each row must hold: its number in the manager's order, its state, its kitties.
    struct Attendu {
        int numero;
        int etat;
        std::set<std::string> cagnottes;
        bool confirme;  // a kitty that a session saved and saw saved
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
        if (r.numero == c.retire) {
            continue;
        }
        const bool bascule =
            std::find(c.bascules.begin(), c.bascules.end(), r.numero) != c.bascules.end();
        Attendu a{r.numero, bascule ? 1 - r.etat : r.etat, {r.cagnotte}, false, bascule};
        if (const auto i = clients.find(r.numero); i != clients.end()) {
            const Poste& p = *i->second;
            const bool mort = p.tue && p.statut == 128 + SIGKILL;
            if (!mort) {
                a.cagnottes = {p.montree};
                a.confirme = true;
            } else if (p.repondu) {
                a.cagnottes.insert(p.montree);
            }
        }
        attendus.push_back(a);
    }
    for (const int n : c.ajoutes) {
        attendus.push_back({n, 0, {"0.00"}, true, false});
    }

    const std::vector<RangeeClient> lues = lireRegistre(lireTout(donnee / "client.txt"), echecs);
    std::map<int, RangeeClient> parNumero;
    for (const RangeeClient& l : lues) {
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
    if (ordreLu != ordreAttendu) {
        echecs.push_back(
            "client.txt : ses lignes ne sont pas celles du responsable, dans son ordre");
    }
}

// What donnee/ holds besides the data: the lock file, and the temporary file of a save killed
// midway, which the next run removes.
bool temporaire(const std::string& nom) {
    static const std::regex modele(R"(\.(client|articles|mdp)\.txt\.[A-Za-z0-9]{6})");
    return std::regex_match(nom, modele);
}

std::vector<std::string> entrees(const fs::path& donnee) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(donnee)) {
        v.push_back(e.path().filename().string());
    }
    std::sort(v.begin(), v.end());
    return v;
}

void verifierDossier(const fs::path& travail, const Reglages& r, Ronde& ronde) {
    const fs::path donnee = travail / "donnee";
    const std::set<std::string> donnees = {".verrou", "articles.txt", "client.txt", "mdp.txt"};
    for (const std::string& nom : entrees(donnee)) {
        if (!donnees.contains(nom) && !(temporaire(nom) && ronde.tuesApresReponse > 0)) {
            ronde.echecs.push_back("donnee/ contient " + nom);
        }
    }
    // The next run loads what the round left, sweeps a killed save's temporary file and, its
    // client quitting without a purchase, writes the same register again.
    std::vector<std::string> dejaDits;  // the faults of the file are verifierFichiers' to tell
    const auto lues = lireRegistre(lireTout(donnee / "client.txt"), dejaDits);
    if (lues.empty()) {
        return;
    }
    const std::string avant = lireTout(donnee / "client.txt");
    Poste suivant;
    suivant.erreur = travail / "suivant.erreur";
    if (!lancer(suivant, r, travail)) {
        ronde.echecs.push_back("la session suivante ne se lance pas");
        return;
    }
    taper(suivant, "2\n" + std::to_string(lues.front().numero) + "\n0\n10\n10\n9\n0\n");
    fermer(suivant.entree);
    ::fcntl(suivant.sortie, F_SETFL, ::fcntl(suivant.sortie, F_GETFL) & ~O_NONBLOCK);
    while (!suivant.fini) {
        lire(suivant);
    }
    if (suivant.statut != 0 || !lireTout(suivant.erreur).empty()) {
        ronde.echecs.push_back("la session suivante finit par le statut " +
                               std::to_string(suivant.statut) + " : " + lireTout(suivant.erreur));
    }
    if (lireTout(donnee / "client.txt") != avant) {
        ronde.echecs.push_back("la session suivante a changé client.txt");
    }
    for (const std::string& nom : entrees(donnee)) {
        if (!donnees.contains(nom)) {
            ronde.echecs.push_back("donnee/ contient encore " + nom + " après la session suivante");
        }
    }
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
    fs::create_directory(donnee);
    const Boutique b = creerBoutique(h, r.registre);
    ecrireTout(donnee / "articles.txt", b.articles);
    ecrireTout(donnee / "client.txt", b.clients);
    ecrireTout(donnee / "mdp.txt", FICHIER_MDP);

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
        verifierFichiers(donnee, b, c, postes, ronde);
        verifierDossier(travail, r, ronde);
    }

    std::error_code ignore;
    if (ronde.echecs.empty() || !r.garderEnEchec) {
        fs::remove_all(travail, ignore);
    } else {
        ronde.gardee = travail;
    }
    return ronde;
}

}  // namespace concurrence
