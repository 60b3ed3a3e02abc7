// boutique-init's dialogue: the checks of donnee/ before anything is asked, the questions of a
// new shop (its password typed twice, its shift) and what the tool says as it prepares it.
#pragma once

/// Raised when the tool must stop; the message has already been written on standard error.
struct Abandon {};

/// Prepares a new shop where donnee/serveur.conf puts it: on the server it names (reached
/// first), or in donnee/, asking the password twice and the shift. A shop that the server holds
/// moved back to the files is replaced only when `nouvelle` says so (boutique-init --nouvelle):
/// refused otherwise, so that no folder prepares an empty shop where it meant to join one.
/// Returns 0 once done; raises Abandon once it has said why it stops, FinDeSaisie when the input
/// ends before every answer.
int preparer(bool nouvelle = false);

/// The dialogue of a new shop's first password, for a move to a server that finds no password
/// file: the same questions as preparer's.
void saisirPourLeServeur(char* mdp, int& decalage);
