#!/bin/bash
# The release zip of one architecture (win32 or win64): exactly the two programs, a read-me and
# the licence with Windows line endings, the read-me right about what the setup changes and
# saying how to remove the programs and where the licence is, the licence with the full text of
# every licence it names; both programs terminal-server aware; and unzipped together the saver
# runs: /a ends at once with 0 and /s starts the renderer that lies beside it.
set -euo pipefail
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

arch=${1:?usage: package_zip_test.sh win32|win64}
e2e_init "package-zip-$arch"
zip=$(package_file "varnolt-VERSION-$arch.zip")

e2e_expect_eq "files in $(basename "$zip")" "LICENSE.txt README.txt Varnolt.dll Varnolt.scr" \
    "$(unzip -Z1 "$zip" | sort | tr '\n' ' ' | sed 's/ $//')"
dir="$E2E_DIR/unzipped here"
package_unzip "$zip" "$dir"
for text in README.txt LICENSE.txt; do
    lines=$(wc -l <"$dir/$text")
    ((lines > 10)) || e2e_fail "$text has $lines lines"
    e2e_expect_eq "$text lines without CRLF" 0 "$(grep -vc $'\r$' "$dir/$text" || true)"
done
readme=$(tr -d '\r' <"$dir/README.txt")
title=$(head -n 1 <<<"$readme")
[[ $title == "Varnolt $VARNOLT_VERSION "* ]] || e2e_fail "the read-me's title names no version: $title"
e2e_expect_eq "the title's underline" "${title//?/=}" "$(sed -n 2p <<<"$readme")"
for said in "Right-click Varnolt.scr and choose Install" "makes Varnolt the screen saver of the" \
    "Delete Varnolt.scr and Varnolt.dll" "list of installed programs" "LICENSE.txt"; do
    grep -qF "$said" <<<"$readme" || e2e_fail "the read-me does not say '$said'"
done
! grep -q "every user" <<<"$readme" || e2e_fail "the read-me says the setup works for every user"
licence=$(tr -d '\r' <"$dir/LICENSE.txt")
# The licences named and, by a line of each, their texts.
for said in "MIT License" "Copyright (c) The Varnolt developers" "Zope Public License" \
    "GCC Runtime Library Exception" "zlib/libpng" "Common Public License" \
    "Copyright (C) 1999-2006 Igor Pavlov" "Each Contributor must identify itself as the originator" \
    "GCC RUNTIME LIBRARY EXCEPTION" "2. No Weakening of GCC Copyleft." \
    "GNU GENERAL PUBLIC LICENSE" "17. Interpretation of Sections 15 and 16."; do
    grep -qF "$said" <<<"$licence" || e2e_fail "the licence does not say '$said'"
done
# The PE header starts at the offset stored at byte 60: its machine field 4 bytes in, and the
# optional header's DLL characteristics 94 bytes in, where 0x8000 is terminal-server aware.
declare -A expectedMachine=([win32]=014c [win64]=8664)
for program in Varnolt.scr Varnolt.dll; do
    header=$(od -An -tu4 -j60 -N4 "$dir/$program" | tr -d ' ')
    machine=$(od -An -tx2 -j$((header + 4)) -N2 "$dir/$program" | tr -d ' ')
    e2e_expect_eq "machine of $program" "${expectedMachine[$arch]}" "$machine"
    characteristics=$(od -An -tu2 -j$((header + 94)) -N2 "$dir/$program" | tr -d ' ')
    ((characteristics & 0x8000)) || e2e_fail "$program is not terminal-server aware"
done

e2e_start_xvfb 1024x768x24
host_prepare_prefix
status=0
e2e_wine "$dir/Varnolt.scr" /a || status=$?
e2e_expect_eq "exit code of Varnolt.scr /a" 0 "$status"
package_expect_saver_runs "$dir/Varnolt.scr"
