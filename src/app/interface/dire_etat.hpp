// What boutique-init --etat says of the shop of a folder: its report, one fact a line.
#pragma once

#include "app/core_logic/magasin/etat.hpp"

/// Prints `rapport` on standard output, one « clé : valeur » line per fact, in the order that
/// boutique-init(1) lists, the last one (verdict) saying whether a till's session could open
/// here now or why it could not. Whether it could.
bool direLEtat(const RapportDEtat& rapport);
