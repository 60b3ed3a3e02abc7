#!/bin/sh
# Checks that a manual page formats without any warning and, given a file of sentences, that each
# of them reads whole in the page as groff renders it. The pages are UTF-8, so groff reads them
# through preconv (-k), as man does; without it every byte of an accented letter would be taken
# for a Latin-1 character. groff -z exits 0 even after warnings: what counts is an empty
# standard error. A sentence whose words the macros ran together (`.BR a )\ ; b c` renders
# « a) ;bc ») formats without a warning: only the rendered text shows it.
#   verifier_page.sh PAGE [PHRASES]    PHRASES: one sentence a line, as the page reads it
# Exit status 77 (skipped) when groff is not installed.
set -u
page=$1
phrases=${2:-}
if ! command -v groff >/dev/null 2>&1; then
    echo "groff absent : vérification de $page sautée"
    exit 77
fi
[ -r "$page" ] || { echo "page introuvable : $page" >&2; exit 1; }
[ -z "$phrases" ] || [ -r "$phrases" ] || { echo "phrases introuvables : $phrases" >&2; exit 1; }
echec=0
for options in "-k -man -ww -z" "-k -Tutf8 -man -ww -z"; do
    # shellcheck disable=SC2086 # the options are meant to split
    avertissements=$(groff $options "$page" 2>&1 >/dev/null)
    if [ -n "$avertissements" ]; then
        echo "groff $options $page :" >&2
        echo "$avertissements" >&2
        echec=1
    fi
done
[ -n "$phrases" ] || exit $echec

# The text as a reader sees it, without bold or underlining (-P-cbou), on lines long enough that
# no paragraph is broken (-rLL), then as one line with every run of blanks made one space: a
# sentence is found whatever the width of the terminal and the justification.
texte=$(groff -k -Tutf8 -man -P-cbou -rLL=10000n "$page" 2>/dev/null | tr -s '[:space:]' ' ')
while IFS= read -r phrase || [ -n "$phrase" ]; do
    case "$phrase" in '' | '#'*) continue ;; esac
    phrase=$(printf '%s' "$phrase" | tr -s '[:space:]' ' ')
    case "$texte" in
        *"$phrase"*) ;;
        *)
            echo "phrase absente du texte rendu de $page : $phrase" >&2
            echec=1
            ;;
    esac
done <"$phrases"
exit $echec
