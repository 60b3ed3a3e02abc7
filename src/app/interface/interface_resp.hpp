// The manager run: login, menu box, menu read, the menu loop and the quit.
#pragma once

/// Asks once for the manager password and checks it: MDP_CORRECT (0) right, MDP_ILLISIBLE (-1)
/// no password file, MDP_INCORRECT (-2) wrong.
/// A word longer than a password is read whole and answered as wrong; raises FinDeSaisie when
/// standard input has ended.
int affichageConnexion();

/// Prints the manager menu box.
/// Cannot fail: the text is buffered until the next read.
void affiche_resp();

/// Prints the menu box and reads a choice from 0 to 12 into `*choix`; every refusal prints the
/// whole box again and "Veuillez entrer un choix valide : ". Raises FinDeSaisie.
void menu_resp(int* choix);

/// The manager's menu loop: takes the manager's session lock, loads both tables under the data
/// lock, serves the menu and, at choice 12, writes both files (the register with the kitties
/// that client sessions saved meanwhile) and takes leave; each file's confirmation is printed
/// only when it was saved. Returns 0, or 1 when a file could not be saved. Raises
/// MagasinIndisponible when the store refuses: another manager session open (Occupe), the data
/// lock held too long (AReessayer), a lock that cannot be taken (Echec, Interdit): nothing loaded
/// then; FinDeSaisie at the end of input (nothing saved then).
int global_resp();
