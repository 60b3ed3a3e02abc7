// The name of a run's connections: the kind and the machine's short name, in the ASCII that the
// server keeps as it is, within the server's 63 bytes.
#include "app/core_logic/magasin/serveur/nom_application.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The kind comes first and is kept in preference to the machine, which is cut at its first dot,
// then shortened to fit. A space joins them only when at least one byte of the machine follows.
TEST(NomApplication, SorteEtNomCourtDeLaMachine) {
    const std::string long60(60, 'h');
    // "boutique caisse " takes 16 bytes, so 47 more make exactly 63.
    const std::string long47(47, 'h');
    struct Cas {
        const char* nom;
        std::string sorte;
        std::string hote;
        std::string attendu;
    };
    // A character outside printable ASCII becomes one '?' however many bytes it has, so "é" costs
    // one byte of the 63 and leaves room for 46 letters, not 47. A kind of 62 bytes leaves room
    // for the space alone, so nothing is added. The literal holding \x7F is split in two because
    // the 'c' after it would be read as another hexadecimal digit.
    const Cas cas[] = {
        {"une caisse", "boutique caisse", "caisse1", "boutique caisse caisse1"},
        {"le bureau, le nom coupé au premier point", "boutique bureau",
         "bureau.magasin.example.org", "boutique bureau bureau"},
        {"boutique-init", "boutique-init", "poste-2", "boutique-init poste-2"},
        {"un caractère accentué : un seul '?'", "boutique caisse", "café.local",
         "boutique caisse caf?"},
        {"plusieurs, et un caractère de quatre octets", "boutique caisse", "été-\xF0\x9F\x9B\x92",
         "boutique caisse ?t?-?"},
        {"les caractères de contrôle", "boutique caisse",
         "a\tb\x7F"
         "c",
         "boutique caisse a?b?c"},
        {"des octets de suite sans premier octet : un seul '?'", "boutique caisse", "\x80\x80x",
         "boutique caisse ?x"},
        {"sans nom de machine", "boutique caisse", "", "boutique caisse"},
        {"un nom qui commence par un point", "boutique bureau", ".local", "boutique bureau"},
        {"63 octets tout juste", "boutique caisse", long47, "boutique caisse " + long47},
        {"un nom trop long : la machine coupée à 63 octets", "boutique caisse", long60,
         "boutique caisse " + long47},
        {"un nom trop long après un accent", "boutique caisse", "é" + long60,
         "boutique caisse ?" + std::string(46, 'h')},
        {"une sorte qui remplit tout : sans la machine", std::string(62, 's'), "poste",
         std::string(62, 's')},
        {"une sorte plus longue que le serveur ne garde", std::string(70, 's'), "poste",
         std::string(63, 's')},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string nom = nomDApplication(c.sorte, c.hote);
        EXPECT_EQ(nom, c.attendu);
        // The limit is inclusive: a name of exactly 63 bytes is allowed.
        EXPECT_LE(nom.size(), NOM_APPLICATION_MAX);
    }
}

}  // namespace
