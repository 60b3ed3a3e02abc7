// Moving a shop between donnee/'s files and a server (boutique-init --serveur, --fichiers).
#pragma once

/// The dialogue that asks a new shop's first password and its shift: it fills `mdp` with the
/// typed word (its zero byte after it) and `decalage`. Raises FinDeSaisie when the input ends.
using SaisieDuMotDePasse = void (*)(char* mdp, int& decalage);

/// Whether a move of the shop to a server was cut off before it ended (its marker is in
/// donnee/avant-serveur/): boutique-init then finishes it, or says why it cannot.
bool demenagementInterrompu();

/// Moves the shop of donnee/ to the server that `chaine` names, or, when `chaine` is null,
/// finishes the move that demenagementInterrompu found; a server that holds a shop already and
/// no data files here only gets donnee/serveur.conf (a new till joins). Asks the password with
/// `saisir` when donnee/mdp.txt is missing. Says on standard output what it did; true when done,
/// false once it has said on standard error why it refused (nothing of the state moved).
bool demenagerVersServeur(const char* chaine, SaisieDuMotDePasse saisir);

/// Brings the shop of the server that donnee/serveur.conf names back into the three data files,
/// marks it moved out there and removes donnee/serveur.conf; finishes such a move cut off before
/// it ended. True when done (said on standard output), false once the refusal is said.
bool ramenerDansFichiers();
