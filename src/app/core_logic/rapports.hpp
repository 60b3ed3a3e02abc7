// What loading a table from its data file and saving it back say on standard error.
#pragma once

#include "app/core_logic/fichier.hpp"

/// Prints what a load has to say on standard error: "fopen: " and the system's message when
/// the file could not be opened, the file's name and the system's message when a read failed
/// before its end, "Tableau plein" when records were dropped.
void signalerChargement(const Chargement& chargement);

/// What a loader does once chargerEnregistrements has read its file: the report, the note of
/// whether the table was read whole (see noterLecture) and of where it stopped (noterArret).
/// Returns the number of rows loaded (0 when the file could not be opened).
int rapporterChargement(const Chargement& chargement);

/// Prints the reason of a failed replacement of `chemin` (an outcome of remplacerFichier, with
/// errno as it left it) that the saver's own failure text does not give: an owner or an ACL that
/// cannot be kept, a table not read whole, a directory that could not be synced, a lost lock
/// file (signalerVerrouPerdu). Returns true when the saver must still print its own failure text
/// (the file was not replaced), false when there is nothing more to say (REMPLACEMENT_FAIT,
/// REMPLACEMENT_NON_DURABLE, and REMPLACEMENT_VERROU_PERDU, whose one line says it all).
bool signalerRemplacement(const char* chemin, int resultat);

/// When this run has lost its lock file (verrouPerdu) and has not said so yet: one line on
/// standard error naming FICHIER_VERROU and saying that the changes are not saved.
void signalerVerrouPerdu();

/// Prints, after `prefixe`, that the lock file cannot be opened for writing (`erreur`, an errno)
/// and the chgrp and chmod that give it the data files' group and read and write bits.
void signalerVerrouInaccessible(const char* prefixe, int erreur);
