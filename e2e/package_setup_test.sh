#!/bin/bash
# The setup, silent, on 64-bit Windows, and its version record. Over an older version installed
# with its uninstaller in a folder of the administrator's choice (/D=), an upgrade keeps that
# folder and leaves one entry in the programs list, the 64-bit programs in System32 and Varnolt
# the current screen saver; it refuses another folder, a /D= it cannot honour and the older
# version. The saver runs from System32. While the configure dialog (/c) holds Varnolt.scr, the
# uninstaller removes the rest, leaves Varnolt.scr to Windows at the next restart and ends with
# 3010; the previous screen saver comes back with its value type. A setup run again before the
# restart takes Varnolt.scr out of what the restart removes, so Varnolt stays installed.
set -euo pipefail
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init package-setup
setup=$(package_file varnolt-VERSION-setup.exe)
package_make_other_release 0.9.0
older=$PACKAGE_OTHER_SETUP

e2e_start_xvfb 1024x768x24
host_prepare_prefix
# The setup's own version record, as its Properties show it.
while IFS='|' read -r name expected; do
    e2e_expect_eq "the setup's $name" "$expected" "$(e2e_probe file-version "$(e2e_winpath "$setup")" "$name")"
done <<EXPECTED
FileDescription|Varnolt screen saver setup
FileVersion|$VARNOLT_VERSION
ProductVersion|$VARNOLT_VERSION
CompanyName|The Varnolt developers
LegalCopyright|Copyright (c) The Varnolt developers
EXPECTED
system32="$WINEPREFIX/drive_c/windows/system32"
folder="$WINEPREFIX/drive_c/Varnolt"
uninstaller="$folder/uninstall.exe"
previous='%SystemRoot%\system32\previous.scr'
e2e_wine reg add "$PACKAGE_DESKTOP_KEY" /v SCRNSAVE.EXE /t REG_EXPAND_SZ /d "$previous" /f >/dev/null
e2e_wine reg add "$PACKAGE_DESKTOP_KEY" /v ScreenSaveActive /t REG_SZ /d 0 /f >/dev/null

package_run_silent "$older" '/D=C:\Varnolt'
e2e_expect_eq "exit code of the older setup" 0 "$PACKAGE_STATUS"
e2e_expect_eq "version listed after the older setup" 0.9.0 \
    "$(package_reg_value "$PACKAGE_UNINSTALL_KEY" DisplayVersion /reg:64)"
for run in upgrade again; do
    package_run_silent "$setup"
    e2e_expect_eq "exit code of the setup ($run)" 0 "$PACKAGE_STATUS"
    e2e_expect_eq "entries in the programs list ($run)" 1 "$(package_list_entries)"
done
# What an upgrade cannot keep its promises with, it refuses with nothing changed.
while IFS='|' read -r what expected program args; do
    package_run_silent "${!program}" ${args:+"$args"}
    e2e_expect_eq "exit code of the setup given $what" "$expected" "$PACKAGE_STATUS"
done <<CASES
another folder|2|setup|/D=C:\\Elsewhere
a folder that is no full path|2|setup|/D=Elsewhere
an older version|3|older|
CASES
[[ ! -e $WINEPREFIX/drive_c/Elsewhere ]] || e2e_fail "the refused setup made C:\\Elsewhere"

# What the setup left: the 64-bit programs beside each other in System32, nothing in SysWOW64,
# the uninstaller and the licence in the first install's folder, no file under a temporary name.
for file in Varnolt.scr Varnolt.dll; do
    cmp -s "$E2E_DIR/win64/$file" "$system32/$file" || e2e_fail "System32\\$file is not win64's"
    [[ ! -e $WINEPREFIX/drive_c/windows/syswow64/$file ]] || e2e_fail "$file in SysWOW64"
done
[[ -f $uninstaller ]] || e2e_fail "no uninstaller at $uninstaller"
e2e_expect_eq "the uninstaller's FileDescription" "Varnolt uninstaller" \
    "$(e2e_probe file-version "$(e2e_winpath "$uninstaller")" FileDescription)"
cmp -s "$E2E_DIR/win64/LICENSE.txt" "$folder/LICENSE.txt" || e2e_fail "no licence beside the uninstaller"
[[ ! -e $WINEPREFIX/drive_c/Program\ Files/Varnolt ]] || e2e_fail "the upgrade moved to Program Files"
mapfile -t left < <(cd "$system32" && ls -d Varnolt.*; cd "$folder" && ls)
e2e_expect_eq "files of ours" "Varnolt.dll Varnolt.scr LICENSE.txt uninstall.exe" "${left[*]}"
while IFS='|' read -r key name expected; do
    e2e_expect_eq "$key\\$name" "$expected" "$(package_reg_value "$key" "$name" /reg:64 || echo '(none)')"
