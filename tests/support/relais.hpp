// Test support: a relay between the tests' clients and the test server, in a thread of the test
// program. It passes each connection on to the server's socket, and on the test's word freezes
// the connections open, cuts them, loses the answer to a COMMIT, delays what passes, and counts
// the round trips and the connections, and times their start-ups. The benchmark links it too
// (bench/distance.cpp): it depends on no test framework.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace essai {

struct Liaison;

/// Says a fault of the relay (it cannot listen, its thread has stopped). Defined by the program
/// that links the relay: a test failure in the tests (relais_essai.cpp), the benchmark giving up.
void signalerPanneRelais(const std::string& message);

/// The start-up of one connection through the relay, as its thread timed it.
struct Demarrage {
    std::chrono::steady_clock::time_point acceptee;  // the client's connection accepted
    /// The server's first ReadyForQuery (the start-up's end) written to the client; unset until
    /// then.
    std::optional<std::chrono::steady_clock::time_point> prete;
};

/// A relay on a Unix socket of its own, `dossier()`/.s.PGSQL.`port()`, in a new private
/// directory: a libpq string "host=<dossier()> port=<port()> dbname=..." (or, the port being
/// PostgreSQL's own, base_essai::chaine with dossier()) reaches the server through it. Each
/// connection it accepts is passed on to the socket of the server; the client's messages and
/// the server's are read as the protocol frames them, so that a COMMIT and the answer to it are
/// found by content, and the start-up exchange is told apart. Every order below takes effect
/// before it returns. The relay stops in its destructor, which closes every connection.
class Relais {
  public:
    /// Listens, and passes each connection on to the socket of `dossierServeur` for `portServeur`
    /// (the test server's: serveur_essai::dossier()). A relay that cannot listen says so
    /// (signalerPanneRelais), and has an empty dossier().
    explicit Relais(const std::string& dossierServeur, int portServeur = 5432);
    ~Relais();
    Relais(const Relais&) = delete;
    Relais& operator=(const Relais&) = delete;

    /// The directory of the relay's socket, as the host of a libpq string; the name that the
    /// program's messages give a server reached through the relay.
    const std::string& dossier() const { return dossier_; }
    /// The port of the relay's socket: PostgreSQL's own, so that a string without one reaches it.
    int port() const { return PORT; }

    /// Which sides of the connections open a cut closes.
    enum class Cote {
        Client,  // the client's alone: the server's process stays, as on a pulled cable
        LesDeux,
    };

    /// Everything passes again: the frozen connections take up where they stopped (what they
    /// held passes on), nothing is delayed, no COMMIT is waited for. The relay's state at start.
    void passer();
    /// The connections open now stop passing anything either way, and stay open: a server that
    /// keeps the connection but never answers. Each side is closed only when its other end
    /// closes. The connections opened afterwards pass.
    void geler();
    /// Closes the connections open now on `cote`; a server side kept open stays so, silent,
    /// until the server closes it or the relay ends. The connections opened afterwards pass.
    void couper(Cote cote = Cote::Client);
    /// The `rang`-th COMMIT that a client sends from now on, over any connection (a simple query
    /// or a Parse whose whole text is COMMIT, in any case, with blanks and semicolons around), is
    /// passed to the server with the rest of its exchange (up to its Sync); what the client sends
    /// after it goes nowhere. The server's answer to it, once whole, is dropped and that
    /// connection closed on both sides: the COMMIT was done, and the client never learns it
    /// (nor how the statements of the same exchange before it went). Once only.
    void couperAuCommit(int rang = 1);
    /// As couperAuCommit, but the connection then stays open and silent both ways, as frozen
    /// (see geler): the server did the COMMIT and the client waits for an answer that never
    /// comes, as on a line that went silent while the answer was on its way.
    void taireAuCommit(int rang = 1);
    /// Each chunk read from either side is passed on `delai` later (zero: at once).
    void retarder(std::chrono::milliseconds delai);

    /// The round trips since the start or the last remettreEchanges: each time a client sends
    /// after it last received something from the server, its start-up exchange not counted.
    /// Statements sent together (a pipeline) count once.
    int echanges() const { return echanges_.load(); }
    /// Sets the count of round trips back to zero, and forgets the statements seen.
    void remettreEchanges();
    /// The text of each statement that clients sent since the start or the last
    /// remettreEchanges (a Parse's, its first bytes), in order, with the round trip it went in
    /// (from 1, as echanges() counts them).
    std::vector<std::pair<int, std::string>> requetes() const;
    /// The connections accepted since the start.
    int connexions() const { return connexions_.load(); }
    /// The COMMITs that clients sent since the start (as couperAuCommit finds them).
    int commits() const { return commits_.load(); }
    /// Whether the COMMIT that couperAuCommit waited for came, and its answer was lost.
    bool commitCoupe() const { return commitCoupe_.load(); }
    /// The start-up of each connection accepted since the start, in the order they came.
    std::vector<Demarrage> demarrages() const;
    /// Waits until the `rang`-th connection (from 0) has ended its start-up, or `delai` has
    /// passed; its start-up as demarrages() gives it, or none when it was not ready in time.
    std::optional<Demarrage> attendreDemarrage(std::size_t rang,
                                               std::chrono::milliseconds delai) const;

  private:
    static constexpr int PORT = 5432;

    // Runs `ordre` in the relay's thread, between two rounds, and waits for it to be done.
    void commander(std::function<void()> ordre);
    // The relay's thread: one poll over every socket, until the destructor.
    void boucle();
    void accepter();
    void lireClient(Liaison& l);
    void lireServeur(Liaison& l);
    bool ecrire(Liaison& l, bool versLeServeur);
    void fermer(Liaison& l, bool client, bool serveur);
    bool finDuMessageClient(Liaison& l, char type, bool sansType, const std::string& debut);
    bool finDuMessageServeur(Liaison& l, char type, bool octetSeul, bool dansLaReponse);

    std::string dossier_;
    std::string socket_;
    std::string socketServeur_;
    int ecoute_ = -1;
    int reveil_ = -1;  // an eventfd: an order waits, or the relay stops
    std::list<Liaison> liaisons_;

    // The relay's own state, read and changed in its thread only (orders run there).
    std::chrono::milliseconds delai_{0};
    int rangCommit_ = 0;
    bool taireCommit_ = false;  // the COMMIT's connection is frozen, not closed, at its answer

    std::atomic<int> echanges_{0};
    mutable std::mutex verrouRequetes_;
    std::vector<std::pair<int, std::string>> requetes_;
    std::atomic<int> connexions_{0};
    std::atomic<int> commits_{0};
    std::atomic<bool> commitCoupe_{false};
    mutable std::mutex verrouDemarrages_;
    mutable std::condition_variable demarres_;
    std::vector<Demarrage> demarrages_;

    std::mutex verrou_;
    std::condition_variable faits_;
    std::vector<std::function<void()>> ordres_;
    unsigned long demandes_ = 0;
    unsigned long executes_ = 0;
    bool arreter_ = false;
    bool termine_ = false;  // the thread has ended
    std::thread fil_;
};

}  // namespace essai
