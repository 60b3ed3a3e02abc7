// The server's words as this program writes them.
#include "app/core_logic/magasin/serveur/textes_serveur.hpp"

#include <string>

#include "app/core_logic/magasin/serveur/libpq.hpp"

// Turns the C strings libpq hands back, null ones included, into text ready for a message, and
// fields into a row for COPY. The error text takes one path: messageDuServeur picks its source,
// the result when there is one and the connection otherwise, and surUneLigne flattens it. Nothing
// is kept between calls.
std::string nomDuServeur(pg_conn* connexion) {
    const char* hote = pq().host(connexion);
    const char* base = pq().db(connexion);
    return std::string(hote != nullptr && *hote != '\0' ? hote : "(socket de libpq)") + " (base " +
           (base != nullptr ? base : "") + ")";
}

std::string messageDuServeur(pg_conn* connexion, pg_result* resultat) {
    return surUneLigne(resultat != nullptr ? pq().resultErrorMessage(resultat)
                                           : pq().errorMessage(connexion));
}

// Blanks are only noted, and a separator is written when the next visible character comes, so
// leading and trailing ones vanish. "no answer\n\tfrom host\nIs it up?\n" gives "no answer from
// host; Is it up?".
std::string surUneLigne(const char* message) {
    std::string ligne;
    bool blanc = false;
    bool saut = false;
    bool retrait = false;
    for (const char* c = message; c != nullptr && *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\r') {
            blanc = saut = true;
            retrait = false;
            continue;
        }
        if (*c == '\t' || *c == ' ') {
            blanc = true;
            // Only blanks that follow a line break count as an indent.
            retrait = retrait || saut;
            continue;
        }
        // libpq wraps a long sentence on an indented line that goes on in lower case; any other
        // line is a sentence of its own.
        const bool suite = retrait && !(*c >= 'A' && *c <= 'Z');
        if (blanc && !ligne.empty()) {
            ligne += saut && !suite ? "; " : " ";
        }
        blanc = saut = retrait = false;
        ligne += *c;
    }
    return ligne;
}

std::string ligneDeCopie(std::initializer_list<std::string_view> champs) {
    std::string ligne;
    // A flag rather than ligne.empty(), since the first field may be empty: two empty fields must
    // still give a tab.
    bool premier = true;
    for (const std::string_view champ : champs) {
        if (!premier) {
            ligne += '\t';
        }
        premier = false;
        for (const char c : champ) {
            switch (c) {
                case '\\':
                    // Doubled so that a field holding \N is not read back as COPY's null.
                    ligne += "\\\\";
                    break;
                case '\t':
                    ligne += "\\t";
                    break;
                case '\n':
                    ligne += "\\n";
                    break;
                case '\r':
                    ligne += "\\r";
                    break;
                default:
                    ligne += c;
            }
        }
    }
    return ligne + '\n';
}
