#!/usr/bin/env bash
# The benchmark's own PostgreSQL server, run as a shop would run it: its data on the machine's
# disk (never a memory file system), fsync and synchronous_commit on, listening only on a Unix
# socket in its own directory, under the account nobody when the benchmark runs as root (the
# server refuses root).
#   serveur_banc.sh BASE [CONNEXIONS]
# makes a private directory under BASE (a disk directory: /var/tmp by default), starts the server
# there, taking CONNEXIONS connections at most (max_connections; 100, PostgreSQL's default, when
# not given), and prints two lines on standard output: the directory of its socket, and the type of the
# file system that holds its data. It then waits for the end of its standard input, which the
# benchmark holds open for as long as it runs: however the benchmark ends (done, failed,
# interrupted, killed), that end comes, and the server is stopped and its directory removed. A
# first line that is not a directory is a failure's reason.
set -euo pipefail
base=${1:-/var/tmp}
connexions=${2:-100}

compte=()
if [ "$(id -u)" -eq 0 ]; then
    compte=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "aucun serveur PostgreSQL (/usr/lib/postgresql/<version>/bin/initdb) :" \
        "scripts/dependances.sh banc installe le paquet postgresql"
    exit 1
fi
type=$(stat -f -c %T "$base")
case $type in
    tmpfs | ramfs)
        echo "$base est en mémoire ($type) : les données du serveur doivent être sur un disque"
        exit 1
        ;;
esac

dossier=$(mktemp -d "$base/boutique-banc-serveur.XXXXXX")
chmod 700 "$dossier"
if [ ${#compte[@]} -gt 0 ]; then
    chown nobody:nogroup "$dossier"
fi
# The server's programs run in an environment of their own, with descriptors 0 to 2 only: a
# server that kept the benchmark's pipe would keep this script's wait from ever ending.
en_serveur() {
    (
        for fd in /proc/$BASHPID/fd/*; do
            fd=${fd##*/}
            case $fd in 0 | 1 | 2) ;; *) eval "exec $fd>&-" 2>/dev/null || true ;; esac
        done
        exec "${compte[@]}" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$@" </dev/null
    )
}
arreter() {
    if [ -f "$dossier/donnees/postmaster.pid" ]; then
        (cd "$dossier" && en_serveur "$bin/pg_ctl" -D "$dossier/donnees" -m fast -w stop) \
            >/dev/null 2>&1 || true
    fi
    rm -rf "$dossier"
}
trap arreter EXIT
# Interrupted from the terminal, the benchmark ends, and with it this script's input.
trap '' INT
trap 'exit 1' TERM HUP PIPE
echec() {
    echo "le serveur du banc n'a pas pu démarrer ($1) : $(tr '\n' ' ' <"$dossier/$1.log")"
    exit 1
}
cd "$dossier"
en_serveur "$bin/initdb" -D "$dossier/donnees" -U banc -A trust -E UTF8 --locale=C \
    >"$dossier/initdb.log" 2>&1 || echec initdb
en_serveur "$bin/pg_ctl" -D "$dossier/donnees" -l "$dossier/serveur.log" -w \
    -o "-c listen_addresses= -k $dossier -c fsync=on -c synchronous_commit=on \
        -c max_connections=$connexions" \
    start >"$dossier/pg_ctl.log" 2>&1 || echec pg_ctl
printf '%s\n%s\n' "$dossier" "$type"
cat >/dev/null
