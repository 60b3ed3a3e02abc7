#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests of a shop on a server: made with initdb in a private
# temporary directory outside any clone, owned by the account that runs it (nobody when the tests
# run as root: the server refuses root), listening only on a Unix socket in that directory.
#   serveur_essai.sh demarrer ETAT       starts it; the file ETAT then holds the socket's directory
#   serveur_essai.sh demarrer ETAT tls   the same, listening on 127.0.0.1 too, TLS only, with a
#                                        certificate for localhost signed by an authority of its
#                                        own (openssl), on a free port: ETAT holds the socket's
#                                        directory, the port (the socket's too) and the
#                                        authority's certificate, one a line
#   serveur_essai.sh arreter ETAT        stops it and removes its directory
# Once started, a watcher stops it too when the test run that started it ends without stopping
# it (interrupted, killed). Its roles: essai (superuser), caisse (the database vide, empty) and
# refuse (a password, asked over the socket: scram-sha-256), all others trusted on the socket.
set -euo pipefail
action=${1:-}
etat=${2:-}
[ -n "$action" ] && [ -n "$etat" ] || { echo "usage : $0 demarrer|arreter ETAT [tls]" >&2; exit 2; }

compte=()
if [ "$(id -u)" -eq 0 ]; then
    compte=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# Runs "$@" with descriptors 0 to 2 only: a server (or the watcher) that kept one that the test
# runner gave would keep the runner waiting for its end.
sans_descripteurs() {
    (
        for fd in /proc/$BASHPID/fd/*; do
            fd=${fd##*/}
            case $fd in 0 | 1 | 2) ;; *) eval "exec $fd>&-" 2>/dev/null || true ;; esac
        done
        exec "$@"
    )
}

# Runs "$@" as the server's account, in an environment of its own, with descriptors 0 to 2 only.
en_serveur() {
    sans_descripteurs "${compte[@]}" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}

arreter_dossier() {
    local dossier=$1
    [ -d "$dossier" ] || return 0
    if [ -f "$dossier/donnees/postmaster.pid" ]; then
        (cd "$dossier" && en_serveur "$bin/pg_ctl" -D "$dossier/donnees" -m immediate -w stop \
            </dev/null >/dev/null 2>&1) || true
    fi
    rm -rf "$dossier"
}

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)

case "$action" in
    arreter)
        [ -f "$etat" ] || exit 0
        arreter_dossier "$(cat "$etat")"
        rm -f "$etat"
        exit 0
        ;;
    surveiller)
        # $2: the directory, $3: the test runner's process.
        while [ -d "$etat" ] && kill -0 "$3" 2>/dev/null; do sleep 1; done
        arreter_dossier "$etat"
        exit 0
        ;;
    demarrer)
        tls=${3:-}
        [ -z "$tls" ] || [ "$tls" = tls ] || { echo "usage : $0 demarrer ETAT [tls]" >&2; exit 2; }
        ;;
    *) echo "usage : $0 demarrer|arreter ETAT [tls]" >&2; exit 2 ;;
esac

rm -f "$etat"
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
    echo "Aucun serveur PostgreSQL ici (/usr/lib/postgresql/<version>/bin/initdb) : les tests" \
        "d'une boutique sur un serveur ne peuvent pas tourner. scripts/dependances.sh tests" \
        "installe le paquet postgresql." >&2
    exit 1
