#!/usr/bin/env bash
# Prints the time the release packages are dated with, in seconds since 1970: SOURCE_DATE_EPOCH
# when it is set, else the checked-out commit's time, else (outside a git checkout) the time of
# the Debian changelog's last entry. The package scripts stamp every file with it.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
    echo "$SOURCE_DATE_EPOCH"
elif ! git -C "$root" log -1 --format=%ct 2>/dev/null; then
    dpkg-parsechangelog -l "$root/packaging/debian/changelog" -S Timestamp
fi
