// Bytes in blocks: a text read from a descriptor or from memory, the four conversions that the
// program reads numbers and words with, and the writing of a whole buffer to a descriptor.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

/// Size of the block in which a source is read.
inline constexpr std::size_t TAILLE_BLOC = 4096;

/// A text read in blocks: a file descriptor (standard input, a data file) or a text in memory.
struct Flux {
    int fd = -1;               // -1: the text comes from `memoire`
    std::string_view memoire;  // what is left of an in-memory text
    std::array<char, TAILLE_BLOC> tampon{};
    std::size_t debut = 0;  // first unread byte of `tampon`
    std::size_t fin = 0;    // one past the last byte read into `tampon`
    std::size_t avant = 0;  // bytes of the source that came before `tampon[0]`
    bool epuise = false;    // the source has nothing more to give
    int erreur = 0;         // errno of the read that failed, 0 when the source simply ended
    // One byte per read: nothing past what the reads use is taken from the source.
    bool octetParOctet = false;
};

/// Outcome of one conversion.
enum class Conversion {
    Reussie,  // a value was formed and taken from the input
    Echouee,  // no value could be formed here (nothing was taken past the blanks)
    Fin,      // only white space remained before the end of the input
};

/// White space as the C library's conversions skip it (the locale is never changed).
bool estBlanc(char c);

/// Flux over a file descriptor that the caller opened and will close. A descriptor that is
/// non-blocking is waited on rather than taken as ended.
void ouvrirFlux(Flux& flux, int fd);
/// Flux over a text in memory, which must outlive the flux.
void ouvrirFlux(Flux& flux, std::string_view texte);

/// Skips white space, as every conversion does first; false when the input ends before anything
/// else (or a read fails: `erreur` says so).
bool sauterBlancs(Flux& flux);
/// The offset in the source of the first unread byte: how many bytes were taken from it.
inline std::size_t positionFlux(const Flux& flux) {
    return flux.avant + flux.debut;
}

/// "%d": skips white space, then takes the longest start of the input that forms an int.
/// A number too large for an int fails like a non-number; the input is then left where it was.
Conversion convertirEntier(Flux& flux, int& valeur);
/// "%f": the same for a float; nan, inf, infinity (any case, any sign) fail, and so does a
/// number too large or too small in magnitude for a float (1e39, 1e-50).
Conversion convertirReel(Flux& flux, float& valeur);
/// "%lf": the same for a double (1e-50 is a double; 1e-400 and 1e309 are not).
Conversion convertirDouble(Flux& flux, double& valeur);
/// "%s": skips white space, then takes a word (a run of bytes without white space), whole.
/// Keeps its first `taille`-1 bytes and a zero byte in `tampon`; `longueur` gets its full length.
Conversion convertirMot(Flux& flux, char* tampon, std::size_t taille, std::size_t& longueur);
/// Reads and drops bytes up to and including the next newline, or to the end of the input.
void jeterLigne(Flux& flux);
/// Takes the rest of the current line and its newline, keeping its first `taille`-1 bytes and a
/// zero byte in `ligne`; `longueur` gets its full length. False when the input had ended before
/// anything of the line (even its newline) came.
bool prendreLigne(Flux& flux, char* ligne, std::size_t taille, std::size_t& longueur);

/// Writes all of `taille` bytes to the descriptor `fd`, going on after partial writes and
/// interruptions. False on the first error, with errno set.
bool ecrireTout(int fd, const char* octets, std::size_t taille);
