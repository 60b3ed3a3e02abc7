// The temporary files of the saves: the names they get, how a name is recognised as one, and
// the sweep that removes those a run killed during a save left behind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The name, without its directory, of a new temporary file for a save of the data file
/// `chemin`: a dot, the file's name, a marker that nobody types by hand and six random letters
/// or digits (".client.txt.~boutique~Ab12Cd").
std::string nomTemporaire(const char* chemin);

/// Whether `nom` is a name that nomTemporaire makes for one of the three data files, for
/// donnee/serveur.conf or for the marker of a move (FICHIER_DEMENAGEMENT): the only files that
/// the sweep ever removes.
bool estTemporaire(std::string_view nom);

/// Creates a new temporary file for the data file `chemin` in `dossier`, readable and writable
/// by this run alone; its path goes into `temporaire`. Returns its descriptor, or -1 with errno
/// set. Every name it makes is one that estTemporaire recognises, so a run killed at any point
/// leaves nothing that the next sweep will not remove.
/// REQUIRES: the data lock held until the file is renamed or removed (the sweep of a run that
/// holds it removes every such file).
int creerTemporaire(const std::string& dossier, const char* chemin, std::string& temporaire);

/// Removes from the directory open at `fdDossier` every regular file whose name estTemporaire
/// recognises; anything else, links and directories of such a name included, stays.
/// REQUIRES: the data lock held (every run that writes holds it, so no such file is in use).
void balayerTemporaires(int fdDossier);

/// Puts into `noms`, sorted, the name of every file in the directory open at `fdDossier` that
/// balayerTemporaires would remove; removes nothing. 0, or the errno of a directory that cannot
/// be read (`noms` then holds what was read).
int listerTemporaires(int fdDossier, std::vector<std::string>& noms);
