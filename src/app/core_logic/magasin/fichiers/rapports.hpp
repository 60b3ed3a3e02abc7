// What loading a table from its data file and saving it back say on standard error.
#pragma once

struct Chargement;
struct ResultatRemplacement;

/// Prints what a load has to say on standard error: "fopen: " and the system's message when
/// the file could not be opened, the file's name and the system's message when a read failed
/// before its end, "Tableau plein" when records were dropped.
void signalerChargement(const Chargement& chargement);

/// What a loader does once chargerEnregistrements has read its file: the report, the note of
/// whether the table was read whole (retenirErreurDeChargement) and of where it stopped
/// (noterArret).
/// Returns the number of rows loaded (0 when the file could not be opened).
int rapporterChargement(const Chargement& chargement);

/// What a saver still has to say once signalerRemplacement has spoken.
enum class SuiteDuRapport {
    TexteDuSauveur,  // the file was not replaced: the saver prints its own failure text
    RienDePlus,      // nothing more to say
};

/// Prints the reason of a failed replacement of `chemin` that the saver's own failure text does
/// not give: an owner or an ACL that cannot be kept, a table not read whole, a data lock held
/// too long elsewhere, a directory that could not be synced, a lost lock file
/// (signalerVerrouPerdu). TexteDuSauveur when the file was not replaced; RienDePlus for Fait,
/// NonDurable, and a lost lock file, whose one line says it all.
SuiteDuRapport signalerRemplacement(const char* chemin, const ResultatRemplacement& resultat);

/// When this run has lost its lock file (verrouPerdu) and has not said so yet: one line on
/// standard error naming FICHIER_VERROU and saying that the changes are not saved.
void signalerVerrouPerdu();

/// Prints, after `prefixe`, that the lock file cannot be opened for writing (`erreur`, an errno)
/// and the chgrp and chmod that give it the data files' group and read and write bits.
void signalerVerrouInaccessible(const char* prefixe, int erreur);
