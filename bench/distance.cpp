// Answers at a distance: short sessions timed step by step, straight to the server and through
// the relay.
//
// Each run is a program whose standard input and output are pipes: an answer is typed only once
// the program's output ends with the prompt that asks for it, and the step is timed from that
// write to the next prompt read in full (the last one, to the end of the output). Before the
// first answer the benchmark waits for the connection too, when the program makes it while its
// first prompt waits: it gives the program a moment (ATTENTE_CONNEXION) to open it, and, through
// the relay, waits for its start-up to end. A connection made after the first answer falls
// within the first step: through the relay, the time it took (from its acceptance to the
// start-up's ReadyForQuery written to the program) is taken out of that step and reported apart;
// straight, the time of a connection of the benchmark's own, made just before, likewise.
#include "distance.hpp"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

#include "charge.hpp"
#include "commun.hpp"
#include "serveur.hpp"
#include "serveur_ronde.hpp"
#include "support/relais.hpp"
#include "support/tubes.hpp"
#include "verification.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace essai {

// The relay's faults end the benchmark.
void signalerPanneRelais(const std::string& message) {
    banc::echouer(message);
}

}  // namespace essai

namespace banc {

namespace {

using Horloge = std::chrono::steady_clock;

// What the program asks, as the sessions read it.
const std::string INVITE_INTERFACE = "Vous choisissez l'interface n°: ";
const std::string INVITE_NUMERO = "Veuillez saisir votre numéro de client : ";
const std::string INVITE_BUDGET =
    "Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : ";
const std::string INVITE_VOLUME = "Veuillez saisir la taille disponible du véhicule (en litres) : ";
const std::string INVITE_CHARGE = "Veuillez saisir la charge maximale autorisée (en kg) : ";
const std::string INVITE_MENU = "Vous choisissez: ";
const std::string INVITE_REFERENCE = "Entrez la référence de l'article : ";
const std::string INVITE_QUANTITE = "Entrez la quantité : ";
const std::string INVITE_DEDUIRE =
    "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : ";
const std::string INVITE_MOT_DE_PASSE = "Entrer le mot de passe responsable : ";
const std::string INVITE_NOUVEAU_CLIENT = "\t Veuillez entrer le numéro du nouveau client\n";

// The shop's password: the test shops' (essai::FICHIER_MDP_PATRON).
const std::string MOT_DE_PASSE_PATRON = "patron";
// The client of every till run: an active card and a kitty, so that the checkout asks whether
// to pay from it.
constexpr int CLIENT = 1;
// The manager's runs each add a client from this number on.
constexpr int PREMIER_AJOUT = 10;

// How long a program that opens its connection while its first prompt waits is given to open
// it: far more than a connect() on this machine takes.
constexpr auto ATTENTE_CONNEXION = std::chrono::milliseconds(100);
// How long any prompt, or a start-up, may take before the benchmark gives up.
constexpr auto DELAI_MAX = std::chrono::seconds(20);

// One answer: what is typed, the prompt it leads to (empty: the end of the output), and the
// name and round-trip target of the step when it is timed (empty name: not timed).
struct Reponse {
    std::string tape;
    std::string invite;
    const char* nom = "";
    int cible = 0;
};

std::vector<Reponse> seanceClient() {
    std::vector<Reponse> r = {
        {"2\n", INVITE_NUMERO, "caisse : après le choix de l'interface", 1},
        {std::to_string(CLIENT) + "\n", INVITE_BUDGET, "caisse : au numéro du client", 1},
        {"0\n", INVITE_VOLUME},
        {"1000\n", INVITE_CHARGE},
        {"1000\n", INVITE_MENU},
    };
    for (const char* ref : {"101", "102", "103"}) {
        r.push_back({"3\n", INVITE_REFERENCE});
        r.push_back({std::string(ref) + "\n", INVITE_QUANTITE});
        r.push_back({"2\n", INVITE_MENU});
    }
    r.push_back({"9\n", INVITE_DEDUIRE, "caisse : au passage en caisse", 1});
    r.push_back({"0\n", "", "caisse : à la sortie", 1});
    return r;
}

std::vector<Reponse> seanceResponsable(int nouveauClient) {
    return {
        {"1\n", INVITE_MOT_DE_PASSE, "bureau : après le choix de l'interface", 1},
        {MOT_DE_PASSE_PATRON + "\n", INVITE_MENU, "bureau : au mot de passe", 2},
        {"8\n", INVITE_NOUVEAU_CLIENT},
        {std::to_string(nouveauClient) + "\n", INVITE_MENU},
        {"12\n", "", "bureau : à la sortie", 1},
    };
}

// The shop of the runs: three articles, three clients, the test shops' password.
concurrence::Depart boutiqueDistance() {
    concurrence::Depart b;
    for (int i = 0; i < 3; ++i) {
        b.articles += essai::ligneArticle(101 + i, 1.5, 2, 10 + i);
    }
    b.registre = {{1, "50.00", 0}, {2, "20.00", 0}, {3, "5.00", 0}};
    for (const concurrence::RangeeClient& c : b.registre) {
        b.clients += essai::ligneClient(c.numero, std::stod(c.cagnotte), c.etat);
    }
    return b;
}

double ms(Horloge::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The benchmark's own environment, as "NAME=value" each: the runs get it whole.
std::vector<std::string> environnement() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    return env;
}

// A run of the program in `dossier`: its pipes, and what it wrote so far.
class Seance {
  public:
    Seance(const std::string& programme, const fs::path& dossier)
        : dossier_(dossier),
          run_(dossier.string(), (dossier / "erreur").string(), {fs::absolute(programme).string()},
               environnement()) {
        if (!run_.panne().empty()) {
            echouer(run_.panne());
        }
    }

