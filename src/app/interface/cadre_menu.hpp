// The frame shared by the client and the manager menu boxes.
#pragma once

#include <cstddef>

/// The greeting and the top of both menu boxes, up to their first line.
inline constexpr char HAUT_MENU[] =
    "\n"
    "+-------------+\n"
    "|| Bonjour ! ||\n"
    "+-------------+\n"
    "\n"
    "+----------------------------------------------------------------+\n"
    "|| Que voulez-vous faire ?\t\t\t\t\t||\n";

/// The line that closes both menu boxes.
inline constexpr char BAS_MENU[] =
    "+----------------------------------------------------------------+\n";

/// A whole menu box as one constant text, joined at compile time.
template <std::size_t N>
struct CadreMenu {
    char texte[N];
};

/// The box around `lignes` (the menu's own lines): the top, the lines, the bottom.
template <std::size_t N>
consteval auto cadreMenu(const char (&lignes)[N]) {
    CadreMenu<sizeof HAUT_MENU + N + sizeof BAS_MENU - 2> cadre{};
    std::size_t i = 0;
    for (const char* morceau : {HAUT_MENU, static_cast<const char*>(lignes), BAS_MENU}) {
        for (; *morceau != '\0'; ++morceau) {
            cadre.texte[i++] = *morceau;
        }
    }
    return cadre;
}
