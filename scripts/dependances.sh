#!/usr/bin/env bash
# Installs the Debian packages that one use of the tree needs, when some are missing. As root it
# installs them; otherwise it names them, with the command that installs them, and fails.
#
# Usage: scripts/dependances.sh [GROUPE...]   (no group: all of them)
#   construction   building the programs (libpq, the PostgreSQL client library): make run
#   tests          running the tests, on top of construction, a PostgreSQL server among them:
#                  make test
#   banc           the system-call counts of the benchmark and its PostgreSQL server, on top of
#                  construction: make bench
#   fuzz           the libFuzzer target: scripts/ci-fuzz.sh
#   installation   the installation check and the Debian package: scripts/ci-installation.sh
#   format         the formatting check: scripts/verifier-format.sh
set -euo pipefail

groupes=("$@")
[ ${#groupes[@]} -gt 0 ] || groupes=(construction tests banc fuzz installation format)

paquets=()
for g in "${groupes[@]}"; do
    case "$g" in
        construction) paquets+=(cmake g++ make libpq-dev) ;;
        # GoogleTest; strace for the kills during a save; mount for the full disk; groff for
        # the manual pages; acl (setfacl, getfacl) for the ACLs that a save keeps; the
        # PostgreSQL server (its programs under /usr/lib/postgresql/<version>/bin) that the
        # tests of a shop on a server start for themselves, and openssl, with which the one they
        # start with TLS and the recipe of doc/serveur.md (tests/recette/recette.sh) make their
        # certificates.
        tests) paquets+=(libgtest-dev strace mount groff-base acl postgresql openssl) ;;
        banc) paquets+=(strace postgresql) ;;
        fuzz) paquets+=(clang libclang-rt-14-dev) ;;
        # dpkg-shlibdeps and file, which CPack runs to fill in the package's dependencies;
        # lintian, Debian's check of the package.
        installation) paquets+=(dpkg-dev file lintian) ;;
        format) paquets+=(clang-format git) ;;
        *)
            echo "Groupe inconnu : $g (construction, tests, banc, fuzz, installation, format)" >&2
            exit 2
            ;;
    esac
done

manquants=()
for p in "${paquets[@]}"; do
    [[ " ${manquants[*]} " == *" $p "* ]] && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || manquants+=("$p")
done
[ ${#manquants[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Paquets manquants : ${manquants[*]}" >&2
    echo "Installez-les avec : sudo apt-get install ${manquants[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${manquants[@]}"