    void taper(const std::string& t) {
        if (!run_.taper(t)) {
            echouer("le programme ne lit plus son entrée" + etat());
        }
        depuis_ = run_.sortie().size();
    }

    // Reads until what came since the last answer ends with `invite` (empty: until the end of
    // the output, then the program's end, which must be a success).
    void attendre(const std::string& invite) {
        if (invite.empty()) {
            const int statut = run_.attendreLaFin();
            const std::string erreur = lireTout(dossier_ / "erreur");
            if (statut != 0 || !erreur.empty()) {
                echouer("le programme a fini en échec ; sortie d'erreur : " + erreur + etat());
            }
            return;
        }
        switch (run_.lireJusqua(invite, depuis_, Horloge::now() + DELAI_MAX)) {
            case essai::RunSurTubes::Lecture::Vue:
                return;
            case essai::RunSurTubes::Lecture::Tard:
                echouer("le programme n'a pas écrit « " + invite + " » à temps" + etat());
            case essai::RunSurTubes::Lecture::Finie:
                echouer("le programme a fini avant « " + invite + " »" + etat());
        }
    }

  private:
    std::string etat() const {
        const std::size_t garde = 600;
        const std::string& lu = run_.sortie();
        return "\n  dans " + dossier_.string() +
               ", sa sortie finit par : " + lu.substr(lu.size() > garde ? lu.size() - garde : 0);
    }

