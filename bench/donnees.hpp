// The demo data the sessions run on: what they draw their answers from, and the fresh donnee/
// that every run of the program starts from.
#pragma once

#include <filesystem>

#include "sessions.hpp"

namespace banc {

/// The references and client numbers of the demo data, read as the program reads its files;
/// only the active cards, since the client run pays from the kitty.
Donnees lireDonnees(const std::filesystem::path& exemple);

/// A fresh `dossier`/donnee/ from the demo data, and the benchmark's own password file.
void preparerDonnees(const std::filesystem::path& dossier, const std::filesystem::path& exemple);

}  // namespace banc
