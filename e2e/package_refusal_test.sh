#!/bin/bash
# The setup, silent, where it cannot write one of its files (a folder stands in the way of
# Varnolt.dll): it fails with a nonzero exit code and leaves nothing, neither a file nor a key,
# and the current screen saver as it was.
set -euo pipefail
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init package-refusal
setup=$(package_file varnolt-VERSION-setup.exe)
e2e_start_xvfb 1024x768x24
host_prepare_prefix
system32="$WINEPREFIX/drive_c/windows/system32"
previous='C:\windows\system32\previous.scr'
e2e_wine reg add "$PACKAGE_DESKTOP_KEY" /v SCRNSAVE.EXE /t REG_SZ /d "$previous" /f >/dev/null
mkdir "$system32/Varnolt.dll"

package_run_silent "$setup"
((PACKAGE_STATUS != 0)) || e2e_fail "the setup succeeded where it could not write"
[[ ! -e $system32/Varnolt.scr ]] || e2e_fail "Varnolt.scr was installed"
[[ -z $(ls -A "$system32/Varnolt.dll") ]] || e2e_fail "something was written into the folder"
[[ ! -e $WINEPREFIX/drive_c/Program\ Files/Varnolt ]] || e2e_fail "the uninstaller's folder was made"
e2e_expect_eq "entries in the programs list" 0 "$(package_list_entries)"
! package_reg_key_exists "$PACKAGE_OWN_KEY" || e2e_fail "$PACKAGE_OWN_KEY was made"
e2e_expect_eq "SCRNSAVE.EXE" "$previous" "$(package_reg_value "$PACKAGE_DESKTOP_KEY" SCRNSAVE.EXE)"
