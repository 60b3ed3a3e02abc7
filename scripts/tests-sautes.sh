#!/usr/bin/env bash
# Lists the tests that a ctest run skipped, each with the reason it gave, read from the run's
# JUnit report (ctest --output-junit): ctest itself names them without their reason. A GoogleTest
# test says it after its "file:line: Skipped" line (GTEST_SKIP() << ...); a script that exits with
# its SKIP_RETURN_CODE says it last. Says nothing when no test was skipped.
#   scripts/tests-sautes.sh RAPPORT.xml
set -euo pipefail
rapport=$1
[ -r "$rapport" ] || { echo "Rapport des tests introuvable : $rapport" >&2; exit 1; }

# One line per skipped test, "name<TAB>reason", the XML's entities put back.
sautes=$(awk '
    function texte(s) {
        gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
        gsub(/&apos;/, "'\''", s); gsub(/&#10;/, " ", s); gsub(/&amp;/, "\\&", s)
        return s
    }
    function finir() {
        if (saute) {
            raison = de_gtest ? gtest : derniere
            print nom "\t" (raison != "" ? raison : "(sans raison donnée)")
        }
        saute = 0; sortie = 0; apres_skipped = 0; de_gtest = 0; gtest = ""; derniere = ""
    }
    /<testcase / {
        finir()
        nom = $0; sub(/.*<testcase name="/, "", nom); sub(/".*/, "", nom); nom = texte(nom)
    }
    # Only what the test itself skipped, not a test left out for a failed fixture.
    /<skipped message="SKIP_/ { saute = 1 }
    /<system-out>/ { sortie = 1; sub(/.*<system-out>/, "") }
    sortie {
        fin = sub(/<\/system-out>.*/, "")
        ligne = texte($0)
        if (ligne ~ /^\[  SKIPPED \]/) apres_skipped = 0
        else if (apres_skipped && ligne != "") gtest = gtest (gtest != "" ? " " : "") ligne
        if (ligne ~ /: Skipped$/) { apres_skipped = 1; de_gtest = 1 }
        if (ligne ~ /[^ \t]/) derniere = ligne
        if (fin) sortie = 0
    }
    END { finir() }
' "$rapport")
[ -n "$sautes" ] || exit 0
echo
echo "Tests sautés, et pourquoi :"
while IFS=$'\t' read -r nom raison; do
    echo "  $nom : $raison"
done <<<"$sautes"
