// The client run: session, menu, cart recap and cart screens.
#pragma once

/// Runs one client's whole shopping run, from the client number to "Au revoir !".
void global_client();
