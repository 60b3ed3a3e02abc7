// The benchmark's scripted sessions: what a client and a manager type, one answer per line.
#pragma once

#include <string>
#include <vector>

namespace banc {

/// A scripted session: the whole standard input of one run.
struct Session {
    std::string entree;   // one answer per line
    long operations = 0;  // menu choices, the quit included
    long invites = 0;     // answers typed, one after each prompt: the lines of `entree`
};

/// What the sessions draw their answers from: the demo data's references and client numbers.
struct Donnees {
    std::vector<int> references;  // of the catalogue; at least three
    std::vector<int> clients;     // registered numbers; at least one
};

/// The manager password the benchmark writes in its donnee/mdp.txt, and that file's content.
inline constexpr const char* MOT_DE_PASSE = "secret";
inline constexpr const char* FICHIER_MDP = "vhfuhw 3";

/// A client run of exactly `operations` menu choices (at least 2): identification with a
/// budget, then rounds of additions, recaps, a change of quantity, the listing, a removal and
/// a reset, so that the cart never holds more than three lines; it ends on an empty cart, so
/// that the checkout asks only its closing question. Throws std::invalid_argument when the
/// data cannot feed a session.
Session sessionClient(long operations, const Donnees& donnees);

/// A manager run of exactly `operations` menu choices (at least 1): login, then rounds of every
/// screen but the password change (listings, one article and one client shown, an article
/// added, modified and deleted, a client added, suspended, reactivated and deleted), so that
/// both tables end as they began. Throws std::invalid_argument when the data cannot feed it.
Session sessionResponsable(long operations, const Donnees& donnees);

}  // namespace banc
