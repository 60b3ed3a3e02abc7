// The benchmark's command line.
#pragma once

#include <string>

namespace banc {

struct Options {
    std::string programme;  // the program measured; the one built beside the benchmark
    std::string plancher;   // the floor program; likewise
    std::string exemple;    // the demo data the sessions run on
    std::string dossier;    // the working directory; a fresh temporary one by default
    long operations = 100000;
    long courtes = 1000;  // menu operations of the short run
    int repetitions = 5;
    bool garder = false;    // keep the working directory and its files
    bool motsLongs = true;  // measure the long words fed one byte per write (mots_longs.hpp)
    bool serveur = true;    // play the rounds on a server too, the benchmark's own (serveur.hpp)
    std::string baseServeur = "/var/tmp";  // a disk directory for that server's data
};

/// The options of the command line over their defaults. Prints the usage and exits on
/// --aide; gives up on an unknown option or a missing value.
Options lireOptions(int argc, char** argv);

}  // namespace banc
