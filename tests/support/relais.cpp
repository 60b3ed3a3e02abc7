// Test support: the relay between the tests' clients and the test server.
#include "support/relais.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>

namespace essai {

namespace {

using Horloge = std::chrono::steady_clock;

// The start-up packets whose code asks for an encryption: the server answers with one byte.
constexpr std::uint32_t CODE_SSL = 80877103;
constexpr std::uint32_t CODE_GSSENC = 80877104;
// How much of a message's body is kept to read it: a COMMIT's text is short.
constexpr std::size_t DEBUT_GARDE = 256;
// How much one side may have waiting for the other before the relay stops reading it.
constexpr std::size_t EN_ATTENTE_MAX = 1 << 20;

// A chunk read from one side, to be written to the other once `quand` has come.
struct Morceau {
    std::string octets;
    std::size_t ecrits = 0;
    Horloge::time_point quand;
    bool finDemarrage = false;  // holds the server's first ReadyForQuery
};

// Reads one direction of a connection as the protocol frames it: a type byte and a length, or,
// for the client's start-up packets, a length alone; the server's answer to an encryption
// request is one byte alone.
struct Lecteur {
    bool sansType = false;   // the next packet has no type byte
    bool octetSeul = false;  // the next message is one byte alone
    bool opaque = false;     // encrypted, or not the protocol: no longer read
    unsigned char entete[5] = {};
    std::size_t lus = 0;
    bool dansLeCorps = false;
    std::uint32_t reste = 0;
    std::string debut;  // the first DEBUT_GARDE bytes of the current message's body
};

std::uint32_t grandBoutiste(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Reads `n` bytes of one direction, calling `fin(type, sansType, octetSeul, debut)` at the end
// of each message; returns the bytes read up to the message for which `fin` returned true, or
// `n`.
template <typename Fin>
std::size_t analyser(Lecteur& a, const char* p, std::size_t n, Fin fin) {
    static const std::string vide;
    std::size_t i = 0;
    while (i < n) {
        if (a.opaque) {
            return n;
        }
        if (!a.dansLeCorps) {
            if (a.octetSeul) {
                a.octetSeul = false;
                const char octet = p[i++];
                if (fin(octet, false, true, vide)) {
                    return i;
                }
                continue;
            }
            const std::size_t taille = a.sansType ? 4 : 5;
            while (a.lus < taille && i < n) {
                a.entete[a.lus++] = static_cast<unsigned char>(p[i++]);
            }
            if (a.lus < taille) {
                return n;
            }
            const std::uint32_t longueur = grandBoutiste(a.entete + (taille - 4));
            if (longueur < 4) {
                a.opaque = true;
                return n;
            }
            a.reste = longueur - 4;
            a.dansLeCorps = true;
            a.debut.clear();
        }
        const std::size_t k = std::min<std::size_t>(a.reste, n - i);
        if (a.debut.size() < DEBUT_GARDE) {
            a.debut.append(p + i, std::min(k, DEBUT_GARDE - a.debut.size()));
        }
        a.reste -= static_cast<std::uint32_t>(k);
        i += k;
        if (a.reste == 0) {
            const bool sansType = a.sansType;
            const char type = sansType ? '\0' : static_cast<char>(a.entete[0]);
            a.dansLeCorps = false;
            a.lus = 0;
            if (fin(type, sansType, false, a.debut)) {
                return i;
            }
        }
    }
    return n;
}

// Whether the text `debut` from `depuis`, up to its zero byte, is COMMIT alone (in any case,
// with blanks and semicolons around).
bool estCommit(const std::string& debut, std::size_t depuis) {
    const std::size_t fin = debut.find('\0', depuis);
    if (fin == std::string::npos) {
        return false;  // longer than what is kept: not a COMMIT alone
    }
    const auto autour = [](char c) {
        return c == ';' || std::isspace(static_cast<unsigned char>(c)) != 0;
    };
    std::size_t a = depuis;
    std::size_t b = fin;
    while (a < b && autour(debut[a])) {
        ++a;
    }
    while (b > a && autour(debut[b - 1])) {
        --b;
    }
    static const std::string MOT = "commit";
    if (b - a != MOT.size()) {
        return false;
    }
    for (std::size_t i = 0; i < MOT.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(debut[a + i])) != MOT[i]) {
            return false;
        }
    }
    return true;
}

void fermerFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::size_t enAttente(const std::deque<Morceau>& file) {
    std::size_t total = 0;
    for (const Morceau& m : file) {
        total += m.octets.size() - m.ecrits;
    }
    return total;
}

// A directory of the relay's own, whose socket's path fits in sun_path.
std::string nouveauDossier(std::size_t place) {
    const char* tmp = std::getenv("TMPDIR");
    std::vector<std::string> bases;
    if (tmp != nullptr && *tmp != '\0') {
        bases.emplace_back(tmp);
    }
    bases.emplace_back("/tmp");
    for (const std::string& base : bases) {
        std::string modele = base + "/boutique-relais.XXXXXX";
        if (modele.size() + std::strlen("/.s.PGSQL.5432") < place &&
            ::mkdtemp(modele.data()) != nullptr) {
            // Any account may reach the socket: the tests' clients need not be root.
            ::chmod(modele.c_str(), 0755);
            return modele;
        }
    }
    return "";
}

}  // namespace

