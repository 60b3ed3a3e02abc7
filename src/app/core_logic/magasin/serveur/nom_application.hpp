// The name that this run's connections show the server (libpq's fallback_application_name, the
// server's application_name): the program, its kind and the machine, so that whoever holds a
// lock of the shop can be named.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The longest name the server keeps, in bytes (NAMEDATALEN - 1): it cuts a longer one.
inline constexpr std::size_t NOM_APPLICATION_MAX = 63;

/// The name of a connection of `sorte` ("boutique caisse", "boutique bureau", "boutique-init")
/// made on the machine `hote` (gethostname's name): `sorte`, a space and the host's short name
/// (up to its first dot), in printable ASCII, each other character (a UTF-8 sequence counts as
/// one) made '?', and cut to NOM_APPLICATION_MAX bytes, the host's part first. `sorte` alone
/// when the short name is empty.
std::string nomDApplication(std::string_view sorte, std::string_view hote);

/// Names every connection that this run makes from now on (see connecterServeur) after `sorte`
/// and this machine's name (nomDApplication), which is read at the first connection: a machine
/// whose name cannot be read gives `sorte` alone. REQUIRES: `sorte` lives until the run ends (a
/// literal).
void nommerLesConnexions(const char* sorte);

/// The name that connecterServeur gives libpq as fallback_application_name, which a connection
/// string that sets application_name overrides: "boutique" until nommerLesConnexions.
const char* nomDesConnexions();
