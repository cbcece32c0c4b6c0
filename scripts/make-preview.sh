#!/usr/bin/env bash
# Makes the saver's preview picture, saver/resources/preview.jpg: frame 500 of the sample
# desktop's burn (burnt through in the middle, flames along the hole's edge), scaled to
# 152 x 112 and saved as a baseline JPEG. The result is committed; run this after a change to
# the effect or the sample desktop and review the picture before committing it.
#
#   scripts/make-preview.sh [OUTPUT]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$root/saver/resources/preview.jpg}
build=$(realpath -m "${VARNOLT_BUILD_DIR:-$root/build}/native")
frame=500

(cd "$root" && cmake --preset native -B "$build" >/dev/null)
cmake --build "$build" --target varnolt-burn >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnolt-preview.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build/tools/burn/varnolt-burn" --desktop "$root/samples/desktop.png" --frames "$frame" \
    --every "$frame" --out "$scratch" >/dev/null
# The frame is 1024 x 768 (4:3) and the preview area 152 x 112: the small difference in shape
# is taken up by scaling, not by cutting off an edge. No progressive scans, no metadata.
convert "$scratch/frame-$(printf %05d "$frame").png" -filter Lanczos -resize '152x112!' \
    -interlace none -sampling-factor 4:2:0 -quality 92 -strip "$scratch/preview.jpg"
mv "$scratch/preview.jpg" "$output"
echo "$output: $(identify -format '%wx%h %m, %b' "$output")"
