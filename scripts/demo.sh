#!/usr/bin/env bash
# Starts boutique on the demo data: a scratch copy of exemple/donnee in essai/, made once and
# kept from one run to the next. The shipped copy is never touched.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
# The build directory: the argument, else the defaut preset's.
build=${1:-$(cmake -P "$racine/cmake/dossier_preset.cmake" defaut)}
case "$build" in /*) ;; *) build="$racine/$build" ;; esac
essai="$racine/essai"

if [ ! -d "$essai/donnee" ]; then
    mkdir -p "$essai/donnee"
    cp "$racine/exemple/donnee/articles.txt" "$racine/exemple/donnee/client.txt" "$essai/donnee/"
    echo "Données de démonstration copiées dans $essai/donnee."
fi
cd "$essai"
if [ ! -e donnee/mdp.txt ]; then
    if [ -x "$build/boutique-init" ]; then
        echo "Aucun mot de passe responsable : choisissez-en un."
        "$build/boutique-init"
    else
        echo "boutique-init introuvable : l'interface responsable refusera la connexion." >&2
    fi
fi
exec "$build/boutique"
