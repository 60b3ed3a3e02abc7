// boutique: the shop's console program, run in the directory that holds donnee/.
#include "main/boutique.hpp"

int main(int argc, char** argv) {
    if (repondreOption(argc, argv)) {
        return 0;
    }
    return lancerBoutique();
}
