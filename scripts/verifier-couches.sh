#!/usr/bin/env bash
# Checks the include graph of the sources against the table of the program's layers: every
# `#include "…"` of src/ must name a file of src/ by its full path from src/, from a layer that
# may include the layer it names; and no two modules may include each other, directly or through
# others. Changes nothing: lists every include the table does not hold and fails.
#   scripts/verifier-couches.sh [RACINE]   RACINE: the sources' root, src/ of this checkout by
#                                          default
set -euo pipefail
racine=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
cd "$racine"

# The layers, by the prefix of their paths from src/: the longest prefix that a path starts with
# gives its layer.
readonly COUCHES='
types         app/core_logic/tables.hpp
console       app/core_logic/console/
fichiers      app/core_logic/magasin/fichiers/
boutique      app/core_logic/boutique/
vocabulaire   app/core_logic/magasin/resultat.
vocabulaire   app/core_logic/magasin/operations.
vocabulaire   app/core_logic/magasin/preparation.
vocabulaire   app/core_logic/magasin/etat.
magasin_fichiers app/core_logic/magasin/fichiers/magasin_fichiers.
magasin_fichiers app/core_logic/magasin/fichiers/etat_fichiers.
serveur       app/core_logic/magasin/serveur/
porte         app/core_logic/magasin/
demenagement  app/core_logic/demenagement/
interface     app/interface/
main          main/
'

# What each layer may include besides itself: layers by their names, or single headers by their
# paths from src/.
readonly PERMIS='
types
console
fichiers      console types
boutique      console types fichiers
vocabulaire   types
magasin_fichiers console types fichiers boutique vocabulaire
serveur       console types fichiers boutique vocabulaire
porte         console types fichiers boutique vocabulaire serveur magasin_fichiers
demenagement  console types fichiers boutique vocabulaire serveur porte magasin_fichiers
interface     console types boutique vocabulaire porte
main          console types vocabulaire porte interface demenagement
# Until the dialogue of boutique-init asks the store for them, this header beneath the door:
# the dialogue names donnee/serveur.conf (and examines donnee/ itself).
interface     app/core_logic/magasin/fichiers/donnees.hpp
# What a move gives back, which the interface of boutique-init says: a header of plain types.
interface     app/core_logic/demenagement/demenagement.hpp
'

# Every quoted include of the sources, as "file<TAB>line<TAB>included path".
mapfile -d '' fichiers < <(find . -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.hpp.in' \) \
    -printf '%P\0' | sort -z)
if [ ${#fichiers[@]} -eq 0 ]; then
    echo "Couches : aucun fichier C++ sous $racine." >&2
    exit 1
fi
inclusions=$(awk '
    match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]*"/) {
        chemin = substr($0, RSTART, RLENGTH)
        sub(/^[^"]*"/, "", chemin)
        sub(/"$/, "", chemin)
        printf "%s\t%d\t%s\n", FILENAME, FNR, chemin
    }' "${fichiers[@]}")

# The includes the table does not hold, one line each, and the edges between modules (a module:
# a path without its .cpp, .hpp or .hpp.in) for the cycles.
statut=0
refus=$(awk -v couches="$COUCHES" -v permis="$PERMIS" -v racine="$racine" '
    function couche(chemin,    p, meilleure, longueur) {
        meilleure = ""
        longueur = 0
        for (p in prefixe) {
            if (index(chemin, p) == 1 && length(p) > longueur) {
                meilleure = prefixe[p]
                longueur = length(p)
            }
        }
        return meilleure
    }
    function existe(chemin) {
        return system("test -f \"" racine "/" chemin "\" || test -f \"" racine "/" chemin ".in\"") == 0
    }
    BEGIN {
        FS = "\t"
        n = split(couches, lignes, "\n")
        for (i = 1; i <= n; i++) {
            if (split(lignes[i], mots, " ") == 2) {
                prefixe[mots[2]] = mots[1]
            }
        }
        n = split(permis, lignes, "\n")
        for (i = 1; i <= n; i++) {
            if (lignes[i] ~ /^#/) {
                continue
            }
            m = split(lignes[i], mots, " ")
            for (j = 2; j <= m; j++) {
                autorise[mots[1], mots[j]] = 1
            }
        }
    }
    {
        fichier = $1
        ligne = $2
        inclus = $3
        source = couche(fichier)
        cible = couche(inclus)
        if (source == "") {
            printf "src/%s : hors des couches de la table\n", fichier
        } else if (!existe(inclus)) {
            printf "src/%s:%d : #include \"%s\" ne nomme pas un fichier de src/ par son chemin depuis src/\n", fichier, ligne, inclus
        } else if (cible == "") {
            printf "src/%s:%d : #include \"%s\" hors des couches de la table\n", fichier, ligne, inclus
        } else if (cible != source && !((source, cible) in autorise) && !((source, inclus) in autorise)) {
            printf "src/%s:%d : #include \"%s\" : la couche %s n%sinclut pas la couche %s\n", fichier, ligne, inclus, source, "\047", cible
        }
    }' <<<"$inclusions")
if [ -n "$refus" ]; then
    printf '%s\n' "$refus" >&2
    statut=1
fi

# No cycle among the modules: tsort names the modules of each loop it finds.
module() { sed -E 's/\.(cpp|hpp|hpp\.in)$//'; }
aretes=$(paste <(cut -f1 <<<"$inclusions" | module) <(cut -f3 <<<"$inclusions" | module) |
    awk -F '\t' '$1 != $2 { print $1, $2 }')
if ! boucle=$(tsort <<<"$aretes" 2>&1 >/dev/null) || [ -n "$boucle" ]; then
    printf 'Couches : des modules s%sincluent en boucle :\n%s\n' "'" "$boucle" >&2
    statut=1
fi

if [ $statut -ne 0 ]; then
    echo "Couches : des inclusions s'écartent de la table de scripts/verifier-couches.sh." >&2
    exit 1
fi
echo "Couches : ${#fichiers[@]} fichiers, $(wc -l <<<"$inclusions") inclusions conformes à la table."