done <<EXPECTED
$PACKAGE_DESKTOP_KEY|SCRNSAVE.EXE|C:\\windows\\system32\\Varnolt.scr
$PACKAGE_DESKTOP_KEY|ScreenSaveActive|1
$PACKAGE_UNINSTALL_KEY|DisplayName|Varnolt screen saver
$PACKAGE_UNINSTALL_KEY|DisplayVersion|$VARNOLT_VERSION
$PACKAGE_UNINSTALL_KEY|Publisher|The Varnolt developers
$PACKAGE_UNINSTALL_KEY|DisplayIcon|C:\\windows\\system32\\Varnolt.scr,0
$PACKAGE_UNINSTALL_KEY|InstallLocation|C:\\Varnolt
$PACKAGE_UNINSTALL_KEY|UninstallString|"C:\\Varnolt\\uninstall.exe"
$PACKAGE_UNINSTALL_KEY|QuietUninstallString|"C:\\Varnolt\\uninstall.exe" /S
$PACKAGE_UNINSTALL_KEY|EstimatedSize|$(printf '0x%x' "$(package_kb "$system32"/Varnolt.{scr,dll} "$folder"/*)")
$PACKAGE_OWN_KEY\\Previous screen saver|SCRNSAVE.EXE|$previous
$PACKAGE_OWN_KEY\\Previous screen saver|ScreenSaveActive|0
EXPECTED
e2e_expect_eq "type of the recorded screen saver" REG_EXPAND_SZ \
    "$(package_reg_type "$PACKAGE_OWN_KEY\\Previous screen saver" SCRNSAVE.EXE)"

package_use_loader64
PATH=$PACKAGE_LOADER64_PATH package_expect_saver_runs 'C:\windows\system32\Varnolt.scr'

# The screen-saver settings' configure button holds Varnolt.scr open while the uninstaller runs.
# Run from a copy outside its folder with _?=, the uninstaller is waited for and its exit code
# seen, as an administrator's script runs it.
PATH=$PACKAGE_LOADER64_PATH e2e_wine_start credits 'C:\windows\system32\Varnolt.scr' /c
host_wait_processes Varnolt.scr 1 20
cp "$uninstaller" "$E2E_DIR/uninstall-copy.exe"
package_run_probed "$(e2e_winpath "$E2E_DIR/uninstall-copy.exe")" /S '_?=C:\Varnolt'
e2e_expect_eq "exit code of the uninstaller with Varnolt.scr in use" 3010 "$PACKAGE_STATUS"
[[ -f $system32/Varnolt.scr ]] || e2e_fail "Varnolt.scr went while in use"
for file in "$system32/Varnolt.dll" "$folder"; do
    [[ ! -e $file ]] || e2e_fail "$file is left"
done
pending=$(package_reg_value 'HKLM\System\CurrentControlSet\Control\Session Manager' \
    PendingFileRenameOperations || true)
[[ $pending == *'C:\windows\system32\Varnolt.scr'* ]] ||
    e2e_fail "Varnolt.scr is not removed at the restart: '$pending'"
e2e_expect_eq "entries in the programs list after uninstalling" 0 "$(package_list_entries)"
! package_reg_key_exists "$PACKAGE_OWN_KEY" || e2e_fail "$PACKAGE_OWN_KEY is left"
while IFS='|' read -r name type data; do
    e2e_expect_eq "$name after uninstalling" "$type $data" \
        "$(package_reg_type "$PACKAGE_DESKTOP_KEY" "$name") $(package_reg_value "$PACKAGE_DESKTOP_KEY" "$name")"
done <<EXPECTED
SCRNSAVE.EXE|REG_EXPAND_SZ|$previous
ScreenSaveActive|REG_SZ|0
EXPECTED

# Installed again before the restart, Varnolt is no longer in what the restart removes.
e2e_probe close-box 'Varnolt(ScreenSaver)' >/dev/null
e2e_wait_exit credits 20
package_run_silent "$setup" '/D=C:\Varnolt'
e2e_expect_eq "exit code of the setup before the restart" 0 "$PACKAGE_STATUS"
pending=$(package_reg_value 'HKLM\System\CurrentControlSet\Control\Session Manager' \
    PendingFileRenameOperations || true)
[[ $pending != *'Varnolt'* ]] || e2e_fail "the restart still removes a file of Varnolt's: '$pending'"
"$E2E_WINE/prefix" stop "$WINEPREFIX"
e2e_wine wineboot -r >/dev/null 2>&1 || e2e_fail "wineboot -r failed"
for file in Varnolt.scr Varnolt.dll; do
    cmp -s "$E2E_DIR/win64/$file" "$system32/$file" || e2e_fail "System32\\$file is not win64's after the restart"
done
[[ -f $uninstaller ]] || e2e_fail "no uninstaller after the restart"
e2e_expect_eq "entries in the programs list after the restart" 1 "$(package_list_entries)"
