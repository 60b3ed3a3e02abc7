// The manager password: the file donnee/mdp.txt and its Caesar shift.
#pragma once

#include <cstddef>

#include "app/core_logic/fichier.hpp"

/// The longest password the system stores.
inline constexpr std::size_t MDP_LONGUEUR_MAX = 20;
/// Size of a buffer that receives a typed password: one byte more than a stored password can
/// use, so that a word too long to be a password is kept long enough never to match one.
inline constexpr std::size_t MDP_TAMPON = MDP_LONGUEUR_MAX + 2;

/// Moves every ASCII letter of `texte` forward by `decalage` places within its own case, in
/// place; other bytes stay. Right for every shift; a negative one moves letters back.
void chiffrementCesar(char* texte, int decalage);
/// The same rule as chiffrementCesar (it does not undo it): the login compares enciphered texts.
void dechiffrerCesar(char* texte, int decalage);

/// Checks a typed password against the file. Returns 0 when it matches, -2 when it does not or
/// when the file is malformed (no word, a word over 20 characters, no shift after it), -1 when
/// the file cannot be opened. `saisi` is left holding its enciphered text.
int decodageMDP(char* saisi);

/// Enciphers `mdp` in place and writes it with its shift, replacing the file whole. Returns 0,
/// or -1 with "Erreur lors de l'ouverture du fichier.\n" on standard error when the file could
/// not be written whole, or when `mdp` is not a word the login could read back (empty, over 20
/// characters, holding white space); the old file then stays as it was, `mdp` unchanged.
int enregistrerMotDePasse(char* mdp, int decalage);

/// Permissions of a password file made by creerMotDePasse: readable by its owner alone.
inline constexpr mode_t DROITS_MDP_NEUF = 0600;

/// The same as enregistrerMotDePasse for a shop that has no password file yet: the file is
/// created whole, with DROITS_MDP_NEUF, only if it does not exist (there is never an empty or
/// partial one). Returns 0, -1 when nothing was stored (the failure text is printed), -3
/// without any text when a password file exists already.
int creerMotDePasse(char* mdp, int decalage);

/// Stores `premier` with the shift when the two typings are equal. Returns 0 when stored; -1
/// when they differ ("\tLes mot de passe ne sont pas identiques !\n" on standard error) or when
/// the file could not be written.
int verifModifMDP(char* premier, char* second, int decalage);
