// The report: one table of every measurement, a column per session, then the objectives met
// or missed.
#pragma once

#include <optional>
#include <vector>

#include "mesure.hpp"
#include "mots_longs.hpp"
#include "options.hpp"

namespace banc {

/// Prints the report on standard output; the system-call rows and objective only when the
/// calls were counted (`avecStrace`), the long words' lines only when they were measured.
void rapporter(const Options& o, const std::vector<Resultat>& resultats, bool avecStrace,
               const std::optional<MotsLongs>& motsLongs);

}  // namespace banc
