// Console output: everything the program writes on standard output and standard error.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

#include "app/core_logic/console/format.hpp"

/// Appends printf-style text to standard output; it is written out at the next flush. The
/// format is a Gabarit (format.hpp): the common conversions are cut at compile time and their
/// arguments checked there. Write errors on standard output are ignored; a closed pipe ends the
/// run by SIGPIPE, as for any program, and an interrupted run saves nothing.
template <typename... A>
void ecrire(Gabarit<std::type_identity_t<A>...> format, A... arguments);

/// A format known at run time only (a pointer, not a literal).
template <typename F>
concept FormatDynamique = std::is_pointer_v<std::remove_cvref_t<F>>;

/// The same for a format known at run time only: cut at every call.
template <FormatDynamique F, typename... A>
void ecrire(F&& format, A... arguments);

/// What ecrire is made of: printf-style text cut at every call, after emptying the buffer when
/// what is left of it is too small.
void ecrireAuFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace sortie_detail {

/// Standard output's buffer: large enough for the longest screen (a full recap or listing) so
/// that each prompt reaches the terminal in one write. Its first `remplissage` bytes wait for
/// the next flush.
inline constexpr std::size_t TAILLE_TAMPON = 64 * 1024;
extern char tampon[TAILLE_TAMPON];
extern std::size_t remplissage;

}  // namespace sortie_detail

/// Flushes standard output, then writes printf-style text on standard error at once, so that
/// both streams show the texts in the order the program wrote them. Both streams format as
/// format.hpp says (an amount that rounds to zero prints 0.00).
void ecrireErreur(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes out whatever standard output holds, in one write when it can.
void viderSortie();

/// Tests: sends standard output and standard error into strings instead of the console; a
/// non-null `melange` receives both in the order they were written. Null restores the console.
void capturerSortie(std::string* sortie, std::string* erreur, std::string* melange = nullptr);

namespace sortie_detail {

/// The way of ecrireAuFormat, out of line: for a cut format that did not fit in what is left of
/// the buffer (once every 64 KiB at most), and for a format known at run time only. Given the
/// text alone, so that the inlined ecrire never takes the address of its pieces, which stay
/// constants there.
template <typename... A>
[[gnu::noinline, gnu::cold]] void ecrireAuFormatHorsLigne(const char* format, A... arguments) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    ecrireAuFormat(format, arguments...);
#pragma GCC diagnostic pop
}

}  // namespace sortie_detail

// Inline, so that the pieces of the format are constants of the call, unrolled there.
template <typename... A>
[[gnu::always_inline]] inline void ecrire(Gabarit<std::type_identity_t<A>...> format,
                                          A... arguments) {
    using namespace sortie_detail;
    if (format.courant()) {
        // One more element, so that a format without argument has an array too.
        const Valeur valeurs[] = {valeurDe(arguments)..., Valeur{}};
        char* fin =
            formaterMorceauxDeroules(tampon + remplissage, tampon + TAILLE_TAMPON, format.texte(),
                                     format.morceaux(), format.nombre(), valeurs);
        if (fin != nullptr) {
            remplissage = static_cast<std::size_t>(fin - tampon);
            return;
        }
    }
    ecrireAuFormatHorsLigne(format.texte(), arguments...);
}

template <FormatDynamique F, typename... A>
void ecrire(F&& format, A... arguments) {
    sortie_detail::ecrireAuFormatHorsLigne(format, arguments...);
}
