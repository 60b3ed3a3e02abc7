// The benchmark's command line.
#include "options.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "commun.hpp"

namespace banc {

namespace {

void usage() {
    std::printf(
        "usage : boutique-banc [--operations N] [--courtes N] [--repetitions N]\n"
        "                      [--programme CHEMIN] [--plancher CHEMIN] [--exemple DOSSIER]\n"
        "                      [--dossier DOSSIER] [--garder] [--sans-mots-longs]\n"
        "                      [--sans-serveur] [--base-serveur DOSSIER]\n");
}

}  // namespace

Options lireOptions(int argc, char** argv) {
    Options o;
    // The defaults come first so that the loop can replace them; an option given twice keeps its
    // last value.
    o.programme = BOUTIQUE_EXE;
    o.plancher = PLANCHER_EXE;
    o.exemple = EXEMPLE_DONNEE;
    for (int i = 1; i < argc; ++i) {
        const std::string nom = argv[i];
        // Captures i by reference and moves it onto the value, so that the loop's own increment
        // then reaches the next option. With "--courtes 50 --garder", i goes from 1 to 2 here,
        // then to 3 in the loop. The value is taken as it stands, even when it begins with dashes.
        auto valeur = [&]() -> std::string {
            if (i + 1 >= argc) {
                echouer("valeur manquante après " + nom);
            }
            return argv[++i];
        };
        if (nom == "--operations") {
            o.operations = std::stol(valeur());
        } else if (nom == "--courtes") {
            o.courtes = std::stol(valeur());
        } else if (nom == "--repetitions") {
            // Zero or a negative count becomes 1, so that the repetition loops run at least once
            // and the medians have a value to work on.
            o.repetitions = std::max(1, std::stoi(valeur()));
        } else if (nom == "--programme") {
            o.programme = valeur();
        } else if (nom == "--plancher") {
            o.plancher = valeur();
        } else if (nom == "--exemple") {
            o.exemple = valeur();
        } else if (nom == "--dossier") {
            o.dossier = valeur();
        } else if (nom == "--garder") {
            o.garder = true;
        } else if (nom == "--sans-mots-longs") {
            o.motsLongs = false;
        } else if (nom == "--sans-serveur") {
            o.serveur = false;
        } else if (nom == "--base-serveur") {
            o.baseServeur = valeur();
        } else if (nom == "--aide" || nom == "--help" || nom == "-h") {
            // Stops at once with status 0: the options after this one are not looked at.
            usage();
            std::exit(0);
        } else {
            usage();
            echouer("option inconnue : " + nom);
        }
    }
    return o;
}

}  // namespace banc