fi
dossier=$(mktemp -d "${TMPDIR:-/tmp}/boutique-serveur.XXXXXX")
chmod 700 "$dossier"
if [ ${#compte[@]} -gt 0 ]; then
    # The account must reach the directory itself: TMPDIR may be somewhere it cannot.
    if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$dossier/.."; then
        rmdir "$dossier"
        dossier=$(mktemp -d /tmp/boutique-serveur.XXXXXX)
        chmod 700 "$dossier"
    fi
    chown nobody:nogroup "$dossier"
fi
# Whatever stops this script before the server is handed over (a failure, a signal) takes the
# server and its directory with it.
trap '[ -f "$etat" ] || arreter_dossier "$dossier"' EXIT
trap 'exit 1' INT TERM HUP
echec() {
    echo "Le serveur PostgreSQL d'essai n'a pas pu démarrer ($1) :" >&2
    cat "$dossier"/*.log >&2 2>/dev/null || true
    exit 1
}
cd "$dossier"
en_serveur "$bin/initdb" -D "$dossier/donnees" -U essai -A trust -E UTF8 --locale=C \
    --no-sync </dev/null >"$dossier/initdb.log" 2>&1 || echec initdb
cat >"$dossier/donnees/pg_hba.conf" <<HBA
local all refuse scram-sha-256
local all all trust
HBA
port=5432
options="-c listen_addresses= -k $dossier -c fsync=off"
if [ -n "$tls" ]; then
    command -v openssl >/dev/null || echec "openssl absent : scripts/dependances.sh tests"
    # An authority of the test's own, and the server's certificate for localhost signed by it.
    (
        set -e
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
            -subj "/CN=autorite boutique essai" -keyout autorite.key -out autorite.crt
        openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -subj "/CN=localhost" -keyout serveur.key -out serveur.csr
        printf 'subjectAltName=DNS:localhost\n' >serveur.ext
        openssl x509 -req -in serveur.csr -CA autorite.crt -CAkey autorite.key \
            -CAcreateserial -days 2 -extfile serveur.ext -out serveur.crt
    ) </dev/null >"$dossier/openssl.log" 2>&1 || echec openssl
    chmod 600 serveur.key
    if [ ${#compte[@]} -gt 0 ]; then
        chown nobody:nogroup serveur.key serveur.crt
    fi
    echo "hostssl all all 127.0.0.1/32 trust" >>"$dossier/donnees/pg_hba.conf"
fi
demarre=
for essai in 1 2 3 4 5 6 7 8 9 10; do
    if [ -n "$tls" ]; then
        # A port that another server may have taken meanwhile: another one is tried.
        port=$((20000 + RANDOM % 40000))
        options="-c listen_addresses=127.0.0.1 -p $port -k $dossier -c fsync=off -c ssl=on"
        options+=" -c ssl_cert_file=$dossier/serveur.crt -c ssl_key_file=$dossier/serveur.key"
    fi
    if en_serveur "$bin/pg_ctl" -D "$dossier/donnees" -l "$dossier/serveur.log" -w \
        -o "$options" start </dev/null >/dev/null 2>&1; then
        demarre=1
        break
    fi
    [ -n "$tls" ] || break
done
[ -n "$demarre" ] || echec "pg_ctl start"
en_serveur "$bin/psql" -h "$dossier" -p "$port" -U essai -d postgres -X -q -v ON_ERROR_STOP=1 \
    -c "CREATE ROLE caisse LOGIN" -c "CREATE DATABASE vide OWNER caisse" \
    -c "CREATE ROLE refuse LOGIN PASSWORD 'juste'" </dev/null >"$dossier/psql.log" 2>&1 ||
    echec psql
script=$(readlink -f "$0")
runner=$PPID
(
    # Redirected for good here, not around a call: bash would keep the runner's descriptors
    # in this shell, which outlives the call, for the call's end.
    exec </dev/null >/dev/null 2>&1
    cd /
    # In a session of its own: a Ctrl-C or a kill of the runner's group does not reach it.
    sans_descripteurs setsid bash "$script" surveiller "$dossier" "$runner" &
)
if [ -n "$tls" ]; then
    printf '%s\n%s\n%s\n' "$dossier" "$port" "$dossier/autorite.crt" >"$etat"
else
    echo "$dossier" >"$etat"
fi
echo "Serveur PostgreSQL d'essai ($("$bin/postgres" --version)) sur $dossier"
