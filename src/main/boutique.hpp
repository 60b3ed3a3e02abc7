// The program's entry: the choice of interface and the one place where a run ends.
#pragma once

/// Asks which interface to open until the answer is 1 (manager) or 2 (client), confirms it and
/// returns it. Raises FinDeSaisie at the end of input.
int choixInterface();

/// Answers `--help` (the usage) or `--version` when it is the program's only argument, on
/// standard output, and returns true: the program then stops with status 0. False for any other
/// arguments, or none: the run ignores them.
bool repondreOption(int argc, const char* const* argv);

/// The whole run: the choice, then the chosen interface. Returns the exit status: 0 after a
/// quit through a menu whose saves all worked, or after a failed login; 1 when a save at the
/// quit failed, when standard input ended (nothing is saved then), when another run holds
/// donnee/ or when its lock cannot be taken.
int lancerBoutique();
