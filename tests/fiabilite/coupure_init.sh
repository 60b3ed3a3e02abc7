#!/usr/bin/env bash
# Kills boutique-init (SIGKILL) at every step of its work and checks that it can never lock the
# manager out: at each kill point donnee/mdp.txt is either absent, and a new boutique-init then
# goes through, or whole, and boutique then accepts the password.
#
# Usage: coupure_init.sh BOUTIQUE-INIT BOUTIQUE
#
# As coupure.sh does, strace stops the run at the K-th call of one system call, for K = 1, 2, ...
# until the run gets through without meeting it.
set -euo pipefail
source "$(dirname "$0")/commun.sh"

init=$(realpath "${1:?usage: coupure_init.sh BOUTIQUE-INIT BOUTIQUE}")
programme=$(realpath "${2:?usage: coupure_init.sh BOUTIQUE-INIT BOUTIQUE}")
exiger_strace

travail=$(mktemp -d "${TMPDIR:-/tmp}/boutique-coupure-init-XXXXXX")
trap 'rm -rf "$travail"' EXIT
printf 'secret\nsecret\n3\n' >"$travail/entree"
MDP_INIT='vhfuhw 3'

# relancer CONTEXTE: boutique-init again when the killed one left no password; then the
# manager logs in with it and quits, and nothing is left behind.
relancer() {
    local statut=0
    if [ ! -e "$travail/run/donnee/mdp.txt" ]; then
        (cd "$travail/run" && exec "$init") <"$travail/entree" >/dev/null \
            2>"$travail/erreur-relance" || statut=$?
        [ "$statut" -eq 0 ] ||
            echec "$1 : boutique-init relancé finit avec $statut : $(cat "$travail/erreur-relance")"
    fi
    [ "$(contenu "$travail/run/donnee/mdp.txt")" = "$MDP_INIT|" ] ||
        echec "$1 : mdp.txt contient $(contenu "$travail/run/donnee/mdp.txt")"
    printf '1\nsecret\n12\n' >"$travail/entree-relance"
    (cd "$travail/run" && exec "$programme") <"$travail/entree-relance" \
        >"$travail/sortie-relance" 2>"$travail/erreur-relance" || statut=$?
    [ "$statut" -eq 0 ] || echec "$1 : la connexion après coupure finit avec $statut"
    finit_par "$travail/sortie-relance" "$ADIEU" ||
        echec "$1 : le mot de passe n'est pas accepté après la coupure"
    [ -z "$(temporaires "$travail/run")" ] ||
        echec "$1 : fichier temporaire laissé : $(temporaires "$travail/run")"
}

points=0
for appel in mkdir openat write fchmod fsync close link unlink rename; do
    k=1
    while :; do
        contexte="$appel n°$k"
        rm -rf "$travail/run"
        mkdir -p "$travail/run"
        tuer_au_appel "$appel" "$k" "$init"
        m=$(contenu "$travail/run/donnee/mdp.txt")
        [ "$m" = '<absent>' ] || [ "$m" = "$MDP_INIT|" ] ||
            echec "$contexte : mdp.txt n'est ni absent ni entier : $m"
        if [ "$tue" -eq 0 ]; then
            [ "$statut" -eq 0 ] || echec "$contexte : boutique-init finit avec $statut"
            relancer "$contexte"
            echo "$appel : $((k - 1)) points de coupure"
            break
        fi
        points=$((points + 1))
        relancer "$contexte"
        k=$((k + 1))
        [ "$k" -le 2000 ] || echec "$appel : boutique-init ne se termine jamais"
    done
done
echo "Points de coupure de boutique-init essayés : $points ; aucun responsable enfermé dehors"
