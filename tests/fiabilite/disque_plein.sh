#!/usr/bin/env bash
# A full disk loses nothing: donnee/ on a small tmpfs, filled up before the run. A save that
# does not fit reports its own failure text, keeps the old file byte for byte and leaves no
# temporary file; a save that fits still goes through.
#
# Usage: disque_plein.sh BOUTIQUE
#
# Mounting needs root (as in CI) or a user namespace (unshare -rm); without either the script
# is skipped.
set -euo pipefail
source "$(dirname "$0")/commun.sh"

programme=$(realpath "${1:?usage: disque_plein.sh BOUTIQUE}")

peut_monter() {
    local essai
    essai=$(mktemp -d "${TMPDIR:-/tmp}/boutique-montage-XXXXXX")
    if mount -t tmpfs -o size=16k tmpfs "$essai" 2>/dev/null; then
        umount "$essai"
        rmdir "$essai"
        return 0
    fi
    rmdir "$essai"
    return 1
}

if ! peut_monter; then
    if [ -z "${BOUTIQUE_ESPACE_PROPRE:-}" ] && unshare -rm true 2>/dev/null; then
        exec unshare -rm env BOUTIQUE_ESPACE_PROPRE=1 bash "$0" "$@"
    fi
    echo "SAUTÉ : impossible de monter un tmpfs ici (il faut root ou unshare -rm)."
    exit "$SAUTE"
fi

PAGE=4096
travail=$(mktemp -d "${TMPDIR:-/tmp}/boutique-disque-XXXXXX")
disque=$travail/disque
mkdir "$disque"
mount -t tmpfs -o size=256k,mode=0755 tmpfs "$disque"
trap 'umount "$disque" 2>/dev/null; rm -rf "$travail"' EXIT

# remplir LIBRES: fills the file system until exactly LIBRES pages are left free.
remplir() {
    rm -f "$disque/remplissage"
    dd if=/dev/zero of="$disque/remplissage" bs=$PAGE 2>/dev/null || true
    if [ "$1" -gt 0 ]; then
        truncate -s "-$(($1 * PAGE))" "$disque/remplissage"
    fi
    local libres
    libres=$(stat -f -c %f "$disque")
    [ "$libres" -eq "$1" ] || echec "le tmpfs a $libres pages libres au lieu de $1"
}

# lancer ENTREE: runs the program in the tmpfs with ENTREE as standard input.
lancer() {
    printf '%s' "$1" >"$travail/entree"
    statut=0
    (cd "$disque" && "$programme"; exit $?) <"$travail/entree" >"$travail/sortie" \
        2>"$travail/erreur" || statut=$?
    sortie=$(contenu "$travail/sortie")
    erreur=$(contenu "$travail/erreur")
}

# attendu NOM FICHIER TEXTE: FICHIER of donnee/ holds TEXTE byte for byte.
attendu() {
    [ "$(contenu "$disque/donnee/$2")" = "$3|" ] ||
        echec "$1 : donnee/$2 contient $(contenu "$disque/donnee/$2")"
}

propre() {
    [ -z "$(temporaires "$disque")" ] || echec "$1 : fichier temporaire laissé : $(temporaires "$disque")"
    [ -z "$(etrangers "$disque")" ] || echec "$1 : fichier inattendu : $(etrangers "$disque")"
}

# 1. A catalogue that grows past one page while one page is left: its save fails, the client
#    file, which fits in that page, is still saved.
cas="catalogue trop grand"
preparer "$disque"
entree=$'1\npatron\n'
for ref in $(seq 100 130); do
    entree+=$'5\n'"$ref"$'\n1e38\n1e38\n1e38\n'
done
entree+=$'8\n9\n12\n'
remplir 1
lancer "$entree"
[ "$statut" -eq 1 ] || echec "$cas : statut $statut"
[ "$erreur" = $'\n Problème ouverture ficher\n|' ] || echec "$cas : erreur « $erreur »"
finit_par "$travail/sortie" $'Vous choisissez: Sauvegarde des clients effectuée.\nAu revoir !\n' ||
    echec "$cas : seule la sauvegarde des clients doit être confirmée"
attendu "$cas" articles.txt "$ARTICLES_AVANT"
attendu "$cas" client.txt "$CLIENTS_AVANT"$'9 0.00 0\n'
attendu "$cas" mdp.txt "$MDP_AVANT"
propre "$cas"
echo "$cas : échec annoncé, ancien catalogue intact, clients enregistrés"

# 2. No page left at all: the password change and both saves fail, each with its own text,
#    and every file stays as it was.
cas="disque plein"
preparer "$disque"
entree=$'1\npatron\n11\n0\nboutique\nboutique\n5\n8\n9\n12\n'
remplir 0
lancer "$entree"
[ "$statut" -eq 1 ] || echec "$cas : statut $statut"
attendu_erreur=$'Erreur lors de l\'ouverture du fichier.\n\n Problème ouverture ficher\nfopen: No space left on device\n'
[ "$erreur" = "$attendu_erreur|" ] || echec "$cas : erreur « $erreur »"
case "$sortie" in
    *$'\t/!/ Erreur lors du changement de mot de passe. /!/\n'*) ;;
    *) echec "$cas : le changement de mot de passe n'annonce pas son échec" ;;
esac
case "$sortie" in
    *$'\t Mot de passe modifié !\n'*) echec "$cas : le mot de passe est dit modifié" ;;
esac
finit_par "$travail/sortie" $'Vous choisissez: Au revoir !\n' ||
    echec "$cas : aucune sauvegarde ne doit être confirmée"
attendu "$cas" articles.txt "$ARTICLES_AVANT"
attendu "$cas" client.txt "$CLIENTS_AVANT"
attendu "$cas" mdp.txt "$MDP_AVANT"
propre "$cas"
echo "$cas : trois échecs annoncés, trois fichiers intacts"

# 3. Once room is made, the same run goes through.
cas="place retrouvée"
rm -f "$disque/remplissage"
lancer "$entree"
[ "$statut" -eq 0 ] || echec "$cas : statut $statut"
[ "$erreur" = "|" ] || echec "$cas : erreur « $erreur »"
attendu "$cas" client.txt "$CLIENTS_AVANT"$'9 0.00 0\n'
attendu "$cas" mdp.txt "$MDP_APRES"
propre "$cas"
echo "$cas : tout est enregistré"
