#!/usr/bin/env bash
# The recipe of doc/serveur.md run as written: every command block that a line
# `<!-- recette : QUI -->` marks, in the page's order, exactly as the page gives it but for the
# named substitutions below, as root, on a PostgreSQL cluster of this test's own (pg_createcluster
# on a port that nothing else uses, driven by pg_ctlcluster as the page drives the packaged one),
# dropped at the end whatever happens. Then the till's and the office's sessions, over TLS
# checked (sslmode=verify-full on localhost), a connection without TLS refused, and the backup
# and its restore as the page makes them. Skipped (77), with its reason, when not run as root.
#   tests/recette/recette.sh PAGE PROGRAMMES EXEMPLE
#     PAGE        doc/serveur.md
#     PROGRAMMES  the directory of the built boutique and boutique-init
#     EXEMPLE     exemple/donnee, the shop that the office's folder holds before the recipe
#
# Who runs a block (QUI), each in a fresh bash -e of its own, in its own HOME, its password
# prompts answered by `le-mot-de-passe` (the page's roles all get it), without a terminal:
#   serveur  the server's administrator;
#   poste    each post: the office (login responsable) and the two tills (caisse1, caisse2);
#   bureau   the office's post, whose ~/boutique holds the shop on its files;
#   caisse   each till (caisse1, caisse2).
# The substitutions, each a literal text of the page (a block's `caisse1` becomes the post's own
# login):
#   /etc/postgresql/15/main, 15 main   the test's cluster (its version is the machine's)
#   ~/boutique-ac                      the test's directory of the small authority
#   boutique.example.org               localhost, which the server's certificate then names
#   5432                               the cluster's port (PGPORT says it to every block too)
#   192.168.10.0/24                    samehost: this machine's own addresses
#   listen_addresses = '*'             listen_addresses = 'localhost'
#   sudo apt-get install               dpkg-query --show: the page's packages must be there (the
#                                      test installs nothing, nor upgrades what is installed)
#   sudo -u postgres, sudo             runuser -u postgres, nothing: the test is root already
#   2026-12-24                         today, the date of the backup that the page restores
set -euo pipefail
page=$1
programmes=$(cd "$2" && pwd)
exemple=$3

if [ "$(id -u)" -ne 0 ]; then
    echo "SAUTÉ : la recette de doc/serveur.md se joue en root, sur un serveur PostgreSQL" \
        "à elle (pg_createcluster) : lancez les tests en root, comme la CI."
    exit 77
fi
for outil in pg_createcluster pg_ctlcluster pg_dropcluster pg_lsclusters psql openssl runuser \
    setsid; do
    if ! command -v "$outil" >/dev/null; then
        echo "$outil est absent : la recette ne peut pas se jouer (scripts/dependances.sh tests" \
            "installe postgresql et openssl)." >&2
        exit 1
    fi
done

version=$(ls /usr/lib/postgresql | sort -V | tail -n 1)
# A run killed before its end (SIGKILL: no trap) left its cluster: dropped when its run is gone.
pg_lsclusters --no-header | awk '$2 ~ /^boutique-recette-[0-9]+$/ { print $1, $2 }' |
    while read -r v c; do
        kill -0 "${c##*-}" 2>/dev/null && continue
        pg_dropcluster --stop "$v" "$c" >/dev/null 2>&1 || true
        rm -rf "/etc/postgresql/$v/$c" "/var/lib/postgresql/$v/$c"
    done
cluster=boutique-recette-$$
tmp=$(mktemp -d "${TMPDIR:-/tmp}/boutique-recette.XXXXXX")
journal=$tmp/journal
nettoyer() {
    pg_dropcluster --stop "$version" "$cluster" >/dev/null 2>&1 || true
    rm -rf "/etc/postgresql/$version/$cluster" "/var/lib/postgresql/$version/$cluster" "$tmp"
}
trap nettoyer EXIT
trap 'exit 1' INT TERM HUP

echec() {
    echo "recette : $*" >&2
    echo "--- ce que les blocs ont dit :" >&2
    cat "$journal" >&2 2>/dev/null || true
    exit 1
}

# A port that no cluster, no socket and no listener of this machine uses.
port=
for ((p = 55432 + $$ % 1000; p < 56500; p++)); do
    pg_lsclusters --no-header | awk '{ print $3 }' | grep -qx "$p" && continue
    [ -e "/var/run/postgresql/.s.PGSQL.$p" ] && continue
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && continue
    port=$p
    break
done
[ -n "$port" ] || echec "aucun port libre entre 55432 et 56500"

# The cluster as the package leaves it: made and running.
pg_createcluster --start-conf=manual -p "$port" --start "$version" "$cluster" >"$journal" 2>&1 ||
    echec "pg_createcluster a échoué"

