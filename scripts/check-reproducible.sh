#!/usr/bin/env bash
# Checks that the release packages of the checked-out commit come out the same to the byte:
# clones the commit twice into WORK_DIR (default build/reproducible/), runs scripts/package.sh
# in each clone with its own build folder, time zone and umask, and compares the packages.
#
#   scripts/check-reproducible.sh [WORK_DIR]
#
# Only what is committed is packaged. Exits 0 when every package is the same, 1 otherwise.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$root/build/reproducible}")
commit=$(git -C "$root" rev-parse HEAD)

rm -rf "$work"
mkdir -p "$work"
declare -A zone=([a]=UTC [b]=Asia/Tokyo) mask=([a]=022 [b]=002)
for run in a b; do
    printf '\n== run %s: commit %s in %s (TZ=%s, umask %s)\n' "$run" "$commit" "$work/$run" \
        "${zone[$run]}" "${mask[$run]}"
    git clone -q --no-checkout "$root" "$work/$run/src"
    git -C "$work/$run/src" checkout -q "$commit"
    started=$(date +%s)
    (umask "${mask[$run]}" && TZ=${zone[$run]} VARNOLT_BUILD_DIR=$work/$run/build \
        bash "$work/$run/src/scripts/package.sh" "$work/$run/out") >"$work/$run.log" 2>&1 ||
        { tail -20 "$work/$run.log"; echo "check-reproducible.sh: run $run failed" >&2; exit 1; }
    echo "packaged in $(($(date +%s) - started)) s"
done

printf '\n== the packages\n'
status=0
cd "$work"
for file in a/out/*; do
    name=${file#a/out/}
    if cmp -s "a/out/$name" "b/out/$name"; then
        echo "same: $(sha256sum "a/out/$name" | cut -d' ' -f1)  $name" \
            "($(stat -c %s "a/out/$name") bytes)"
    else
        echo "DIFFERENT: $name"
        status=1
    fi
done
[[ $(ls a/out) == "$(ls b/out)" ]] || { echo "the two runs made different files"; status=1; }
exit "$status"
