#!/bin/bash
# The setup, silent, on 32-bit Windows (a 32-bit Wine prefix): the 32-bit programs go into
# System32 with Varnolt the current screen saver, the uninstaller into the folder /D= names,
# the programs list counts what this architecture installs; the saver runs its renderer from
# there, and the uninstaller leaves neither file nor key of ours.
set -euo pipefail
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init package-setup-win32
setup=$(package_file varnolt-VERSION-setup.exe)
package_unzip "$(package_file varnolt-VERSION-win32.zip)" "$E2E_DIR/win32"

# The shared prefix is 64-bit; this test makes a 32-bit one of its own, which takes Wine 10-20 s,
# and ends it itself (scripts/wine/prefix removes only prefixes it made).
cloned=$WINEPREFIX
WINEPREFIX="$E2E_DIR/prefix32"
env -u DISPLAY WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" \
    wineboot -i </dev/null >"$E2E_DIR/wineboot.log" 2>&1 || e2e_fail "wineboot failed"
WINEDEBUG=-all wineserver -w
e2e_start_xvfb 1024x768x24
host_prepare_prefix
system32="$WINEPREFIX/drive_c/windows/system32"
[[ ! -d $WINEPREFIX/drive_c/windows/syswow64 ]] || e2e_fail "the prefix is not a 32-bit one"

package_run_silent "$setup" '/D=C:\Varnolt'
e2e_expect_eq "exit code of the setup" 0 "$PACKAGE_STATUS"
for file in Varnolt.scr Varnolt.dll; do
    cmp -s "$E2E_DIR/win32/$file" "$system32/$file" || e2e_fail "System32\\$file is not win32's"
done
folder="$WINEPREFIX/drive_c/Varnolt"
uninstaller="$folder/uninstall.exe"
[[ -f $uninstaller ]] || e2e_fail "no uninstaller in the folder /D= names"
e2e_expect_eq "EstimatedSize" "$(printf '0x%x' "$(package_kb "$system32"/Varnolt.{scr,dll} "$folder"/*)")" \
    "$(package_reg_value "$PACKAGE_UNINSTALL_KEY" EstimatedSize)"
e2e_expect_eq "SCRNSAVE.EXE" 'C:\windows\system32\Varnolt.scr' \
    "$(package_reg_value "$PACKAGE_DESKTOP_KEY" SCRNSAVE.EXE)"
e2e_expect_eq "entries in the programs list" 1 "$(e2e_wine reg query \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r' |
    grep -c '^ *DisplayName *REG_SZ *Varnolt' || true)"

# No probe of this architecture here: the renderer shows by its window, captioned "test".
e2e_wine_start saver 'C:\windows\system32\Varnolt.scr' /s
e2e_wait_window test 30 >/dev/null
xdotool mousemove 500 400
e2e_wait_exit saver 20
e2e_expect_eq "exit code of the saver" 0 "$E2E_STATUS"
e2e_wait_no_window test 10

package_run_silent "$uninstaller"
gone() { ! package_reg_key_exists "$PACKAGE_UNINSTALL_KEY"; }
e2e_poll 30 gone || e2e_fail "the programs-list entry is still there"
for file in "$system32/Varnolt.scr" "$system32/Varnolt.dll" "$(dirname "$uninstaller")"; do
    [[ ! -e $file ]] || e2e_fail "$file is left"
done
! package_reg_key_exists "$PACKAGE_OWN_KEY" || e2e_fail "$PACKAGE_OWN_KEY is left"
! package_reg_value "$PACKAGE_DESKTOP_KEY" SCRNSAVE.EXE >/dev/null || e2e_fail "SCRNSAVE.EXE is left"

"$E2E_WINE/prefix" stop "$WINEPREFIX"
WINEPREFIX=$cloned
