# Shared by the reliability scripts: the test shop's files before and after a manager run that
# changes everything, that run's input, and the checks every script makes on donnee/.
# Sourced, not run.

# Exit status by which a script tells CTest that it was skipped (SKIP_RETURN_CODE).
SAUTE=77

echec() {
    echo "ÉCHEC : $*" >&2
    exit 1
}

# exiger_strace: skips the script (status SAUTE) where strace is missing or cannot trace.
exiger_strace() {
    if ! command -v strace >/dev/null; then
        echo "SAUTÉ : strace est absent (scripts/dependances.sh l'installe)."
        exit "$SAUTE"
    fi
    if ! strace -f -o /dev/null true 2>/dev/null; then
        echo "SAUTÉ : strace ne peut pas suivre de processus ici (ptrace refusé)."
        exit "$SAUTE"
    fi
}

# The shop before the run, the one the fuzz target also starts from: three articles, three
# clients (8 suspended), the password "patron" with shift 3.
GRAINE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../donnees/boutique" && pwd)

# graine VARIABLE FICHIER: VARIABLE set to the bytes of the shop's FICHIER, a final newline kept.
graine() {
    local texte
    texte=$(cat "$GRAINE/$2" && printf '|') || echec "boutique de départ illisible : $GRAINE/$2"
    printf -v "$1" '%s' "${texte%|}"
}

graine ARTICLES_AVANT articles.txt
graine CLIENTS_AVANT client.txt
graine MDP_AVANT mdp.txt
MOT_AVANT='patron'

# A manager run that changes both tables and the password, then quits through the menu:
# add article 4, delete article 2, modify article 1, add client 9, suspend client 7, delete
# client 8, set the password "boutique" with shift 5, quit (12).
SESSION_COMPLETE=$'1\npatron\n5\n4\n2.5\n1.25\n9.99\n6\n2\n7\n1\n2\n3\n4\n8\n9\n9\n7\n0\n10\n8\n0\n11\n0\nboutique\nboutique\n5\n12\n'

# The shop after it: the seeded shop above with the changes of that run.
ARTICLES_APRES=$'\t 1\t  2.00\t 3.00\t 4.00\n\t 3\t  0.25\t 0.50\t 12.00\n\t 4\t  2.50\t 1.25\t 9.99\n'
CLIENTS_APRES=$'7 12.50 1\n11 0.00 0\n9 0.00 0\n'
MDP_APRES='gtzynvzj 5'
MOT_APRES='boutique'

FIN_DE_SAISIE=$'Fin de la saisie : rien n\'a été enregistré.\n'
ADIEU=$'Sauvegarde des articles effectuée.\nSauvegarde des clients effectuée.\nAu revoir !\n'

# preparer DOSSIER: DOSSIER/donnee holding the shop before the run, and nothing else.
preparer() {
    rm -rf "$1/donnee"
    mkdir -p "$1/donnee"
    printf '%s' "$ARTICLES_AVANT" >"$1/donnee/articles.txt"
    printf '%s' "$CLIENTS_AVANT" >"$1/donnee/client.txt"
    printf '%s' "$MDP_AVANT" >"$1/donnee/mdp.txt"
}

# contenu FICHIER: the file's bytes, kept whole (a trailing newline included) by an end mark.
contenu() {
    if [ -e "$1" ]; then
        cat "$1"
        printf '|'
    else
        printf '<absent>'
    fi
}

# etat FICHIER AVANT APRES: "avant" or "apres" when FICHIER holds one of the two texts byte for
# byte, "corrompu" otherwise (missing, cut short, mixed, empty).
etat() {
    local c
    c=$(contenu "$1")
    if [ "$c" = "$2|" ]; then
        echo avant
    elif [ "$c" = "$3|" ]; then
        echo apres
    else
        echo corrompu
    fi
}

# temporaires DOSSIER: the temporary files that a save left in DOSSIER/donnee.
temporaires() {
    find "$1/donnee" -mindepth 1 -maxdepth 1 -name '.*' ! -name .verrou -printf '%f\n'
}

# etrangers DOSSIER: whatever is in DOSSIER/donnee besides the three data files, the sessions'
# lock file and the temporary files of a save (".articles.txt.~boutique~XXXXXX" and the like).
etrangers() {
    find "$1/donnee" -mindepth 1 -maxdepth 1 -regextype posix-extended \
        ! -name articles.txt ! -name client.txt ! -name mdp.txt ! -name .verrou \
        ! -regex '.*/\.(articles|client|mdp)\.txt\.~boutique~[A-Za-z0-9]{6}' -printf '%f\n'
}

# finit_par FICHIER TEXTE: whether FICHIER ends with TEXTE, byte for byte.
finit_par() {
    local n
    n=$(printf '%s' "$2" | wc -c)
    [ "$(tail -c "$n" "$1"; printf '|')" = "$2|" ]
}

# tuer_au_appel APPEL K PROGRAMME: runs PROGRAMME in $travail/run with $travail/entree as its
# input, killed (SIGKILL) by strace at its K-th call of APPEL; sets `statut` to its exit status
# and `tue` to 1 when the kill came (0 when the run ended first).
tuer_au_appel() {
    statut=0
    (cd "$travail/run" &&
        ASAN_OPTIONS=$(sans_fuites) timeout 60 strace -f -o "$travail/trace" \
            -e trace="$1" -e inject="$1:signal=KILL:when=$2" "$3"
        exit $?) \
        <"$travail/entree" >"$travail/sortie" 2>"$travail/erreur" || statut=$?
    tue=0
    if grep -q 'killed by SIGKILL' "$travail/trace"; then
        tue=1
    fi
}

# sans_fuites: ASAN_OPTIONS for a run under strace, where LeakSanitizer cannot work.
sans_fuites() {
    echo "${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}
