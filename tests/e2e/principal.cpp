// The end-to-end tests' entry point. With --magasin=serveur every run keeps its shop on the test
// server (see support/e2e_serveur.hpp) rather than in donnee/'s files: the same
// dialogues, the same expected screens and files.
#include <gtest/gtest.h>

#include <cstring>

#include "support/e2e_serveur.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--magasin=serveur") == 0) {
            e2e_serveur::activer();
        }
    }
    return RUN_ALL_TESTS();
}
