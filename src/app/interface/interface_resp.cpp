// The manager run: login, menu loop and quit.
#include "app/interface/interface_resp.hpp"

int affichageConnexion() { return -1; }
void global_resp() {}
