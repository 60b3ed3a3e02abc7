#!/usr/bin/env bash
# Kills a manager run (SIGKILL) at every step of its saves and checks that no data file is ever
# lost: each one is wholly the old file or wholly the new one, and the next run loads it.
#
# Usage: coupure.sh BOUTIQUE
#
# strace stops the run at the K-th call of one system call (openat, write, fchmod, fsync,
# close, rename), for K = 1, 2, ... until the run gets through without meeting it. strace
# counts each call on its own, so each is walked separately: every call of every kind that the
# run makes is a kill point, from the loading of the program to the last fsync of donnee/.
set -euo pipefail
source "$(dirname "$0")/commun.sh"

programme=$(realpath "${1:?usage: coupure.sh BOUTIQUE}")
exiger_strace

travail=$(mktemp -d "${TMPDIR:-/tmp}/boutique-coupure-XXXXXX")
trap 'rm -rf "$travail"' EXIT
printf '%s' "$SESSION_COMPLETE" >"$travail/entree"

# verifier_relance: the run after a kill, with the password now in force, lists both tables and
# quits; it must end normally and write back exactly what it loaded.
verifier_relance() {
    local mot=$1 avant apres
    avant=$(for f in articles.txt client.txt mdp.txt; do contenu "$travail/run/donnee/$f"; done)
    printf '1\n%s\n1\n4\n12\n' "$mot" >"$travail/entree-relance"
    local statut=0
    (cd "$travail/run" && exec "$programme") <"$travail/entree-relance" \
        >"$travail/sortie-relance" 2>"$travail/erreur-relance" || statut=$?
    [ "$statut" -eq 0 ] || echec "$contexte : la relance finit avec le statut $statut"
    [ ! -s "$travail/erreur-relance" ] ||
        echec "$contexte : la relance écrit sur l'erreur : $(cat "$travail/erreur-relance")"
    finit_par "$travail/sortie-relance" "$ADIEU" ||
        echec "$contexte : la relance ne finit pas par la sauvegarde"
    apres=$(for f in articles.txt client.txt mdp.txt; do contenu "$travail/run/donnee/$f"; done)
    [ "$avant" = "$apres" ] ||
        echec "$contexte : la relance n'a pas rechargé les fichiers tels qu'ils étaient"
    # Holding the lock, the next run clears what the killed save left.
    [ -z "$(temporaires "$travail/run")" ] ||
        echec "$contexte : la relance laisse le fichier temporaire $(temporaires "$travail/run")"
}

points=0
corrompus=0
restes=0
for appel in openat write fchmod fsync close rename; do
    k=1
    while :; do
        contexte="$appel n°$k"
        preparer "$travail/run"
        tuer_au_appel "$appel" "$k" "$programme"

        a=$(etat "$travail/run/donnee/articles.txt" "$ARTICLES_AVANT" "$ARTICLES_APRES")
        c=$(etat "$travail/run/donnee/client.txt" "$CLIENTS_AVANT" "$CLIENTS_APRES")
        m=$(etat "$travail/run/donnee/mdp.txt" "$MDP_AVANT" "$MDP_APRES")
        corrompu_ici=0
        for e in "$a" "$c" "$m"; do
            if [ "$e" = corrompu ]; then
                corrompu_ici=1
                corrompus=$((corrompus + 1))
            fi
        done
        if [ "$corrompu_ici" -eq 1 ]; then
            # Counted and reported at the end; the walk goes on to give the whole figure.
            echo "$contexte : fichier corrompu (articles $a, clients $c, mot de passe $m)" >&2
            points=$((points + 1))
            k=$((k + 1))
            continue
        fi
        # The saves come in a fixed order: password (choice 11), then articles, then clients.
        { [ "$c" = avant ] || [ "$a" = apres ]; } ||
            echec "$contexte : les clients sont écrits avant les articles"
        { [ "$a" = avant ] || [ "$m" = apres ]; } ||
            echec "$contexte : les articles sont écrits avant le mot de passe"
        [ -z "$(etrangers "$travail/run")" ] ||
            echec "$contexte : fichier inattendu dans donnee/ : $(etrangers "$travail/run")"

        if [ "$tue" -eq 0 ]; then
            [ "$statut" -eq 0 ] || echec "$contexte : la session complète finit avec $statut"
            [ "$a/$c/$m" = apres/apres/apres ] ||
                echec "$contexte : la session complète laisse articles $a, clients $c, mdp $m"
            [ -z "$(temporaires "$travail/run")" ] ||
                echec "$contexte : la session complète laisse un fichier temporaire"
            echo "$appel : $((k - 1)) points de coupure"
            break
        fi
        points=$((points + 1))
        if [ -n "$(temporaires "$travail/run")" ]; then
            restes=$((restes + 1))
        fi
        mot=$MOT_AVANT
        [ "$m" = apres ] && mot=$MOT_APRES
        verifier_relance "$mot"
        k=$((k + 1))
        [ "$k" -le 2000 ] || echec "$appel : la session ne se termine jamais"
    done
done

echo "Points de coupure essayés : $points ; fichiers corrompus : $corrompus ;" \
    "coupures laissant un fichier temporaire (retiré par la relance) : $restes"
[ "$corrompus" -eq 0 ] || exit 1
