#!/usr/bin/env bash
# CI: builds with the installation preset, installs into a temporary prefix and checks what was
# installed, then builds the Debian package and checks what it holds.
#   scripts/ci-installation.sh [BUILD_DIR]     (default: the installation preset's)
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

prefixe=$(mktemp -d)
essai=$(mktemp -d)
examen=$(mktemp -d)
trap 'rm -rf "$prefixe" "$essai" "$examen"' EXIT

echec=0
manque() { echo "MANQUE : $1" >&2; echec=1; }

"$racine/scripts/dependances.sh" construction installation
build=${1:-$(cmake -P "$racine/cmake/dossier_preset.cmake" installation)}
case "$build" in /*) ;; *) build="$racine/$build" ;; esac

# The product alone: the tests are built and run by `make test`, and the package must not wait
# for them.
(cd "$racine" && cmake --preset installation -B "$build" >/dev/null)
cmake --build "$build" -j "$jobs"

# --- Installation into a temporary prefix ---------------------------------------------------
cmake --install "$build" --prefix "$prefixe" >/dev/null
attendus=(
    bin/boutique
    bin/boutique-init
    share/man/fr/man1/boutique.1.gz
    share/man/fr/man1/boutique-init.1.gz
    share/man/man1/boutique.1.gz
    share/man/man1/boutique-init.1.gz
    share/boutique/exemple/donnee/articles.txt
    share/boutique/exemple/donnee/client.txt
    share/doc/boutique/README.md
    share/doc/boutique/copyright
    share/doc/boutique/changelog.gz
)
# The pages of doc/ beside the README, where its links lead.
for page in "$racine"/doc/*.md; do
    attendus+=("share/doc/boutique/doc/$(basename "$page")")
done
for f in "${attendus[@]}"; do
    [ -e "$prefixe/$f" ] || manque "$prefixe/$f"
done
for f in bin/boutique bin/boutique-init; do
    [ -x "$prefixe/$f" ] || manque "$f exécutable"
done
[ ! -e "$prefixe/share/boutique/exemple/donnee/mdp.txt" ] || manque "pas de mdp.txt livré"
cmp -s "$prefixe/share/boutique/exemple/donnee/articles.txt" "$racine/exemple/donnee/articles.txt" ||
    manque "articles.txt installé identique à exemple/donnee"

# The pages installed are those the build made, and each names the version that its program
# prints (the last word of its first line: "boutique 1.0.0", "boutique-init (boutique) 1.0.0"),
# the one the package carries too.
cmp -s <(gzip -dc "$prefixe/share/man/man1/boutique.1.gz") "$build/man/boutique.1" ||
    manque "man1/boutique.1.gz identique à la page construite, $build/man/boutique.1"
version=$("$prefixe/bin/boutique" --version | head -n 1 | awk '{ print $NF }')
for programme in boutique boutique-init; do
    [ "$("$prefixe/bin/$programme" --version | head -n 1 | awk '{ print $NF }')" = "$version" ] ||
        manque "la version $version dans $programme --version"
    gzip -dc "$prefixe/share/man/man1/$programme.1.gz" |
        grep -q "^\.TH [^ ]* 1 \"[0-9]*\" \"boutique $version\" " ||
        manque "la version $version dans l'en-tête de la page de $programme"
done

# man finds the page in the C locale, and the French one where a French locale exists.
if command -v man >/dev/null 2>&1; then
    trouve=$(LC_ALL=C man -M "$prefixe/share/man" -w boutique 2>/dev/null || true)
    [ "$trouve" = "$prefixe/share/man/man1/boutique.1.gz" ] ||
        manque "man boutique en locale C : '$trouve'"
    francaise=$(locale -a 2>/dev/null | grep -i -m1 '^fr_..\.utf-\?8$' || true)
    if [ -n "$francaise" ]; then
        trouve=$(LC_ALL=$francaise man -M "$prefixe/share/man" -w boutique 2>/dev/null || true)
        [ "$trouve" = "$prefixe/share/man/fr/man1/boutique.1.gz" ] ||
            manque "man boutique en locale $francaise : '$trouve'"
    else
        echo "Pas de locale française ici : la recherche de la page française n'est pas essayée."
    fi
fi

# The installed program runs on the installed demo data: a client looks at the catalogue.
cp -r "$prefixe/share/boutique/exemple/donnee" "$essai/"
sortie=$(cd "$essai" && printf '2\n1\n0\n10\n10\n2\n9\n0\n' | "$prefixe/bin/boutique")
grep -q "Liste des articles" <<<"$sortie" || manque "la liste des articles du programme installé"
[[ "$sortie" == *"Au revoir !" ]] || manque "« Au revoir ! » du programme installé"

# --- The Debian package -----------------------------------------------------------------------
rm -f "$build"/boutique_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
paquet=$(ls "$build"/boutique_*.deb)
contenu=$(dpkg-deb -c "$paquet")
echo "$contenu"
for f in "${attendus[@]}"; do
    grep -q " \./usr/$f\$" <<<"$contenu" || manque "/usr/$f dans $(basename "$paquet")"
done
champs=$(dpkg-deb -f "$paquet" Package Version Architecture)
echo "$champs"
grep -q '^Package: boutique$' <<<"$champs" || manque "le champ Package du paquet"
grep -q "^Version: $version\$" <<<"$champs" || manque "la version $version du paquet"
# The PostgreSQL client library, which the programs load when a shop is on a server: from its
# version 14 on (pipeline mode).
dpkg-deb -f "$paquet" Depends | grep -qE '(^|, )libpq5 \(>= 14\)(,|$)' ||
    manque "la dépendance du paquet à libpq5 (>= 14)"

# Debian's own check: not one error or warning, and none of the notes on what this package
# promises (the hardening flags, stripped programs without needless sections). lintian warns when
# it runs as root: as root it runs as the account nobody, on a copy of the package it can read.
cp "$paquet" "$examen/"
chmod -R a+rX "$examen"
compte=()
[ "$(id -u)" -ne 0 ] || compte=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if rapport=$(cd "$examen" && "${compte[@]}" env HOME="$examen" \
    lintian --display-info --fail-on none "$(basename "$paquet")" 2>&1); then
    echo "lintian :"
    echo "${rapport:-rien à signaler}"
    ! grep -qE '^[EW]: ' <<<"$rapport" ||
        manque "un paquet sans erreur ni avertissement de lintian"
    ! grep -qE '^I: [^ ]+ (hardening-[a-z-]+|binary-has-unneeded-section) ' <<<"$rapport" ||
        manque "des programmes durcis et sans section inutile selon lintian"
else
    echo "$rapport" >&2
    manque "le passage de lintian"
fi

if [ "$echec" -ne 0 ]; then
    echo "Installation ou paquet incomplet." >&2
    exit 1
fi
echo "Installation et paquet conformes : $paquet"
