#!/usr/bin/env bash
# Builds the Linux programs (Release) and makes the Debian package varnolt_VERSION_ARCH.deb.
#
#   scripts/package-deb.sh [OUT_DIR]
#
# scripts/package.sh runs it after the Windows packages; alone it needs no cross compilers.
# OUT_DIR defaults to out/packages/. The programs are built in BUILD_ROOT/native
# ($VARNOLT_BUILD_DIR or build/, where scripts/test.sh builds natively) and staged with
# `cmake --install`.
# The package's times are SOURCE_DATE_EPOCH's, which defaults to the commit's time, so two runs
# on one commit give the same bytes. Nothing here uses the network.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
buildRoot=${VARNOLT_BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-$root/out/packages}")
jobs=${VARNOLT_CROSS_JOBS:-$(nproc)}
build=$buildRoot/native
debian=$root/packaging/debian

SOURCE_DATE_EPOCH=$(bash "$root/scripts/source-date-epoch.sh")
export SOURCE_DATE_EPOCH
umask 022

step() { printf '\n== %s\n' "$*"; }
fail() { echo "package-deb.sh: $*" >&2; exit 1; }

step "native: build the programs in $build"
# A package holds no sanitizer or fuzzing build, whatever the folder was configured with.
(cd "$root" && cmake --preset native -B "$build" -DVARNOLT_SANITIZE=OFF -DVARNOLT_FUZZ=OFF \
    >/dev/null)
cmake --build "$build" -j "$jobs" --target linux_programs

version=$(cat "$build/packaging/linux/version.txt")
changelogVersion=$(dpkg-parsechangelog -l "$debian/changelog" -S Version)
[[ $changelogVersion == "$version" ]] ||
    fail "packaging/debian/changelog's last entry is $changelogVersion, the project is $version"
arch=$(dpkg --print-architecture)
name=varnolt_${version}_$arch

mkdir -p "$out"
scratch=$(mktemp -d "$out/.package-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# dpkg-shlibdeps wants the package staged where a source package's build would stage it, and
# that package's debian/control beside it.
stage=$scratch/debian/varnolt

step "$name.deb"
DESTDIR=$stage cmake --install "$build" --prefix /usr --strip >/dev/null
doc=$stage/usr/share/doc/varnolt
mkdir -p "$doc"
# Debian wants manuals and changelogs compressed, without gzip's name and time.
find "$stage/usr/share/man" -type f -exec gzip -9n {} +
gzip -9n -c "$debian/changelog" >"$doc/changelog.gz"
# The copyright file carries the project's licence as LICENSE has it, after its title and
# copyright line.
licence=$(sed -n '5,$p' "$root/LICENSE" | sed 's/^$/./; s/^/ /')
awk -v licence="$licence" '$0 == "@LICENSE_TEXT@" { print licence; next } { print }' \
    "$debian/copyright.in" >"$doc/copyright"

# Whatever the checkout's modes, the package's are the usual ones.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
programs=("$stage/usr/libexec/xscreensaver/varnolt" "$stage/usr/bin/varnolt-burn")
chmod 755 "${programs[@]}"
# As Debian's own packages are stripped: without the compiler's notes either.
strip --remove-section=.comment --remove-section=.note "${programs[@]}"

# The libraries' packages come from the dpkg database; the package's root is the folder
# with DEBIAN in it.
mkdir -p "$stage/DEBIAN"
printf 'Source: varnolt\n\nPackage: varnolt\nArchitecture: any\n' >"$scratch/debian/control"
relative=("${programs[@]#"$scratch/"}")
depends=$(cd "$scratch" && dpkg-shlibdeps -O "${relative[@]/#/-e}" |
    sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || fail "dpkg-shlibdeps found no dependencies"

# Installed-Size as dpkg-gencontrol counts it: KiB a file, rounded up, and one an entry else.
installedSize=$(find "$stage" -mindepth 1 -path "$stage/DEBIAN" -prune -o -printf '%y %s\n' |
    awk '$1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }')

(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$stage/DEBIAN/md5sums"
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@INSTALLED_SIZE@|$installedSize|" \
    -e "s|@DEPENDS@|$depends|" -e "s|@HOME_PAGE@|$(cat "$build/packaging/linux/home_page.txt")|" \
    "$debian/control.in" >"$stage/DEBIAN/control"
chmod 644 "$stage/DEBIAN/"*
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

dpkg-deb --root-owner-group -Zxz --build "$stage" "$scratch/$name.deb" >/dev/null
mv -f "$scratch/$name.deb" "$out/$name.deb"
dpkg-deb --contents "$out/$name.deb"
ls -l "$out/$name.deb"
