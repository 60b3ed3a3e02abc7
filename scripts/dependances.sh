#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when some are missing.
set -euo pipefail

paquets=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev strace groff-base
         clang libclang-rt-14-dev dpkg-dev file)
manquants=()
for p in "${paquets[@]}"; do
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