# ---- The blocks of the page, in its order: bloc-N (its text) and bloc-N.qui.
awk -v dossier="$tmp" '
    /^<!-- recette : [a-z]+ -->$/ { qui = $4; attendu = 1; next }
    attendu && /^```sh$/ { n++; fichier = dossier "/bloc-" n; print qui > (fichier ".qui")
                           close(fichier ".qui"); dedans = 1; attendu = 0; next }
    attendu { print "un marqueur sans bloc ```sh sous lui : " $0 > "/dev/stderr"; exit 1 }
    dedans && /^```$/ { dedans = 0; close(fichier); next }
    dedans { print > fichier }
' "$page" || echec "les blocs de $page ne se lisent pas"
blocs=$(ls "$tmp"/bloc-*.qui 2>/dev/null | wc -l)
for qui in serveur poste bureau caisse; do
    grep -qx "$qui" "$tmp"/bloc-*.qui || echec "$page n'a aucun bloc marqué « $qui »"
done
# The last till's block: once it is played, the recipe has made the shop on its server.
derniere_caisse=$(grep -lx caisse "$tmp"/bloc-*.qui | sed 's/.*bloc-\([0-9]*\)\.qui$/\1/' |
    sort -n | tail -n 1)

# The machines: a HOME each, the office's with the shop on its files (patron, shift 3).
for machine in serveur bureau caisse1 caisse2; do
    mkdir -p "$tmp/$machine"
done
mkdir -p "$tmp/bureau/boutique/donnee"
cp "$exemple/articles.txt" "$exemple/client.txt" "$tmp/bureau/boutique/donnee/"
printf 'sdwurq 3' >"$tmp/bureau/boutique/donnee/mdp.txt"
chmod 600 "$tmp/bureau/boutique/donnee/mdp.txt"
mkdir -p "$tmp/bin"
ln -s "$programmes/boutique" "$programmes/boutique-init" "$tmp/bin/"
aujourdhui=$(date +%F)

# The block `n` with the substitutions, and the login `login` for the page's caisse1.
substituer() {
    local texte login=$2 i
    texte=$(cat "$tmp/bloc-$1")
    local de=("/etc/postgresql/15/main" "15 main" "~/boutique-ac" "boutique.example.org" "5432"
        "192.168.10.0/24" "listen_addresses = '*'" "sudo apt-get install " "sudo -u postgres "
        "sudo " "2026-12-24" "caisse1")
    local vers=("/etc/postgresql/$version/$cluster" "$version $cluster" "$tmp/ac" "localhost"
        "$port" "samehost" "listen_addresses = 'localhost'" "dpkg-query --show " "en_postgres "
        "" "$aujourdhui" "$login")
    for i in "${!de[@]}"; do
        texte=${texte//"${de[$i]}"/"${vers[$i]}"}
    done
    printf '%s\n' "$texte"
}

# Runs the block `n` in the HOME `machine` as `login`, its prompts answered, without a terminal.
jouer() {
    local n=$1 machine=$2 login=$3 script=$tmp/bloc-$1.$2.sh
    {
        # What `sudo -u postgres` becomes: run as postgres, from a directory it may enter.
        echo 'en_postgres() { (cd / && exec runuser -u postgres -- "$@"); }'
        substituer "$n" "$login"
    } >"$script"
    echo "--- bloc $n ($machine) :" >>"$journal"
    cat "$script" >>"$journal"
    echo "--- il dit :" >>"$journal"
    if ! { yes le-mot-de-passe || true; } | (cd "$tmp/$machine" && umask 022 &&
        exec setsid env -i PATH="$tmp/bin:/usr/sbin:/usr/bin:/sbin:/bin" HOME="$tmp/$machine" \
            PGPORT="$port" LANG=C.UTF-8 bash -e "$script") >>"$journal" 2>&1; then
        echec "le bloc $n de $page a échoué sur $machine"
    fi
}

# A session of boutique on `machine`, in its ~/boutique (or ~/`dossier`), with `entree`: its
# standard output in $tmp/sortie, its standard error in $tmp/erreur; its status.
session() {
    local machine=$1 entree=$2 dossier=${3:-boutique}
    printf '%s' "$entree" | (cd "$tmp/$machine/$dossier" &&
        exec env -i PATH="$tmp/bin:/usr/bin:/bin" HOME="$tmp/$machine" PGPORT="$port" \
            LANG=C.UTF-8 boutique) \
        >"$tmp/sortie" 2>"$tmp/erreur"
}

# What the server holds, as its administrator reads it in `base`.
requete() {
    (cd / && runuser -u postgres -- psql -X -At -p "$port" -d "$1" -c "$2")
}

# Client 1 buys two of article 101 and pays 1.00 from its kitty. What its kitty is after it: the
# same session, on a copy of the shop on its files, which each session on the server follows.
ACHAT=$'2\n1\n0\n100\n100\n3\n101\n2\n9\n1\n1\n'
mkdir -p "$tmp/fichiers/boutique/donnee"
cp "$tmp/bureau/boutique/donnee/"* "$tmp/fichiers/boutique/donnee/"
cagnotte_apres_achat() {
    session fichiers "$ACHAT" ||
        echec "la session sur les fichiers a échoué : $(cat "$tmp/erreur")"
    awk '$1 == 1 { print $2; exit }' "$tmp/fichiers/boutique/donnee/client.txt"
}

# The sessions on the shop that `base` holds: a till serves a client over TLS checked, the
# other till serves one too, a till is refused the office, the office opens and quits.
verifier_les_sessions() {
    local base=$1
    local attendue lue
    attendue=$(cagnotte_apres_achat)
    session caisse1 "$ACHAT" ||
        echec "la caisse caisse1 a échoué sur $base : $(cat "$tmp/erreur")"
    [ ! -s "$tmp/erreur" ] || echec "la caisse caisse1 a dit : $(cat "$tmp/erreur")"
    lue=$(requete "$base" "SELECT cagnotte FROM boutique.clients WHERE numero = 1")
    [ "$lue" = "$attendue" ] || echec "cagnotte du client 1 sur $base : $lue, attendue $attendue"
    session caisse2 $'2\n2\n0\n100\n100\n9\n0\n' || echec "la caisse caisse2 a échoué sur $base"
    if session caisse1 $'1\npatron\n12\n' ||
        ! grep -q "avec un rôle de caisse : l'interface responsable n'y est pas ouverte." \
            "$tmp/erreur"; then
        echec "la caisse caisse1 n'a pas été refusée au bureau sur $base : $(cat "$tmp/erreur")"
    fi
    session bureau $'1\npatron\n12\n' ||
        echec "le bureau a échoué sur $base : $(cat "$tmp/erreur")"
    grep -q "Mot de passe correct" "$tmp/sortie" || echec "le bureau ne s'est pas ouvert sur $base"
}

for ((n = 1; n <= blocs; n++)); do
    qui=$(cat "$tmp/bloc-$n.qui")
    case "$qui" in
        serveur) jouer "$n" serveur caisse1 ;;
        bureau) jouer "$n" bureau responsable ;;
        caisse) for c in caisse1 caisse2; do jouer "$n" "$c" "$c"; done ;;
        poste)
            for p in bureau:responsable caisse1:caisse1 caisse2:caisse2; do
                # The authority's certificate, copied to the post by hand as the page says.
                [ -e "$tmp/${p%%:*}/ac.crt" ] || cp "$tmp/ac/ac.crt" "$tmp/${p%%:*}/ac.crt"
                jouer "$n" "${p%%:*}" "${p#*:}"
            done
            ;;
        *) echec "bloc $n : « $qui » ne dit pas qui le joue" ;;
    esac
    # Once the last till has joined: the shop works, over TLS only.
    if [ "$n" = "$derniere_caisse" ]; then
        verifier_les_sessions boutique
        if (cd / && env -i HOME="$tmp/caisse1" PATH=/usr/bin:/bin psql -X -At \
            "host=localhost port=$port dbname=boutique user=caisse1 sslmode=disable" \
            -c 'SELECT 1') >"$tmp/sortie" 2>&1; then
            echec "une caisse est entrée sans TLS"
        fi
        grep -q 'no encryption' "$tmp/sortie" || echec "sans TLS : $(cat "$tmp/sortie")"
    fi
done

# The backup: readable by its owner alone; restored beside the shop, row for row, the shop left as
# it was but for its mark; the posts then on the restored shop, the former one refusing a till
# that still points to it.
sauvegarde=$tmp/serveur/boutique-$aujourdhui.dump
[ -f "$sauvegarde" ] || echec "aucune sauvegarde $sauvegarde"
droits=$(stat -c %a "$sauvegarde")
[ "$droits" = 600 ] || echec "la sauvegarde est en mode $droits"
lignes="SELECT string_agg(numero || ' ' || cagnotte || ' ' || etat, ', ' ORDER BY position)
    FROM boutique.clients"
[ "$(requete boutique "$lignes")" = "$(requete boutique_2 "$lignes")" ] ||
    echec "la boutique restaurée n'a pas le registre de la sauvegarde"
[ "$(requete boutique_2 "SELECT demenagee FROM boutique.etat")" = f ] ||
    echec "la boutique restaurée n'est pas en service"
[ "$(requete boutique "SELECT demenagee FROM boutique.etat")" = t ] ||
    echec "l'ancienne boutique n'est pas marquée comme ramenée"
for p in bureau caisse1 caisse2; do
    grep -q "dbname=boutique_2 " "$tmp/$p/boutique/donnee/serveur.conf" ||
        echec "$p ne désigne pas la boutique restaurée"
done
mkdir -p "$tmp/caisse1/oubliee/donnee"
printf '%s\n' "host=localhost dbname=boutique user=caisse1 sslmode=verify-full" \
    >"$tmp/caisse1/oubliee/donnee/serveur.conf"
if session caisse1 $'2\n1\n0\n100\n100\n9\n0\n' oubliee ||
    ! grep -q "a été ramenée dans les fichiers d'un autre dossier" "$tmp/erreur"; then
    echec "une caisse restée sur l'ancienne boutique n'a pas été refusée : $(cat "$tmp/erreur")"
fi
verifier_les_sessions boutique_2
echo "Recette jouée : $blocs blocs, sur le cluster $version/$cluster (port $port)."
