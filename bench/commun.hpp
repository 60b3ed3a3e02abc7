// What every part of the benchmark shares: giving up with a message, whole files read and
// written.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace banc {

/// Prints "boutique-banc : <message>" on standard error and exits with status 1.
[[noreturn]] void echouer(const std::string& message);

/// The whole content of a file; empty when it cannot be read.
std::string lireTout(const std::filesystem::path& chemin);

/// Replaces the file with `contenu`; gives up when it cannot be written.
void ecrireTout(const std::filesystem::path& chemin, const std::string& contenu);

/// The median of the values of the repetitions (at least one).
double mediane(std::vector<double> valeurs);

/// "<median> ; <worst>" of `valeurs`, each with `decimales` decimals ("0 ; 0" for none), as the
/// report's tables give times.
std::string medianeEtPire(const std::vector<double>& valeurs, int decimales);

}  // namespace banc
