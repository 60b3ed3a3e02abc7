// The manager run: login, menu loop and quit.
#pragma once

/// Asks once for the manager password and checks it: 0 right, -1 no password file, -2 wrong.
int affichageConnexion();

/// The manager's menu loop, from the loading of the tables to the save at choice 12.
void global_resp();
