// The report: one table of every measurement, a column per session, then the objectives met
// or missed.
#pragma once

#include <vector>

#include "mesure.hpp"
#include "options.hpp"

namespace banc {

/// Prints the report on standard output; the system-call rows and objective only when the
/// calls were counted (`avecStrace`).
void rapporter(const Options& o, const std::vector<Resultat>& resultats, bool avecStrace);

}  // namespace banc
