#!/bin/bash
# The setup, silent: over an older version, then over the same one, it leaves one entry in the
# programs list and the 64-bit programs in the system folder with Varnolt the current screen
# saver; the saver runs from there; the uninstaller removes every file and key of ours and
# gives the previous screen saver back.
set -euo pipefail
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init package-setup
setup=$(package_file varnolt-VERSION-setup.exe)
package_unzip "$(package_file varnolt-VERSION-win32.zip)" "$E2E_DIR/win32"
package_unzip "$(package_file varnolt-VERSION-win64.zip)" "$E2E_DIR/win64"
# An older release: the same programs under an older version number.
command -v makensis >/dev/null || e2e_fail "makensis is not installed (apt-get install nsis)"
older="$E2E_DIR/varnolt-0.9.0-setup.exe"
makensis -V1 -DVERSION=0.9.0 -DPROGRAMS32="$E2E_DIR/win32" -DPROGRAMS64="$E2E_DIR/win64" \
    -DOUTFILE="$older" "$E2E_ROOT/packaging/varnolt.nsi" || e2e_fail "cannot build $older"

e2e_start_xvfb 1024x768x24
host_prepare_prefix
system32="$WINEPREFIX/drive_c/windows/system32"
uninstaller="$WINEPREFIX/drive_c/Program Files/Varnolt/uninstall.exe"
previous='C:\windows\system32\previous.scr'
e2e_wine reg add "$PACKAGE_DESKTOP_KEY" /v SCRNSAVE.EXE /t REG_SZ /d "$previous" /f >/dev/null
e2e_wine reg add "$PACKAGE_DESKTOP_KEY" /v ScreenSaveActive /t REG_SZ /d 0 /f >/dev/null

package_run_silent "$older"
e2e_expect_eq "exit code of the older setup" 0 "$PACKAGE_STATUS"
e2e_expect_eq "version listed after the older setup" 0.9.0 \
    "$(package_reg_value "$PACKAGE_UNINSTALL_KEY" DisplayVersion /reg:64)"
for run in upgrade again; do
    package_run_silent "$setup"
    e2e_expect_eq "exit code of the setup ($run)" 0 "$PACKAGE_STATUS"
    e2e_expect_eq "entries in the programs list ($run)" 1 "$(package_list_entries)"
done

# What the setup left: the 64-bit programs beside each other in System32, nothing in SysWOW64.
for file in Varnolt.scr Varnolt.dll; do
    cmp -s "$E2E_DIR/win64/$file" "$system32/$file" || e2e_fail "System32\\$file is not win64's"
    [[ ! -e $WINEPREFIX/drive_c/windows/syswow64/$file ]] || e2e_fail "$file in SysWOW64"
done
[[ -f $uninstaller ]] || e2e_fail "no uninstaller at $uninstaller"
while IFS='|' read -r key name expected; do
    e2e_expect_eq "$key\\$name" "$expected" "$(package_reg_value "$key" "$name" /reg:64 || echo '(none)')"
done <<EXPECTED
$PACKAGE_DESKTOP_KEY|SCRNSAVE.EXE|C:\\windows\\system32\\Varnolt.scr
$PACKAGE_DESKTOP_KEY|ScreenSaveActive|1
$PACKAGE_UNINSTALL_KEY|DisplayName|Varnolt screen saver
$PACKAGE_UNINSTALL_KEY|DisplayVersion|$VARNOLT_VERSION
$PACKAGE_UNINSTALL_KEY|Publisher|The Varnolt developers
$PACKAGE_UNINSTALL_KEY|DisplayIcon|C:\\windows\\system32\\Varnolt.scr,0
$PACKAGE_UNINSTALL_KEY|UninstallString|"C:\\Program Files\\Varnolt\\uninstall.exe"
$PACKAGE_OWN_KEY\\Previous screen saver|SCRNSAVE.EXE|$previous
$PACKAGE_OWN_KEY\\Previous screen saver|ScreenSaveActive|0
EXPECTED
size=$(package_reg_value "$PACKAGE_UNINSTALL_KEY" EstimatedSize /reg:64)
e2e_log "EstimatedSize $size"
((size > 100)) || e2e_fail "EstimatedSize is $size KB"

# Started by its path in System32 from a 64-bit process, as 64-bit Windows starts it: the
# wine command's 32-bit loader hands a .scr to a 32-bit start.exe, which would look in SysWOW64.
mkdir -p "$E2E_DIR/loader64"
# A wrapper, not a link: the loader goes by the name it is started under.
printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "$@"\n' >"$E2E_DIR/loader64/wine"
chmod +x "$E2E_DIR/loader64/wine"
PATH="$E2E_DIR/loader64:$PATH" package_expect_saver_runs 'C:\windows\system32\Varnolt.scr'


# The uninstaller runs from a copy of itself in the temporary folder, so its first process
# ends at once; the last thing the copy does is remove the programs-list entry.
package_run_silent "$uninstaller"
e2e_expect_eq "exit code of the uninstaller" 0 "$PACKAGE_STATUS"
gone() { ! package_reg_key_exists "$PACKAGE_UNINSTALL_KEY" /reg:64; }
e2e_poll 30 gone || e2e_fail "the programs-list entry is still there"
for file in "$system32/Varnolt.scr" "$system32/Varnolt.dll" "$uninstaller" "$(dirname "$uninstaller")"; do
    [[ ! -e $file ]] || e2e_fail "$file is left"
done
e2e_expect_eq "entries in the programs list after uninstalling" 0 "$(package_list_entries)"
! package_reg_key_exists "$PACKAGE_OWN_KEY" || e2e_fail "$PACKAGE_OWN_KEY is left"
e2e_expect_eq "SCRNSAVE.EXE after uninstalling" "$previous" \
    "$(package_reg_value "$PACKAGE_DESKTOP_KEY" SCRNSAVE.EXE)"
e2e_expect_eq "ScreenSaveActive after uninstalling" 0 \
    "$(package_reg_value "$PACKAGE_DESKTOP_KEY" ScreenSaveActive)"
