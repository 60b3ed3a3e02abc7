// Bytes in blocks: the reading of a source, the conversions, the writing of a whole buffer.
#include "app/core_logic/console/flux.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

bool estBlanc(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

namespace {

// Waits until `fd` has something to read (or its end, or an error, which the next read says).
void attendreOctets(int fd) {
    pollfd attente{.fd = fd, .events = POLLIN, .revents = 0};
    while (::poll(&attente, 1, -1) < 0 && errno == EINTR) {
    }
}

// Makes at least one more byte available after `fin`; false once the source is exhausted.
bool remplir(Flux& flux) {
    if (flux.epuise) {
        return false;
    }
    if (flux.debut > 0) {
        flux.avant += flux.debut;
        std::memmove(flux.tampon.data(), flux.tampon.data() + flux.debut, flux.fin - flux.debut);
        flux.fin -= flux.debut;
        flux.debut = 0;
    }
    const std::size_t place = flux.tampon.size() - flux.fin;
    if (place == 0) {
        return true;
    }
    if (flux.fd < 0) {
        const std::size_t n = std::min(place, flux.memoire.size());
        std::memcpy(flux.tampon.data() + flux.fin, flux.memoire.data(), n);
        flux.memoire.remove_prefix(n);
        flux.fin += n;
        flux.epuise = (n == 0);
        return n > 0;
    }
    for (;;) {
        const ssize_t lu =
            ::read(flux.fd, flux.tampon.data() + flux.fin, flux.octetParOctet ? 1 : place);
        if (lu < 0 && errno == EINTR) {
            continue;
        }
        if (lu < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor left non-blocking by another program: nothing yet, not the end.
            attendreOctets(flux.fd);
            continue;
        }
        if (lu <= 0) {
            // End of input, or an input that can no longer be read: either way nothing more
            // will come, and the end is final even on a terminal where more could be typed.
            // A failed read is kept apart from the end, so that a reader can tell that it did
            // not see the whole text.
            flux.epuise = true;
            flux.erreur = lu < 0 ? errno : 0;
            return false;
        }
        flux.fin += static_cast<std::size_t>(lu);
        return true;
    }
}

// The longest run that a number can be read from: at most this many bytes before a blank.
constexpr std::size_t LONGUEUR_FENETRE = TAILLE_BLOC - 1;

// Copies the bytes from the read position up to the next white space (or the end of the input)
// into `copie`, zero-terminated, without taking them from the input. False when the run is
// longer than the window, so that no number is ever read from a cut-off run.
bool fenetre(Flux& flux, char (&copie)[TAILLE_BLOC], std::size_t& longueur) {
    // Bytes after the read position already known not to be blanks: a run that arrives in
    // small pieces is searched once, not again from its start after every read.
    std::size_t vus = 0;
    for (;;) {
        const char* debut = flux.tampon.data() + flux.debut;
        const std::size_t dispo = std::min(flux.fin - flux.debut, LONGUEUR_FENETRE);
        const char* blanc = std::find_if(debut + vus, debut + dispo, estBlanc);
        vus = static_cast<std::size_t>(blanc - debut);
        // The run is whole when a blank ends it, or when the source is exhausted and the window
        // holds everything that is left.
        const bool complet =
            blanc != debut + dispo || (flux.epuise && dispo == flux.fin - flux.debut);
        if (complet || dispo == LONGUEUR_FENETRE) {
            longueur = static_cast<std::size_t>(blanc - debut);
            std::memcpy(copie, debut, longueur);
            copie[longueur] = '\0';
            return complet;
        }
        remplir(flux);
    }
}

// The most digits of a short number: below 10^7, so below 2^24 too, a float's exact integers.
constexpr int CHIFFRES_COURTS = 7;

// A short number as the answers usually are: a sign or none, then at most CHIFFRES_COURTS digits
// with at most one point after the first of them, ended by a blank already in the buffer or by
// the end of the source.
struct Court {
    std::uint32_t chiffres = 0;  // every digit, those after the point included, as one integer
    int decimales = 0;           // how many digits follow the point
    bool negatif = false;
    std::size_t longueur = 0;  // the bytes it takes, sign and point included
};

// What lireCourt finds at the read position.
enum class Forme {
    Courte,     // a short number, now in the Court
    Autre,      // anything else, which the C library's conversion reads
    Inachevee,  // the start of a short number that the bytes read so far cut off
};

// Reads a short number at the read position, in place. At the end of the source the run is
// whole without a blank after it.
Forme lireCourt(const Flux& flux, bool point, Court& court) {
    const char* const debut = flux.tampon.data() + flux.debut;
    const char* const fin = flux.tampon.data() + flux.fin;
    const char* p = debut;
    const bool signe = p != fin && (*p == '-' || *p == '+');
    p += signe ? 1 : 0;
    std::uint32_t chiffres = 0;
    const char* const premier = p;
    // The digits, and then those after a point, each time until the first other byte.
    auto lireChiffres = [&] {
        for (; p != fin; ++p) {
            const auto c = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
            if (c >= 10) {
                break;
            }
            chiffres = chiffres * 10 + c;
        }
    };
    lireChiffres();
    const char* const avantPoint = p;
    if (point && p != premier && p != fin && *p == '.') {
        ++p;
        lireChiffres();
    }
    const auto decimales = p - avantPoint - (p == avantPoint ? 0 : 1);
    const auto nombre = p - premier - (p == avantPoint ? 0 : 1);
    if (nombre > CHIFFRES_COURTS) {
        return Forme::Autre;
    }
    if (p == fin && !flux.epuise) {
        return Forme::Inachevee;
    }
    if (nombre == 0 || (p != fin && !estBlanc(*p))) {
        return Forme::Autre;
    }
    court.chiffres = chiffres;
    court.decimales = static_cast<int>(decimales);
    court.negatif = signe && *debut == '-';
    court.longueur = static_cast<std::size_t>(p - debut);
    return Forme::Courte;
}

// Converts with `lire` (a strtol/strtod-like function) the longest start of the input, its
// blanks skipped already, that forms a number; `valide` says whether the number read is one the
// caller's type can hold.
template <typename T, typename Lire, typename Valide>
Conversion convertirLu(Flux& flux, T& valeur, Lire&& lire, Valide&& valide) {
    char copie[TAILLE_BLOC];
    std::size_t longueur = 0;
    const bool complet = fenetre(flux, copie, longueur);
    char* finNombre = copie;
    errno = 0;
    const auto lu = lire(copie, &finNombre);
    const bool debordement = errno == ERANGE;
    const auto consomme = static_cast<std::size_t>(finNombre - copie);
    if (consomme == 0 || (!complet && consomme == longueur) || !valide(lu, debordement)) {
        return Conversion::Echouee;
    }
    valeur = static_cast<T>(lu);
    flux.debut += consomme;
    return Conversion::Reussie;
}

// The same, once past the blanks.
template <typename T, typename Lire, typename Valide>
Conversion convertirNombre(Flux& flux, T& valeur, Lire&& lire, Valide&& valide) {
    return sauterBlancs(flux) ? convertirLu(flux, valeur, lire, valide) : Conversion::Fin;
}

// The same, except that a short number is converted by `courte` (given the Court, it returns
// the value) with the same result: an int's digits exactly, a float's as one correctly rounded
// division of two exact floats, which is the rounding strtof gives.
template <typename T, typename Lire, typename Valide, typename Courte>
Conversion convertirNombre(Flux& flux, T& valeur, Lire&& lire, Valide&& valide, bool point,
                           Courte&& courte) {
    if (!sauterBlancs(flux)) {
        return Conversion::Fin;
    }
    for (;;) {
        Court court;
        const Forme forme = lireCourt(flux, point, court);
        if (forme == Forme::Courte) {
            valeur = courte(court);
            flux.debut += court.longueur;
            return Conversion::Reussie;
        }
        // A run cut off by the end of a block is read on, as the window does it.
        if (forme == Forme::Autre || flux.fin - flux.debut >= LONGUEUR_FENETRE) {
            return convertirLu(flux, valeur, lire, valide);
        }
        remplir(flux);
    }
}

}  // namespace

bool sauterBlancs(Flux& flux) {
    for (;;) {
        while (flux.debut < flux.fin) {
            if (!estBlanc(flux.tampon[flux.debut])) {
                return true;
            }
            ++flux.debut;
        }
        if (!remplir(flux)) {
            return false;
        }
    }
}

void ouvrirFlux(Flux& flux, int fd) {
    flux.fd = fd;
    flux.memoire = {};
    flux.debut = flux.fin = flux.avant = 0;
    flux.epuise = false;
    flux.erreur = 0;
    flux.octetParOctet = false;
}

void ouvrirFlux(Flux& flux, std::string_view texte) {
    ouvrirFlux(flux, -1);
    flux.memoire = texte;
}

Conversion convertirEntier(Flux& flux, int& valeur) {
    return convertirNombre(
        flux, valeur, [](const char* s, char** fin) { return std::strtol(s, fin, 10); },
        [](long v, bool debordement) { return !debordement && v >= INT_MIN && v <= INT_MAX; },
        false,
        [](const Court& c) {
            const auto n = static_cast<int>(c.chiffres);
            return c.negatif ? -n : n;
        });
}

// A float or double is refused when it is not finite (a NaN makes every later comparison
// false) or when its type cannot hold it: too large, or so small that it would silently become
// 0 or lose its precision (ERANGE on underflow), like an int that does not fit.
Conversion convertirReel(Flux& flux, float& valeur) {
    return convertirNombre(
        flux, valeur, [](const char* s, char** fin) { return std::strtof(s, fin); },
        [](float v, bool horsLimites) { return !horsLimites && std::isfinite(v); }, true,
        [](const Court& c) {
            static constexpr float PUISSANCES[CHIFFRES_COURTS + 1] = {1e0f, 1e1f, 1e2f, 1e3f,
                                                                      1e4f, 1e5f, 1e6f, 1e7f};
            const float v = static_cast<float>(c.chiffres) / PUISSANCES[c.decimales];
            return c.negatif ? -v : v;
        });
}

Conversion convertirDouble(Flux& flux, double& valeur) {
    return convertirNombre(
        flux, valeur, [](const char* s, char** fin) { return std::strtod(s, fin); },
        [](double v, bool horsLimites) { return !horsLimites && std::isfinite(v); });
}

Conversion convertirMot(Flux& flux, char* tampon, std::size_t taille, std::size_t& longueur) {
    longueur = 0;
    if (!sauterBlancs(flux)) {
        if (taille > 0) {
            tampon[0] = '\0';
        }
        return Conversion::Fin;
    }
    for (;;) {
        while (flux.debut < flux.fin && !estBlanc(flux.tampon[flux.debut])) {
            if (longueur + 1 < taille) {
                tampon[longueur] = flux.tampon[flux.debut];
            }
            ++longueur;
            ++flux.debut;
        }
        if (flux.debut < flux.fin || !remplir(flux)) {
            break;
        }
    }
    if (taille > 0) {
        tampon[std::min(longueur, taille - 1)] = '\0';
    }
    return Conversion::Reussie;
}

void jeterLigne(Flux& flux) {
    for (;;) {
        const char* debut = flux.tampon.data() + flux.debut;
        const char* fin = flux.tampon.data() + flux.fin;
        const char* saut = std::find(debut, fin, '\n');
        if (saut != fin) {
            flux.debut += static_cast<std::size_t>(saut - debut) + 1;
            return;
        }
        flux.debut = flux.fin;
        if (!remplir(flux)) {
            return;
        }
    }
}

bool prendreLigne(Flux& flux, char* ligne, std::size_t taille, std::size_t& longueur) {
    longueur = 0;
    bool luQuelqueChose = false;
    for (;;) {
        if (flux.debut == flux.fin && !remplir(flux)) {
            break;
        }
        luQuelqueChose = true;
        const char c = flux.tampon[flux.debut++];
        if (c == '\n') {
            break;
        }
        if (longueur + 1 < taille) {
            ligne[longueur] = c;
        }
        ++longueur;
    }
    if (taille > 0) {
        ligne[std::min(longueur, taille - 1)] = '\0';
    }
    return luQuelqueChose;
}

bool ecrireTout(int fd, const char* octets, std::size_t taille) {
    while (taille > 0) {
        const ssize_t ecrit = ::write(fd, octets, taille);
        if (ecrit < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        octets += ecrit;
        taille -= static_cast<std::size_t>(ecrit);
    }
    return true;
}
