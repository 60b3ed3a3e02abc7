// The report: one table of every measurement, a column per session, then the objectives met
// or missed.
#include "rapport.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace banc {

namespace {

// This bound is inclusive in evaluer, while the memory bound below is strict: a ratio of exactly
// 1.5 passes, a peak of exactly 4096 KiB does not.
constexpr double RAPPORT_MAX = 1.5;
constexpr long MEMOIRE_MAX_KIO = 4096;
// "The same" peak for a long and a short run: within four pages, the odd page that the kernel
// maps ahead of a read or not.
constexpr long ECART_MEMOIRE_KIO = 16;
// The program's user time on the long words in small pieces: the reader's own work, 0.3 s here,
// and 2.7 s for a reader that searched each word's end from its start again after every read.
// Its system time is the kernel's, a read and a wake-up per byte, whatever the reader does.
constexpr double MOTS_LONGS_UTILISATEUR_MAX = 1.0;

// The precision is passed through "%.*f"; snprintf cuts a text too long for the buffer instead of
// overrunning it.
std::string nombre(double x, int decimales) {
    char t[64];
    std::snprintf(t, sizeof t, "%.*f", decimales, x);
    return std::string(t);
}

// For example, 0.25 s over 100000 operations gives "2.50".
std::string microsParOp(double secondes, long operations) {
    return nombre(secondes * 1e6 / static_cast<double>(operations), 2);
}

// Peaks of 3500 and 3512 give "3500 à 3512"; equal ones give the single number.
std::string plage(long min, long max) {
    return min == max ? std::to_string(max) : std::to_string(min) + " à " + std::to_string(max);
}

// The cells of one row, a column per session: " | a | b |".
template <typename Cellule>
std::string cellules(const std::vector<Resultat>& resultats, Cellule cellule) {
    // Each cell brings its own leading separator, so only the end of the row needs closing.
    std::string ligne;
    for (const auto& r : resultats) {
        ligne += " | " + cellule(r);
    }
    return ligne + " |";
}

// The title and cells are passed as arguments, not as the format, so a percent sign in them would
// print as it is. Cellule may be a lambda or a plain function such as ecrituresSortie.
template <typename Cellule>
void rangee(const std::string& titre, const std::vector<Resultat>& resultats, Cellule cellule) {
    std::printf("| %s%s\n", titre.c_str(), cellules(resultats, cellule).c_str());
}

void rapporterEntete(const Options& o) {
    std::printf("\nboutique-banc : %s, médiane de %d passages, sortie standard dans un fichier\n\n",
                o.programme.c_str(), o.repetitions);
}

// The sessions themselves: their names, and what they type and get written.
void rapporterSessions(const std::vector<Resultat>& resultats) {
    rangee("mesure", resultats, [](const Resultat& r) { return r.nom; });
    // Markdown needs this separator row right after the header row, with as many columns; building
    // it with cellules keeps the two in step. One session gives "|--- | --- |".
    std::printf("|---%s\n",
                cellules(resultats, [](const Resultat&) { return std::string("---"); }).c_str());
    rangee("opérations de menu", resultats,
           [](const Resultat& r) { return std::to_string(r.operations); });
    rangee("invites (réponses tapées)", resultats,
           [](const Resultat& r) { return std::to_string(r.invites); });
    rangee("octets lus / écrits", resultats, [](const Resultat& r) {
        return std::to_string(r.octetsEntree) + " / " + std::to_string(r.octets);
    });
}

void rapporterTemps(const std::vector<Resultat>& resultats) {
    rangee("programme, µs par opération (temps écoulé ; CPU)", resultats, [](const Resultat& r) {
        return microsParOp(r.temps.programme, r.operations) + " ; " +
               microsParOp(r.temps.cpuProgramme, r.operations);
    });
    rangee("plancher, µs par opération (temps écoulé ; CPU)", resultats, [](const Resultat& r) {
        return microsParOp(r.temps.plancher, r.operations) + " ; " +
               microsParOp(r.temps.cpuPlancher, r.operations);
    });
    rangee("rapport programme / plancher", resultats,
           [](const Resultat& r) { return nombre(r.temps.rapport(), 2); });
}

// Reached only when strace was available, so an empty appels means that the traced run failed.
// This row says so, and the other system-call rows show just a dash.
std::string ecrituresSortie(const Resultat& r) {
    if (!r.appels) {
        return "échec de strace";
    }
    // Five decimals keep a single extra write visible over a long session: 20001 writes for 20000
    // prompts give 1.00005, which two decimals would show as 1.00.
    const double parInvite =
        static_cast<double>(r.appels->ecrituresSortie) / static_cast<double>(r.invites);
    return std::to_string(r.appels->ecrituresSortie) + " (" + nombre(parInvite, 5) + ")";
}

std::string lecturesEntree(const Resultat& r) {
    if (!r.appels) {
        return "-";
    }
    // The floor of 1 avoids a division by zero when no read was counted. For example, 1000000
    // bytes in 250 reads give 4000 bytes per read.
    const double parLecture = static_cast<double>(r.octetsEntree) /
                              static_cast<double>(std::max(1L, r.appels->lecturesEntree));
    return std::to_string(r.appels->lecturesEntree) + " (" + nombre(parLecture, 0) + ")";
}

void rapporterAppels(const std::vector<Resultat>& resultats) {
    rangee("write sur la sortie standard (par invite)", resultats, ecrituresSortie);
    rangee("write sur la sortie d'erreur", resultats, [](const Resultat& r) {
        return r.appels ? std::to_string(r.appels->ecrituresErreur) : "-";
    });
    rangee("read sur l'entrée standard (octets par read)", resultats, lecturesEntree);
    rangee("autres read (bibliothèques, fichiers de données)", resultats, [](const Resultat& r) {
        return r.appels ? std::to_string(r.appels->autresLectures) : "-";
    });
}

// The operation counts in these titles come from the options, whereas the row of menu operations
// shows the count held by each session's result.
void rapporterMemoire(const Options& o, const std::vector<Resultat>& resultats) {
    rangee("mémoire de pointe (VmHWM), session courte (" + std::to_string(o.courtes) + " op.), Kio",
           resultats,
           [](const Resultat& r) { return plage(r.memoire.courteMin, r.memoire.courte); });
    rangee(
        "mémoire de pointe (VmHWM), session longue (" + std::to_string(o.operations) + " op.), Kio",
        resultats, [](const Resultat& r) { return plage(r.memoire.longueMin, r.memoire.longue); });
}

void rapporterMotsLongs(const MotsLongs& m) {
    std::printf(
        "\nMots longs en petits morceaux : %ld mots de %ld octets, un octet par write (%ld "
        "octets)\n",
        m.mots, m.octetsMot, m.octetsEntree);
    std::printf(
        "  CPU du programme : %s s (utilisateur %s s + système %s s) ; temps écoulé : %s s\n",
        nombre(m.utilisateur + m.systeme, 2).c_str(), nombre(m.utilisateur, 2).c_str(),
        nombre(m.systeme, 2).c_str(), nombre(m.secondes, 2).c_str());
}

// The fields start true because evaluer combines each session's result into them with a logical
// and. With no session, the ratio and both memory objectives therefore stay met.
struct Objectifs {
    bool rapport = true;
    bool uneEcriture = true;
    bool memoire = true;
    bool memeMemoire = true;
    bool motsLongs = true;
};

// Every session must meet each objective.
Objectifs evaluer(const std::vector<Resultat>& resultats, bool avecStrace,
                  const std::optional<MotsLongs>& motsLongs) {
    Objectifs a;
    // False when the long words were not measured; rapporterObjectifs then prints "non mesuré" and
    // does not use this value. Only user time counts, since system time depends on the kernel.
    a.motsLongs = motsLongs && motsLongs->utilisateur < MOTS_LONGS_UTILISATEUR_MAX;
    // Without strace no count exists, so the objective starts false and the loop cannot make it
    // true again.
    a.uneEcriture = avecStrace;
    // Once a session misses an objective, the and keeps it missed whatever the following sessions
    // give.
    for (const auto& r : resultats) {
        // Compares the unrounded ratio: 1.504 appears as 1.50 in the table and still misses the
        // objective.
        a.rapport = a.rapport && r.temps.rapport() <= RAPPORT_MAX;
        // One write per prompt, and the last one for what follows the last answer.
        a.uneEcriture = a.uneEcriture && r.appels && r.appels->ecrituresSortie == r.invites + 1 &&
                        r.appels->ecrituresErreur == 0;
        // Uses the largest peak of the long runs, so a single repetition at or above the limit is
        // enough to miss.
        a.memoire = a.memoire && r.memoire.longue < MEMOIRE_MAX_KIO;
        // Compares the smallest peaks, so that a page mapped in only some of the runs does not
        // weigh on the result. The gap counts in both directions: 3500 against 3516 KiB passes,
        // 3500 against 3520 does not.
        a.memeMemoire = a.memeMemoire &&
                        std::labs(r.memoire.longueMin - r.memoire.courteMin) <= ECART_MEMOIRE_KIO;
    }
    return a;
}

const char* verdict(bool atteint) {
    return atteint ? "atteint" : "MANQUÉ";
}

// The two flags separate an objective that was missed from one that was not measured, which
// evaluer also leaves false. The limits are printed from the same constants that evaluer tests, so
// the text follows any change to them.
void rapporterObjectifs(const Objectifs& a, bool avecStrace, bool avecMotsLongs) {
    std::printf("\nObjectifs :\n");
    std::printf("  rapport au plancher au plus %.1f : %s\n", RAPPORT_MAX, verdict(a.rapport));
    if (avecStrace) {
        std::printf("  une écriture par invite (invites + 1 pour l'au revoir) : %s\n",
                    verdict(a.uneEcriture));
    } else {
        std::printf("  une écriture par invite : non mesuré (strace absent)\n");
    }
    std::printf("  mémoire de pointe sous %ld Kio : %s\n", MEMOIRE_MAX_KIO, verdict(a.memoire));
    std::printf(
        "  la même mémoire pour une session longue que pour une courte (à %ld Kio près) : %s\n",
        ECART_MEMOIRE_KIO, verdict(a.memeMemoire));
    if (avecMotsLongs) {
        std::printf(
            "  mots longs en petits morceaux, temps utilisateur du programme sous %.1f s : %s\n",
            MOTS_LONGS_UTILISATEUR_MAX, verdict(a.motsLongs));
    } else {
        std::printf("  mots longs en petits morceaux : non mesuré (--sans-mots-longs)\n");
    }
}

}  // namespace

// The calls follow the layout: every table row must be printed before rapporterMotsLongs, whose
// leading blank line ends the table. A missed objective only changes the printed text, as nothing
// is returned to the caller.
void rapporter(const Options& o, const std::vector<Resultat>& resultats, bool avecStrace,
               const std::optional<MotsLongs>& motsLongs) {
    rapporterEntete(o);
    rapporterSessions(resultats);
    rapporterTemps(resultats);
    if (avecStrace) {
        rapporterAppels(resultats);
    }
    rapporterMemoire(o, resultats);
    if (motsLongs) {
        rapporterMotsLongs(*motsLongs);
    }
    // The optional is passed whole to evaluer, which needs the user time, but only its presence
    // matters for the printing.
    rapporterObjectifs(evaluer(resultats, avecStrace, motsLongs), avecStrace,
                       motsLongs.has_value());
}

}  // namespace banc
