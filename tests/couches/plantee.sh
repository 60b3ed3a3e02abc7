#!/usr/bin/env bash
# The layers' check refuses what the table does not hold: each case plants one include in a
# copy of src/ and expects the check to fail with the line that names the file and the include.
#   plantee.sh RACINE_DU_DEPOT
set -euo pipefail
depot=$1
verifier="$depot/scripts/verifier-couches.sh"
copie=$(mktemp -d)
trap 'rm -rf "$copie"' EXIT

# file where the include is planted | the include | the line the check must print
cas=(
    "app/core_logic/console/sortie.cpp|app/core_logic/magasin/serveur/connexion_serveur.hpp|src/app/core_logic/console/sortie.cpp:3 : #include \"app/core_logic/magasin/serveur/connexion_serveur.hpp\" : la couche console n'inclut pas la couche serveur"
    "app/core_logic/magasin/serveur/magasin_serveur.hpp|app/core_logic/magasin/magasin.hpp|src/app/core_logic/magasin/serveur/magasin_serveur.hpp:3 : #include \"app/core_logic/magasin/magasin.hpp\" : la couche serveur n'inclut pas la couche porte"
    "app/interface/caisse.cpp|app/core_logic/magasin/fichiers/verrous.hpp|src/app/interface/caisse.cpp:3 : #include \"app/core_logic/magasin/fichiers/verrous.hpp\" : la couche interface n'inclut pas la couche fichiers"
    "app/core_logic/console/format.cpp|flux.hpp|src/app/core_logic/console/format.cpp:3 : #include \"flux.hpp\" ne nomme pas un fichier de src/ par son chemin depuis src/"
    "app/core_logic/magasin/fichiers/temporaires.hpp|app/core_logic/magasin/fichiers/verrous.hpp|tsort: app/core_logic/magasin/fichiers/temporaires"
)
echecs=0
for c in "${cas[@]}"; do
    IFS='|' read -r fichier inclus attendu <<<"$c"
    rm -rf "$copie/src"
    cp -r "$depot/src" "$copie/src"
    sed -i "2a #include \"$inclus\"" "$copie/src/$fichier"
    if sortie=$("$verifier" "$copie/src" 2>&1); then
        echo "ÉCHEC : $fichier avec #include \"$inclus\" est accepté." >&2
        echecs=1
    elif ! grep -qxF -- "$attendu" <<<"$sortie"; then
        printf 'ÉCHEC : %s avec #include "%s" : la ligne attendue manque :\n%s\nreçu :\n%s\n' \
            "$fichier" "$inclus" "$attendu" "$sortie" >&2
        echecs=1
    fi
done
exit $echecs
