#!/usr/bin/env bash
# Makes the animation at the top of the README, samples/burn.webp: the first 20 seconds of the
# sample desktop's burn, 512 x 384 at 10 frames a second, as a looping lossy WebP made by
# varnolt-burn itself. The result is committed; run this after a change to the effect or the
# sample desktop and look at it before committing it.
#
#   scripts/make-readme-burn.sh [OUTPUT]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$root/samples/burn.webp}
build=$(realpath -m "${VARNOLT_BUILD_DIR:-$root/build}/native")

(cd "$root" && cmake --preset native -B "$build" >/dev/null)
cmake --build "$build" --target varnolt-burn >/dev/null
# Quality 60 keeps it near 1.3 MB, small enough to load with the page.
"$build/tools/burn/varnolt-burn" "$root/samples/desktop.png" --frames 1200 --every 6 \
    --size 512x384 --webp "$output" --quality 60 --quiet
echo "$output: $(stat -c %s "$output") bytes"
