#!/usr/bin/env bash
# Installs what the build needs, then builds and runs every test: the native build, the style
# and static checks, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer with
# long burns of odd-sized pictures, the fuzz programs for a bounded time, and both Windows builds
# with their unit and end-to-end tests under Wine, and the release packages with their tests
# under Wine and, for the Debian package, under a real xscreensaver daemon.
#
# Each build is configured by a preset of CMakePresets.json, in BUILD_ROOT/PRESET; BUILD_ROOT
# is $VARNOLT_BUILD_DIR, else build/ in the checkout, where the presets put their folders. The
# tests are run by folder, with the test presets' filters: a test preset always runs the tests
# of its own preset's folder, whatever --test-dir says, so it cannot serve another BUILD_ROOT.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${VARNOLT_BUILD_DIR:-$root/build}")
jobs=$(nproc)
cd "$root"

bash "$root/scripts/setup.sh"

step() { printf '\n== %s\n' "$*"; }

step "native build and tests"
cmake --preset native -B "$build/native"
cmake --build "$build/native" -j "$jobs"
ctest --test-dir "$build/native" --output-on-failure -j "$jobs"

step "style and static checks: clang-format, and clang-tidy on the native and Windows files"
started=$(date +%s)
VARNOLT_LINT_JOBS=$jobs bash "$root/scripts/lint.sh" "$build"
echo "checked in $(($(date +%s) - started)) s"

step "benchmarks, one short pass each so that they keep working"
"$build/native/renderer/effect/bench/render_frame_bench" --benchmark_repetitions=2 \
  --benchmark_min_time=0.05
"$build/native/renderer/display/bench/row_convert_bench" --benchmark_repetitions=2 \
  --benchmark_min_time=0.05
"$build/native/saver/credits/bench/text_fire_bench" --benchmark_repetitions=2 \
  --benchmark_min_time=0.05

step "sanitizer build and tests, with 5000-frame burns"
cmake --preset sanitize -B "$build/sanitize"
cmake --build "$build/sanitize" -j "$jobs"
VARNOLT_BURN_FRAMES=5000 ctest --test-dir "$build/sanitize" --output-on-failure -j "$jobs"

step "fuzzing: each libFuzzer program for a bounded time under the sanitizers"
cmake --preset fuzz -B "$build/fuzz"
cmake --build "$build/fuzz" --target fuzz_targets -j "$jobs"
ctest --test-dir "$build/fuzz" -L fuzz --output-on-failure -j "$jobs"

step "Windows builds, tests under Wine"
bash "$root/scripts/cross-test.sh" "$build"

step "release packages, and their tests under Wine"
started=$(date +%s)
bash "$root/scripts/package.sh" "$build/packages"
VARNOLT_PACKAGES="$build/packages" ctest --test-dir "$build/mingw-x86_64" -L package \
  --output-on-failure -j "$jobs"
VARNOLT_PACKAGES="$build/packages" ctest --test-dir "$build/native" -L package --output-on-failure
echo "packages made and tested in $(($(date +%s) - started)) s"
