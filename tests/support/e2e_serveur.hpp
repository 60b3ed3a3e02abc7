// Test support: the shop of an end-to-end run kept on the test server rather than in donnee/'s
// files. The files a test lays out are moved into a database of their own (through the
// program's loaders and the server module's writers), donnee/serveur.conf names it, and what the
// test reads back of donnee/ gives the three data files as the server's state makes them.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace e2e_serveur {

/// The files of a donnee/, by name, with their content.
using Fichiers = std::map<std::string, std::string>;

/// From now on, the shop of every donnee/ that placer is given goes on the test server.
void activer();
/// Whether activer was called: the runs of this test program keep their shop on the server.
bool actif();

/// Moves the shop of `travail`/donnee (its data files, written there already) into a new
/// database of the test server, removes the three files and writes donnee/serveur.conf naming
/// the database. A file that does not load whole (a record that does not convert, more rows than
/// a table holds, a password file that cannot be read) cannot be moved: a test failure says so.
void placer(const std::string& travail);

/// When `dossierDonnee` is a donnee/ that placer moved: takes serveur.conf out of `fichiers` (the
/// listing of that directory) and puts in the data files as the server's state makes them. A
/// table that no session has written since the move gives back the file the test laid out, byte
/// for byte (missing, or not in the form the program writes); one that a session has written
/// gives the file in the form the program writes. A data file or the lock file that a run left
/// in donnee/ itself is a test failure: a shop on a server keeps neither. Nothing is done for
/// any other directory.
void remplacerParLeServeur(const std::string& dossierDonnee, Fichiers& fichiers);

/// When `chemin` is one of the three data files of a donnee/ that placer moved: its content as
/// remplacerParLeServeur gives it (nullopt: missing), and true. False for any other file.
bool fichierDuServeur(const std::string& chemin, std::optional<std::string>& contenu);

/// Gives the database of `travail`/donnee back once its runs are over, for a later move to take
/// again; every database of the test program is dropped when it ends.
void liberer(const std::string& travail);

}  // namespace e2e_serveur
