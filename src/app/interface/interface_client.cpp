// The client run: session, menu, cart recap and cart screens.
#include "app/interface/interface_client.hpp"

void global_client() {}
