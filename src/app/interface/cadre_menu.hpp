// The frame shared by the client and the manager menu boxes.
#pragma once

/// The greeting and the top of both menu boxes, up to their first line.
inline constexpr const char* HAUT_MENU =
    "\n"
    "+-------------+\n"
    "|| Bonjour ! ||\n"
    "+-------------+\n"
    "\n"
    "+----------------------------------------------------------------+\n"
    "|| Que voulez-vous faire ?\t\t\t\t\t||\n";

/// The line that closes both menu boxes.
inline constexpr const char* BAS_MENU =
    "+----------------------------------------------------------------+\n";