// One connection through the relay: its two sockets, what waits to be written to each, and
// what its messages said so far.
struct Liaison {
    enum class Etat {
        Passe,
        Gelee,   // nothing passes; a side is closed only when its other end closes
        Coupee,  // the client's side closed; the server's kept, silent
    };
    int client = -1;
    int serveur = -1;
    std::size_t rang = 0;  // in demarrages_
    Etat etat = Etat::Passe;
    Lecteur duClient;
    Lecteur duServeur;
    std::deque<Morceau> versServeur;
    std::deque<Morceau> versClient;
    bool finClient = false;  // the client's side ended: the connection ends once its bytes passed
    bool finServeur = false;
    bool demarree = false;          // the server said its first ReadyForQuery
    bool recuDuServeur = false;     // the client received something since it last sent
    long synchrosClient = 0;        // the client's Sync, Query and FunctionCall that count
    long synchrosServeur = 0;       // the server's ReadyForQuery after the start-up's
    long synchroDuCommit = 0;       // the client's sync that ends the COMMIT awaited (0: none)
    long synchrosApresExecute = 0;  // the client's Syncs since its last Execute or Query
    bool enCopie = false;           // the server takes a COPY's data, and ignores Syncs
    bool commitEnvoye = false;      // that sync was passed on: the client's stream stops there
    bool fermerClientVide = false;  // the client's side closes once versClient is empty
};

