// boutique: the shop's console program, run in the directory that holds donnee/.
#include "main/boutique.hpp"

int main() {
    return lancerBoutique();
}