    fs::path dossier_;
    essai::RunSurTubes run_;
    std::size_t depuis_ = 0;
};

// The steps of a session, each timed one to its PasDistance.
std::vector<PasDistance> pasDe(const std::vector<Reponse>& seance) {
    std::vector<PasDistance> pas;
    for (const Reponse& r : seance) {
        if (*r.nom != '\0') {
            pas.push_back({r.nom, r.cible, {}, {}, {}});
        }
    }
    return pas;
}

// The time of [debut, fin] that the interval [a, b] covers.
Horloge::duration recouvrement(Horloge::time_point debut, Horloge::time_point fin,
                               Horloge::time_point a, Horloge::time_point b) {
    const auto d = std::max(debut, a);
    const auto f = std::min(fin, b);
    return f > d ? f - d : Horloge::duration::zero();
}

// One run of `seance` in `travail`, its steps' times added to `pas`; through `relais` when
// given, with its round trips and the connection's time; `connexion` ms taken out of the first
// step otherwise. Whether the connection came after the first answer (through the relay).
bool jouer(const Options& o, const fs::path& travail, const std::vector<Reponse>& seance,
           std::vector<PasDistance>& pas, essai::Relais* relais, Distance& d,
           double connexion = 0) {
    const std::size_t rang = relais != nullptr ? relais->demarrages().size() : 0;
    Seance s(o.programme, travail);
    s.attendre(INVITE_INTERFACE);
    std::this_thread::sleep_for(ATTENTE_CONNEXION);
    // Through the relay: whether the connection is to come within the first step.
    bool pendant = relais != nullptr;
    if (relais != nullptr && relais->demarrages().size() > rang) {
        if (!relais->attendreDemarrage(rang, DELAI_MAX)) {
            echouer("la connexion par le relais ne s'établit pas");
        }
        ++d.pretesAvant;
        pendant = false;
    }
    std::size_t k = 0;
    for (const Reponse& r : seance) {
        if (relais != nullptr) {
            relais->remettreEchanges();
        }
        const auto debut = Horloge::now();
        s.taper(r.tape);
        s.attendre(r.invite);
        const auto fin = Horloge::now();
        if (*r.nom == '\0') {
            continue;
        }
        PasDistance& p = pas[k++];
        if (relais == nullptr) {
            p.direct.push_back(ms(fin - debut) - (k == 1 ? connexion : 0));
            continue;
        }
        // A connection made within the step is the connection's time, not the step's.
        auto dansLePas = Horloge::duration::zero();
        for (const essai::Demarrage& c : relais->demarrages()) {
            if (c.prete) {
                dansLePas += recouvrement(debut, fin, c.acceptee, *c.prete);
            }
        }
        p.relais.push_back(ms(fin - debut - dansLePas));
        p.echanges.push_back(relais->echanges());
    }
    if (relais != nullptr) {
        const auto demarrages = relais->demarrages();
        if (demarrages.size() > rang && demarrages[rang].prete) {
            d.connexions.push_back(ms(*demarrages[rang].prete - demarrages[rang].acceptee));
        }
    }
    return pendant;
}

// ms of a connection to `chaine` made and closed, as libpq makes it; gives up when it fails.
double connexionDirecte(const std::string& chaine) {
    const auto debut = Horloge::now();
    PGconn* c = PQconnectdb(chaine.c_str());
    const auto fin = Horloge::now();
    const bool faite = PQstatus(c) == CONNECTION_OK;
    const std::string message = PQerrorMessage(c);
    PQfinish(c);
    if (!faite) {
        echouer("connexion au serveur du banc impossible : " + message);
    }
    return ms(fin - debut);
}

// A working directory whose donnee/serveur.conf holds `chaine`.
fs::path poste(const fs::path& dossier, const std::string& nom, const std::string& chaine) {
    const fs::path travail = dossier / nom;
    fs::create_directories(travail / "donnee");
    ecrireTout(travail / "donnee" / "serveur.conf", chaine + "\n");
    return travail;
}

std::string allersRetours(const std::vector<int>& v) {
    const auto [min, max] = std::minmax_element(v.begin(), v.end());
    return *min == *max ? std::to_string(*max)
                        : std::to_string(*min) + " à " + std::to_string(*max);
}

// The step's median through the relay less its median straight.
double ecart(const PasDistance& p) {
    return concurrence::mediane(p.relais) - concurrence::mediane(p.direct);
}

double ecartMax(const PasDistance& p) {
    return (p.cible + MARGE_ALLERS_RETOURS) * ALLER_RETOUR_MS;
}

}  // namespace

Distance mesurerDistance(const Options& o, const fs::path& dossier, const ServeurBanc& serveur) {
    std::printf("Réponses à distance (relais à %lld ms dans chaque sens, %d passages)...\n",
                static_cast<long long>(DELAI_RELAIS.count()), PASSAGES_DISTANCE);
    std::fflush(stdout);
    const fs::path racine = dossier / "distance";
    fs::create_directories(racine);
    const concurrence::BaseDeRonde base(serveur.chaine(), "distance_" + std::to_string(::getpid()),
                                        boutiqueDistance());
    if (!base.prete()) {
        echouer("la boutique des réponses à distance ne se met pas sur le serveur : " +
                base.erreur());
    }
    essai::Relais relais(serveur.dossier());
    relais.retarder(DELAI_RELAIS);
    // Later keywords of a libpq string win: the same shop, reached through the relay.
    const std::string parRelais = " host=" + relais.dossier();
    const fs::path caisse = poste(racine, "caisse", base.chaineCaisse());
    const fs::path caisseRelais = poste(racine, "caisse-relais", base.chaineCaisse() + parRelais);
    const fs::path bureau = poste(racine, "bureau", base.chaine());
    const fs::path bureauRelais = poste(racine, "bureau-relais", base.chaine() + parRelais);

    Distance d;
    const std::vector<Reponse> client = seanceClient();
    d.client = pasDe(client);
    d.responsable = pasDe(seanceResponsable(0));
    int ajout = PREMIER_AJOUT;
    for (int i = 0; i < PASSAGES_DISTANCE; ++i) {
        // Straight after through the relay: a connection that the relay saw made within the
        // first step is made within it straight too, and taken out as one of the benchmark's
        // own takes.
        const double connexion = connexionDirecte(base.chaineCaisse());
        d.connexionsDirectes.push_back(connexion);
        const bool caissePendant = jouer(o, caisseRelais, client, d.client, &relais, d);
        jouer(o, caisse, client, d.client, nullptr, d, caissePendant ? connexion : 0);
        const bool bureauPendant =
            jouer(o, bureauRelais, seanceResponsable(ajout++), d.responsable, &relais, d);
        jouer(o, bureau, seanceResponsable(ajout++), d.responsable, nullptr, d,
              bureauPendant ? connexion : 0);
    }
    return d;
}

void rapporterDistance(const Distance& d) {
    std::printf(
        "\nRéponses à distance : relais à %lld ms dans chaque sens (%.0f ms l'aller-retour), "
        "%d passages par pas, de la réponse tapée à l'invite suivante lue en entier :\n",
        static_cast<long long>(DELAI_RELAIS.count()), ALLER_RETOUR_MS, PASSAGES_DISTANCE);
    std::printf(
        "| pas | allers-retours (objectif) | sans relais, ms, médiane ; pire | avec relais, ms, "
        "médiane ; pire | écart des médianes, ms (au plus) |\n|---|---|---|---|---|\n");
    bool echanges = true;
    bool temps = true;
    for (const auto* pas : {&d.client, &d.responsable}) {
        for (const PasDistance& p : *pas) {
            std::printf("| %s | %s (%d) | %s | %s | %.1f (%.0f) |\n", p.nom.c_str(),
                        allersRetours(p.echanges).c_str(), p.cible,
                        medianeEtPire(p.direct, 1).c_str(), medianeEtPire(p.relais, 1).c_str(),
                        ecart(p), ecartMax(p));
            echanges =
                echanges && *std::max_element(p.echanges.begin(), p.echanges.end()) <= p.cible;
            temps = temps && ecart(p) <= ecartMax(p);
        }
    }
    std::printf(
        "Connexion, à part des pas, ms, médiane ; pire : avec relais, celle du programme, %s "
        "(%zu connexions, %d établies avant la première réponse) ; sans relais, une du banc, %s "
        "(retirée du premier pas sans relais quand le programme se connecte pendant ce pas, "
        "comme celle du programme l'est avec relais)\n",
        medianeEtPire(d.connexions, 1).c_str(), d.connexions.size(), d.pretesAvant,
        medianeEtPire(d.connexionsDirectes, 1).c_str());
    std::printf("\nObjectifs :\n");
    std::printf("  allers-retours de chaque pas au plus son objectif : %s\n",
                echanges ? "atteint" : "MANQUÉ");
    std::printf(
        "  chaque pas, médiane avec relais moins médiane sans, au plus ses allers-retours × "
        "%.0f ms + %.0f ms : %s\n",
        ALLER_RETOUR_MS, MARGE_ALLERS_RETOURS * ALLER_RETOUR_MS, temps ? "atteint" : "MANQUÉ");
}

}  // namespace banc