Relais::Relais(const std::string& dossierServeur, int portServeur)
    : socketServeur_(dossierServeur + "/.s.PGSQL." + std::to_string(portServeur)) {
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    dossier_ = nouveauDossier(sizeof adresse.sun_path);
    if (dossier_.empty()) {
        signalerPanneRelais("relais : pas de dossier pour la socket");
        return;
    }
    socket_ = dossier_ + "/.s.PGSQL." + std::to_string(PORT);
    std::strcpy(adresse.sun_path, socket_.c_str());
    ecoute_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    reveil_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (ecoute_ < 0 || reveil_ < 0 ||
        ::bind(ecoute_, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::chmod(socket_.c_str(), 0777) != 0 || ::listen(ecoute_, 64) != 0) {
        signalerPanneRelais("relais : " + socket_ + " : " + std::strerror(errno));
        fermerFd(ecoute_);
        fermerFd(reveil_);
        ::unlink(socket_.c_str());
        ::rmdir(dossier_.c_str());
        dossier_.clear();
        return;
    }
    fil_ = std::thread([this] {
        boucle();
        const std::lock_guard<std::mutex> garde(verrou_);
        termine_ = true;
        faits_.notify_all();
    });
}

Relais::~Relais() {
    if (fil_.joinable()) {
        {
            const std::lock_guard<std::mutex> garde(verrou_);
            arreter_ = true;
        }
        const std::uint64_t un = 1;
        [[maybe_unused]] const ssize_t n = ::write(reveil_, &un, sizeof un);
        fil_.join();
    }
    for (Liaison& l : liaisons_) {
        fermerFd(l.client);
        fermerFd(l.serveur);
    }
    fermerFd(ecoute_);
    fermerFd(reveil_);
    if (!dossier_.empty()) {
        ::unlink(socket_.c_str());
        ::rmdir(dossier_.c_str());
    }
}

void Relais::commander(std::function<void()> ordre) {
    if (!fil_.joinable()) {
        return;
    }
    std::unique_lock<std::mutex> garde(verrou_);
    ordres_.push_back(std::move(ordre));
    const unsigned long numero = ++demandes_;
    const std::uint64_t un = 1;
    [[maybe_unused]] const ssize_t n = ::write(reveil_, &un, sizeof un);
    faits_.wait(garde, [&] { return executes_ >= numero || termine_; });
    if (termine_) {
        signalerPanneRelais("relais : son fil s'est arrêté");
    }
}

void Relais::remettreEchanges() {
    const std::lock_guard<std::mutex> garde(verrouRequetes_);
    echanges_.store(0);
    requetes_.clear();
}

std::vector<std::pair<int, std::string>> Relais::requetes() const {
    const std::lock_guard<std::mutex> garde(verrouRequetes_);
    return requetes_;
}

std::vector<Demarrage> Relais::demarrages() const {
    const std::lock_guard<std::mutex> garde(verrouDemarrages_);
    return demarrages_;
}

std::optional<Demarrage> Relais::attendreDemarrage(std::size_t rang,
                                                   std::chrono::milliseconds delai) const {
    std::unique_lock<std::mutex> garde(verrouDemarrages_);
    const bool pret = demarres_.wait_for(garde, delai, [&] {
        return rang < demarrages_.size() && demarrages_[rang].prete.has_value();
    });
    return pret ? std::optional<Demarrage>(demarrages_[rang]) : std::nullopt;
}

void Relais::passer() {
    commander([this] {
        for (Liaison& l : liaisons_) {
            if (l.etat == Liaison::Etat::Gelee) {
                l.etat = Liaison::Etat::Passe;
                // A side that closed while frozen ends the connection once the rest passed.
                l.finClient = l.finClient || l.client < 0;
                l.finServeur = l.finServeur || l.serveur < 0;
            }
        }
        delai_ = std::chrono::milliseconds(0);
        rangCommit_ = 0;
    });
}

void Relais::geler() {
    commander([this] {
        for (Liaison& l : liaisons_) {
            if (l.etat == Liaison::Etat::Passe) {
                l.etat = Liaison::Etat::Gelee;
            }
        }
    });
}

void Relais::couper(Cote cote) {
    commander([this, cote] {
        for (Liaison& l : liaisons_) {
            fermer(l, true, cote == Cote::LesDeux);
            l.etat = Liaison::Etat::Coupee;
        }
    });
}

void Relais::couperAuCommit(int rang) {
    commander([this, rang] {
        rangCommit_ = rang;
        taireCommit_ = false;
        commitCoupe_.store(false);
    });
}

void Relais::taireAuCommit(int rang) {
    commander([this, rang] {
        rangCommit_ = rang;
        taireCommit_ = true;
        commitCoupe_.store(false);
    });
}

void Relais::retarder(std::chrono::milliseconds delai) {
    commander([this, delai] { delai_ = delai; });
}

void Relais::fermer(Liaison& l, bool client, bool serveur) {
    if (client) {
        fermerFd(l.client);
        l.versClient.clear();
    }
    if (serveur) {
        fermerFd(l.serveur);
        l.versServeur.clear();
    }
}

void Relais::accepter() {
    for (;;) {
        const int client = ::accept4(ecoute_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        connexions_.fetch_add(1);
        int serveur = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        std::strncpy(adresse.sun_path, socketServeur_.c_str(), sizeof adresse.sun_path - 1);
        // Connected while blocking (a server's socket takes a connection at once, or refuses
        // it), then read and written without.
        if (serveur < 0 ||
            ::connect(serveur, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0 ||
            ::fcntl(serveur, F_SETFL, O_NONBLOCK) != 0) {
            int c = client;
            fermerFd(c);
            fermerFd(serveur);
            continue;
        }
        Liaison& l = liaisons_.emplace_back();
        l.client = client;
        l.serveur = serveur;
        l.duClient.sansType = true;
        const std::lock_guard<std::mutex> garde(verrouDemarrages_);
        l.rang = demarrages_.size();
        demarrages_.push_back({Horloge::now(), std::nullopt});
    }
}

bool Relais::finDuMessageClient(Liaison& l, char type, bool sansType, const std::string& debut) {
    if (sansType) {
        const std::uint32_t code =
            debut.size() >= 4 ? grandBoutiste(reinterpret_cast<const unsigned char*>(debut.data()))
                              : 0;
        if (code == CODE_SSL || code == CODE_GSSENC) {
            l.duServeur.octetSeul = true;  // and the client's next packet has no type either
        } else {
            l.duClient.sansType = false;  // the start-up packet, or a cancel request
        }
        return false;
    }
    // A message sent after the client last received something begins a round trip; a
    // Terminate begins none.
    if (type != 'X' && l.demarree && l.recuDuServeur) {
        echanges_.fetch_add(1);
        l.recuDuServeur = false;
    }
    const auto commit = [&] {
        commits_.fetch_add(1);
        if (rangCommit_ > 0 && --rangCommit_ == 0) {
            l.synchroDuCommit = l.synchrosClient + 1;
        }
    };
    switch (type) {
        case 'P': {
            // The statement's name, then its text.
            const std::size_t nom = debut.find('\0');
            if (nom != std::string::npos && estCommit(debut, nom + 1)) {
                commit();
            }
            if (nom != std::string::npos) {
                const std::lock_guard<std::mutex> garde(verrouRequetes_);
                requetes_.emplace_back(echanges_.load(),
                                       debut.substr(nom + 1, debut.find('\0', nom + 1) - nom - 1));
            }
            return false;
        }
        case 'E':
            l.synchrosApresExecute = 0;
            return false;
        case 'c':  // CopyDone and CopyFail end the copy
        case 'f':
            l.enCopie = false;
            return false;
        case 'S':
            if (l.enCopie) {
                return false;  // ignored by the server
            }
            ++l.synchrosApresExecute;
            [[fallthrough]];
        case 'Q':
        case 'F':
            if (type == 'Q') {
                l.synchrosApresExecute = 0;
                if (estCommit(debut, 0)) {
                    commit();
                }
            }
            ++l.synchrosClient;
            if (l.synchroDuCommit != 0 && l.synchrosClient == l.synchroDuCommit) {
                l.commitEnvoye = true;
                return true;
            }
            return false;
        default:
            return false;
    }
}

bool Relais::finDuMessageServeur(Liaison& l, char type, bool octetSeul, bool dansLaReponse) {
    if (octetSeul) {
        if (type == 'S' || type == 'G') {
            l.duClient.opaque = true;
            l.duServeur.opaque = true;
        }
        return false;
    }
    if (type == 'G') {
        // A COPY FROM STDIN begins: the server ignores the Syncs that the client sent after the
        // Execute that asked for it (libpq sends one, and another after the data), and those
        // it sends until the copy ends.
        l.synchrosClient -= l.synchrosApresExecute;
        l.synchrosApresExecute = 0;
        l.enCopie = true;
        return false;
    }
    if (type != 'Z') {
        return false;
    }
    if (!l.demarree) {
        l.demarree = true;
        return false;
    }
    ++l.synchrosServeur;
    if (l.synchroDuCommit == 0) {
        return false;
    }
    return dansLaReponse ? l.synchrosServeur >= l.synchroDuCommit
                         : l.synchrosServeur >= l.synchroDuCommit - 1;
}

void Relais::lireClient(Liaison& l) {
    char bloc[65536];
    const ssize_t n = ::recv(l.client, bloc, sizeof bloc, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (n <= 0) {
        l.finClient = true;
        return;
    }
    const std::size_t garde =
        analyser(l.duClient, bloc, static_cast<std::size_t>(n),
                 [&](char type, bool sansType, bool, const std::string& debut) {
                     return finDuMessageClient(l, type, sansType, debut);
                 });
    // What follows the exchange of a COMMIT awaited is not passed on.
    l.versServeur.push_back({std::string(bloc, garde), 0, Horloge::now() + delai_});
}

void Relais::lireServeur(Liaison& l) {
    char bloc[65536];
    const ssize_t lu = ::recv(l.serveur, bloc, sizeof bloc, 0);
    if (lu < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (lu <= 0) {
        l.finServeur = true;
        return;
    }
    const auto n = static_cast<std::size_t>(lu);
    std::size_t i = 0;
    while (i < n) {
        // The answer to the COMMIT awaited: what the server sends after the ReadyForQuery that
        // ended the exchange before it.
        const bool dansLaReponse =
            l.synchroDuCommit != 0 && l.synchrosServeur >= l.synchroDuCommit - 1;
        const bool avantDemarrage = !l.demarree;
        const std::size_t k = analyser(
            l.duServeur, bloc + i, n - i, [&](char type, bool, bool octetSeul, const std::string&) {
                return finDuMessageServeur(l, type, octetSeul, dansLaReponse);
            });
        if (!dansLaReponse) {
            l.versClient.push_back({std::string(bloc + i, k), 0, Horloge::now() + delai_,
                                    avantDemarrage && l.demarree});
        }
        i += k;
        if (dansLaReponse && l.synchrosServeur >= l.synchroDuCommit) {
            // The whole answer came: the COMMIT was done. The server's side closes now, the
            // client's once what came before the answer has passed.
            commitCoupe_.store(true);
            l.synchroDuCommit = 0;
            if (taireCommit_) {
                l.etat = Liaison::Etat::Gelee;
                return;
            }
            fermer(l, false, true);
            l.fermerClientVide = true;
            return;
        }
    }
}

bool Relais::ecrire(Liaison& l, bool versLeServeur) {
    std::deque<Morceau>& file = versLeServeur ? l.versServeur : l.versClient;
    const int fd = versLeServeur ? l.serveur : l.client;
    const auto maintenant = Horloge::now();
    while (!file.empty() && file.front().quand <= maintenant) {
        Morceau& m = file.front();
        if (m.ecrits < m.octets.size()) {
            const ssize_t n =
                ::send(fd, m.octets.data() + m.ecrits, m.octets.size() - m.ecrits, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                return true;
            }
            if (n < 0) {
                return false;
            }
            m.ecrits += static_cast<std::size_t>(n);
            if (!versLeServeur && n > 0) {
                l.recuDuServeur = true;
            }
        }
        if (m.ecrits == m.octets.size()) {
            if (m.finDemarrage) {
                const std::lock_guard<std::mutex> garde(verrouDemarrages_);
                demarrages_[l.rang].prete = Horloge::now();
                demarres_.notify_all();
            }
            file.pop_front();
        }
    }
    return true;
}

void Relais::boucle() {
    std::vector<pollfd> fds;
    std::vector<Liaison*> deQui;  // the connection of each descriptor past the first two
    for (;;) {
        fds.assign({{reveil_, POLLIN, 0}, {ecoute_, POLLIN, 0}});
        deQui.clear();
        const auto maintenant = Horloge::now();
        std::optional<Horloge::time_point> prochain;
        // Whether the first chunk of `file` may be written now; else when it may.
        const auto pret = [&](const std::deque<Morceau>& file) {
            if (file.empty()) {
                return false;
            }
            if (file.front().quand <= maintenant) {
                return true;
            }
            prochain = prochain ? std::min(*prochain, file.front().quand) : file.front().quand;
            return false;
        };
        for (Liaison& l : liaisons_) {
            short client = 0;
            short serveur = 0;
            if (l.etat == Liaison::Etat::Passe) {
                if (!l.finClient && !l.commitEnvoye && l.serveur >= 0 &&
                    enAttente(l.versServeur) < EN_ATTENTE_MAX) {
                    client |= POLLIN;
                }
                if (!l.finServeur && l.client >= 0 && !l.fermerClientVide &&
                    enAttente(l.versClient) < EN_ATTENTE_MAX) {
                    serveur |= POLLIN;
                }
                if (l.client >= 0 && pret(l.versClient)) {
                    client |= POLLOUT;
                }
                if (l.serveur >= 0 && pret(l.versServeur)) {
                    serveur |= POLLOUT;
                }
            }
            // Asked for nothing, a socket still says when its other end hangs up.
            if (l.client >= 0) {
                fds.push_back({l.client, client, 0});
                deQui.push_back(&l);
            }
            if (l.serveur >= 0) {
                fds.push_back({l.serveur, serveur, 0});
                deQui.push_back(&l);
            }
        }
        // To the nanosecond, not poll's millisecond: a delayed chunk passes when it is due.
        timespec attente{};
        if (prochain) {
            const auto ns = std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(*prochain - maintenant)
                       .count());
            attente = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        }
        if (::ppoll(fds.data(), fds.size(), prochain ? &attente : nullptr, nullptr) < 0 &&
            errno != EINTR) {
            return;
        }

        for (std::size_t i = 2; i < fds.size(); ++i) {
            Liaison& l = *deQui[i - 2];
            const bool cote = fds[i].fd == l.client;  // the client's side
            int& fd = cote ? l.client : l.serveur;
            if (fd != fds[i].fd || fds[i].revents == 0) {
                continue;  // closed meanwhile
            }
            if ((fds[i].revents & POLLIN) != 0) {
                if (cote) {
                    lireClient(l);
                } else {
                    lireServeur(l);
                }
            } else if ((fds[i].revents & (POLLHUP | POLLERR)) != 0) {
                // Its other end is gone: what it sent still passes, while passing.
                (cote ? l.finClient : l.finServeur) = true;
                fermer(l, cote, !cote);
                continue;
            }
            if ((fds[i].revents & POLLOUT) != 0 && fd >= 0 && !ecrire(l, !cote)) {
                (cote ? l.finClient : l.finServeur) = true;
                fermer(l, cote, !cote);
            }
        }
        for (auto p = liaisons_.begin(); p != liaisons_.end();) {
            Liaison& l = *p;
            if (l.etat == Liaison::Etat::Passe) {
                // A side that ended ends the connection once what it sent has passed.
                if ((l.finClient && (l.versServeur.empty() || l.serveur < 0)) ||
                    (l.finServeur && (l.versClient.empty() || l.client < 0))) {
                    fermer(l, true, true);
                }
                if (l.fermerClientVide && l.versClient.empty()) {
                    fermer(l, true, false);
                }
            }
            p = l.client < 0 && l.serveur < 0 ? liaisons_.erase(p) : std::next(p);
        }

        if ((fds[1].revents & POLLIN) != 0) {
            accepter();
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t compte = 0;
            [[maybe_unused]] const ssize_t n = ::read(reveil_, &compte, sizeof compte);
            const std::lock_guard<std::mutex> garde(verrou_);
            if (arreter_) {
                return;
            }
            // The connections that clients opened count as open for the orders.
            accepter();
            for (const auto& ordre : ordres_) {
                ordre();
            }
            ordres_.clear();
            executes_ = demandes_;
            faits_.notify_all();
        }
    }
}

}  // namespace essai
