#!/usr/bin/env bash
# Cross-compiles the Windows programs and their tests for i686 and x86_64 with MinGW-w64 and
# runs every test under Wine: the unit tests, then the end-to-end tests on private Xvfbs.
#
#   scripts/cross-test.sh [BUILD_ROOT]
#
# The builds are the presets mingw-i686 and mingw-x86_64 of CMakePresets.json, in
# BUILD_ROOT/mingw-i686 and BUILD_ROOT/mingw-x86_64 (BUILD_ROOT defaults to build/ in the
# checkout, where the presets put them). VARNOLT_CROSS_ARCHES picks the architectures
# ("i686 x86_64"), VARNOLT_CROSS_JOBS the parallelism (all processors); extra ctest arguments
# may follow in VARNOLT_CTEST_ARGS (for example "-LE e2e" to leave out the end-to-end tests).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
buildRoot=$(realpath -m "${1:-$root/build}")
arches=${VARNOLT_CROSS_ARCHES:-i686 x86_64}
jobs=${VARNOLT_CROSS_JOBS:-$(nproc)}
read -r -a ctestArgs <<<"${VARNOLT_CTEST_ARGS:-}"

step() { printf '\n== %s\n' "$*"; }
elapsed() { echo "$(($(date +%s) - $1)) s"; }

# The shared prefix is made once; this run works in a private copy of it, so that nobody
# else's Wine session can disturb it and ending it at the end ends every process it started.
step "Wine prefix"
started=$(date +%s)
"$root/scripts/wine/prefix" ensure
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnolt-cross-test.XXXXXX")
WINEPREFIX=$("$root/scripts/wine/prefix" clone "$scratch/prefix")
export WINEPREFIX
endPrefix() {
    "$root/scripts/wine/prefix" remove "$WINEPREFIX" || true
    rm -rf "$scratch"
}
trap endPrefix EXIT
echo "$WINEPREFIX ready after $(elapsed "$started")"

for arch in $arches; do
    build="$buildRoot/mingw-$arch"
    step "$arch: configure and build in $build"
    started=$(date +%s)
    (cd "$root" && cmake --preset "mingw-$arch" -B "$build")
    cmake --build "$build" -j "$jobs"
    echo "built after $(elapsed "$started")"
done

# Both architectures test at once, each with half the processors; every end-to-end test owns
# its X server and Wine prefix, so nothing is shared but the read-only prefix they clone.
step "tests under Wine"
perArch=$(((jobs + 1) / 2))
declare -A runs=()
stopRuns() {
    local run
    for run in "${runs[@]}"; do
        kill "$run" 2>/dev/null || true
    done
    exit 130
}
trap stopRuns INT TERM
for arch in $arches; do
    build="$buildRoot/mingw-$arch"
    # By folder: a test preset would run its own folder's tests whatever --test-dir says.
    (cd "$root" && exec ctest --test-dir "$build" --output-on-failure -j "$perArch" \
        "${ctestArgs[@]}") >"$build/ctest.log" 2>&1 &
    runs[$arch]=$!
done

failed=()
for arch in $arches; do
    status=0
    wait "${runs[$arch]}" || status=$?
    step "$arch: tests (log: $buildRoot/mingw-$arch/ctest.log)"
    cat "$buildRoot/mingw-$arch/ctest.log"
    ((status == 0)) || failed+=("$arch")
done

if ((${#failed[@]})); then
    echo "tests under Wine failed for: ${failed[*]}" >&2
    exit 1
fi
