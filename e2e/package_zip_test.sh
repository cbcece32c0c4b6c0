#!/bin/bash
# The release zip of one architecture (win32 or win64): exactly the two programs and a read-me
# with Windows line endings, and unzipped together the saver runs: /a ends at once with 0 and
# /s starts the renderer that lies beside it.
set -euo pipefail
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

arch=${1:?usage: package_zip_test.sh win32|win64}
e2e_init "package-zip-$arch"
zip=$(package_file "varnolt-VERSION-$arch.zip")

e2e_expect_eq "files in $(basename "$zip")" "README.txt Varnolt.dll Varnolt.scr" \
    "$(unzip -Z1 "$zip" | sort | tr '\n' ' ' | sed 's/ $//')"
dir="$E2E_DIR/unzipped here"
package_unzip "$zip" "$dir"
lines=$(wc -l <"$dir/README.txt")
((lines > 10)) || e2e_fail "the read-me has $lines lines"
e2e_expect_eq "read-me lines without CRLF" 0 "$(grep -vc $'\r$' "$dir/README.txt" || true)"
grep -q "Right-click Varnolt.scr and choose Install" "$dir/README.txt" ||
    e2e_fail "the read-me does not say how to install by hand"
grep -q "^Varnolt $VARNOLT_VERSION " "$dir/README.txt" || e2e_fail "the read-me names no version"
# The machine field of the PE header, which starts at the offset stored at byte 60.
header=$(od -An -tu4 -j60 -N4 "$dir/Varnolt.scr" | tr -d ' ')
machine=$(od -An -tx2 -j$((header + 4)) -N2 "$dir/Varnolt.scr" | tr -d ' ')
declare -A expectedMachine=([win32]=014c [win64]=8664)
e2e_expect_eq "machine of Varnolt.scr" "${expectedMachine[$arch]}" "$machine"

e2e_start_xvfb 1024x768x24
host_prepare_prefix
status=0
e2e_wine "$dir/Varnolt.scr" /a || status=$?
e2e_expect_eq "exit code of Varnolt.scr /a" 0 "$status"
package_expect_saver_runs "$dir/Varnolt.scr"
