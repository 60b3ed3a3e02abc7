// What every part of the benchmark shares: giving up with a message, whole files read and
// written.
#include "commun.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace banc {

// std::exit does not unwind the stack, so destructors of the callers' local objects do not run and
// main never reaches its final cleanup.
void echouer(const std::string& message) {
    std::fprintf(stderr, "boutique-banc : %s\n", message.c_str());
    std::exit(1);
}

std::string lireTout(const std::filesystem::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::ostringstream s;
    // Copies the stream buffer whole, with no formatting; a file that did not open inserts
    // nothing, hence the empty result.
    s << f.rdbuf();
    return s.str();
}

void ecrireTout(const std::filesystem::path& chemin, const std::string& contenu) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f << contenu;
    if (!f) {
        echouer("écriture impossible : " + chemin.string());
    }
}

double mediane(std::vector<double> valeurs) {
    // Sorts the by-value copy, so the caller's order stays.
    std::sort(valeurs.begin(), valeurs.end());
    const std::size_t n = valeurs.size();
    // For 4, 1, 3, 2 the middle pair is 2 and 3, giving 2.5.
    return n % 2 ? valeurs[n / 2] : (valeurs[n / 2 - 1] + valeurs[n / 2]) / 2;
}

std::string medianeEtPire(const std::vector<double>& valeurs, int decimales) {
    // Guards mediane, which needs at least one value.
    const double m = valeurs.empty() ? 0 : mediane(valeurs);
    const double p = valeurs.empty() ? 0 : *std::max_element(valeurs.begin(), valeurs.end());
    char t[64];
    std::snprintf(t, sizeof t, "%.*f ; %.*f", decimales, m, decimales, p);
    return t;
}

}  // namespace banc
