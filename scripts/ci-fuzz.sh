#!/usr/bin/env bash
# Builds the fuzz target over the whole dialogue (clang, libFuzzer, ASan, UBSan) with the fuzz
# preset, in the build directory CMakePresets.json gives it, and runs it for a bounded time from
# the committed seed corpus. Fails on any finding: a crash, a sanitizer report, an input that
# does not end, a data file left malformed.
#
# Usage: scripts/ci-fuzz.sh [SECONDS]   (default 60; FUZZ_JOBS=N runs N fuzzers side by side)
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
duree=${1:-60}
travaux=${FUZZ_JOBS:-1}

"$racine/scripts/dependances.sh" construction fuzz
build=$(cmake -P "$racine/cmake/dossier_preset.cmake" fuzz)

cd "$racine"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"

# New inputs go to a scratch corpus; the committed one is only read.
corpus="$build/corpus"
trouvailles="$build/trouvailles"
mkdir -p "$corpus" "$trouvailles"
cd "$build"
options=(-max_total_time="$duree" -timeout=10 -rss_limit_mb=2048 -max_len=4096
         -print_final_stats=1 -artifact_prefix="$trouvailles/")
if [ "$travaux" -gt 1 ]; then
    options+=(-fork="$travaux" -ignore_crashes=0)
fi
statut=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} "$build/tests/fuzz/fuzz_dialogue" "${options[@]}" \
    "$corpus" "$racine/tests/fuzz/corpus" || statut=$?

if [ "$statut" -ne 0 ] || [ -n "$(ls -A "$trouvailles")" ]; then
    echo "Le fuzzing a trouvé un défaut (statut $statut) ; entrées dans $trouvailles :" >&2
    ls -l "$trouvailles" >&2
    exit 1
fi
echo "Fuzzing : aucun défaut en $duree s."
