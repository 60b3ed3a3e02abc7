// Peak memory: the program's resident set at its exit, after a long session and a short one.
#pragma once

#include <filesystem>
#include <string>

#include "options.hpp"

namespace banc {

/// Peaks (VmHWM) over the repetitions, in KiB.
struct Memoire {
    long courte = 0;     // the largest peak of the short runs
    long longue = 0;     // the largest peak of the long runs
    long courteMin = 0;  // the smallest peaks, which are compared
    long longueMin = 0;
};

/// `o.repetitions` runs of the short session then the long one, each from a fresh donnee/;
/// gives up when a peak cannot be read.
Memoire mesurerMemoire(const Options& o, const std::filesystem::path& dossier,
                       const std::string& nom, const std::filesystem::path& entreeCourte,
                       const std::filesystem::path& entreeLongue);

}  // namespace banc
