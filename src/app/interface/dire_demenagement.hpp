// What boutique-init says of a move of the shop between donnee/'s files and a server.
#pragma once

#include "app/core_logic/demenagement/demenagement.hpp"

/// Says how the move ended: the roles left to create and a move done on standard output, a
/// refusal on standard error. Whether the move is done.
bool direLeDemenagement(const CompteRendu& compte);
