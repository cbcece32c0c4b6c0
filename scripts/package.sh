#!/usr/bin/env bash
# Builds the Windows programs for i686 and x86_64 (Release) and makes the release packages:
# varnolt-VERSION-win32.zip, varnolt-VERSION-win64.zip and varnolt-VERSION-setup.exe, and then
# the Debian package (scripts/package-deb.sh).
#
#   scripts/package.sh [OUT_DIR]
#
# OUT_DIR defaults to out/packages/ in the checkout. The programs are built in the same folders
# as scripts/cross-test.sh uses (BUILD_ROOT/mingw-i686 and mingw-x86_64, BUILD_ROOT being
# $VARNOLT_BUILD_DIR or build/), so after the cross tests nothing is built again.
# VARNOLT_CROSS_JOBS sets the build's parallelism (all processors).
# Two runs on one commit give the same bytes: every time inside the packages is
# SOURCE_DATE_EPOCH's, the commit's time unless it is set.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
buildRoot=${VARNOLT_BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-$root/out/packages}")
jobs=${VARNOLT_CROSS_JOBS:-$(nproc)}

bash "$root/scripts/setup.sh"

SOURCE_DATE_EPOCH=$(bash "$root/scripts/source-date-epoch.sh")
export SOURCE_DATE_EPOCH

step() { printf '\n== %s\n' "$*"; }

declare -A packageArch=([i686]=win32 [x86_64]=win64)
for arch in i686 x86_64; do
    build="$buildRoot/mingw-$arch"
    step "$arch: build the programs in $build"
    (cd "$root" && cmake --preset "mingw-$arch" -B "$build" >/dev/null)
    # The probe too: the package tests drive and read the setup with it (ctest -L package).
    cmake --build "$build" -j "$jobs" --target host renderer varnolt_probe
done

version=$(cat "$buildRoot/mingw-x86_64/packaging/version.txt")
[[ $version == "$(cat "$buildRoot/mingw-i686/packaging/version.txt")" ]] ||
    { echo "package.sh: the two builds disagree on the version; configure them again" >&2; exit 1; }

mkdir -p "$out"
# Everything is made in a scratch folder and moved into place when complete, so a failed run
# leaves no partial package.
scratch=$(mktemp -d "$out/.package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

for arch in i686 x86_64; do
    build="$buildRoot/mingw-$arch"
    name=varnolt-$version-${packageArch[$arch]}
    step "$name.zip"
    stage="$scratch/${packageArch[$arch]}"
    mkdir -p "$stage"
    # The packages carry no symbols: they are half of what the programs weigh.
    "$arch-w64-mingw32-strip" -o "$stage/Varnolt.scr" "$build/saver/Varnolt.scr"
    "$arch-w64-mingw32-strip" -o "$stage/Varnolt.dll" "$build/renderer/Varnolt.dll"
    cp "$build/packaging/README.txt" "$build/packaging/LICENSE.txt" "$stage/"
    # The zip keeps each file's mode and time, the time as local time; the setup the time.
    chmod 644 "$stage"/*
    touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*
    (cd "$stage" && TZ=UTC zip -q -X "$scratch/$name.zip" Varnolt.scr Varnolt.dll README.txt \
        LICENSE.txt)
done

step "varnolt-$version-setup.exe"
makensis -V2 -NOCD -DVERSION="$version" -DPROGRAMS32="$scratch/win32" \
    -DPROGRAMS64="$scratch/win64" -DOUTFILE="$scratch/varnolt-$version-setup.exe" \
    "$root/packaging/varnolt.nsi"

for file in "varnolt-$version-win32.zip" "varnolt-$version-win64.zip" "varnolt-$version-setup.exe"; do
    mv -f "$scratch/$file" "$out/$file"
done

bash "$root/scripts/package-deb.sh" "$out"

step "packages in $out"
(cd "$out" && ls -l "varnolt-$version"-* varnolt_"$version"_*.deb)
