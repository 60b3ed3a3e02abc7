#!/usr/bin/env bash
# Checks that every C++ file tracked by git (*.cpp, *.hpp) is laid out as .clang-format says.
# Changes nothing: lists what differs and fails; `clang-format -i FILE` fixes a file.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
"$racine/scripts/dependances.sh" format
cd "$racine"

# The checkout may belong to another user than the one running CI.
mapfile -d '' fichiers < <(git -c safe.directory="$racine" ls-files -z -- '*.cpp' '*.hpp')
if [ ${#fichiers[@]} -eq 0 ]; then
    echo "Aucun fichier C++ suivi par git sous $racine." >&2
    exit 1
fi
if ! clang-format --dry-run --Werror "${fichiers[@]}"; then
    echo "Mise en page : des fichiers s'écartent de .clang-format (clang-format -i les corrige)." >&2
    exit 1
fi
echo "Mise en page : ${#fichiers[@]} fichiers conformes à .clang-format."
