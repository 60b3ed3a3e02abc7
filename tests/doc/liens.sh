#!/usr/bin/env bash
# Checks the links between the README and the pages of doc/: every relative link leads to a file
# that exists and, when it names an anchor (page.md#titre), to a heading of that file.
#   tests/doc/liens.sh RACINE     (RACINE/README.md and RACINE/doc/*.md)
set -euo pipefail
racine=$1
echec=0

# The text of a page outside its code blocks.
hors_code() { awk '/^```/ { dedans = !dedans; next } !dedans' "$1"; }

# The anchors of a page's headings, as a Markdown renderer makes them: lower case, punctuation
# dropped, a hyphen for each space. Only ASCII letters change case: the headings here start
# with none other.
ancres() {
    hors_code "$1" | sed -nE 's/^#+ +//p' | tr 'A-Z' 'a-z' |
        sed -E "s/[][!\"#\$%&'()*+,./:;<=>?@\\\\^\`{|}~]//g; s/ /-/g"
}

for fichier in "$racine/README.md" "$racine"/doc/*.md; do
    dossier=$(dirname "$fichier")
    while IFS= read -r cible; do
        case "$cible" in http://* | https://* | mailto:*) continue ;; esac
        chemin=${cible%%#*}
        ancre=
        [[ "$cible" != *"#"* ]] || ancre=${cible#*#}
        page=$fichier
        [ -z "$chemin" ] || page=$dossier/$chemin
        if [ ! -e "$page" ]; then
            echo "${fichier#"$racine"/} : le lien ($cible) mène à un fichier absent" >&2
            echec=1
        elif [ -n "$ancre" ] && ! ancres "$page" | grep -qxF -- "$ancre"; then
            echo "${fichier#"$racine"/} : le lien ($cible) mène à un titre absent de $chemin" >&2
            echec=1
        fi
    done < <(hors_code "$fichier" | grep -oE '\]\([^) ]+\)' | sed -E 's/^\]\(//; s/\)$//' || true)
done
exit $echec
