#!/bin/sh
# Checks that a manual page formats without any warning. The pages are UTF-8, so groff reads them
# through preconv (-k), as man does; without it every byte of an accented letter would be taken
# for a Latin-1 character. groff -z exits 0 even after warnings: what counts is an empty
# standard error.
# Exit status 77 (skipped) when groff is not installed.
set -u
page=$1
if ! command -v groff >/dev/null 2>&1; then
    echo "groff absent : vérification de $page sautée"
    exit 77
fi
[ -r "$page" ] || { echo "page introuvable : $page" >&2; exit 1; }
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
exit $echec
