#!/bin/bash
# The setup and the uninstaller where Windows keeps them from changing a file, run as a plain
# account (Wine run by root writes read-only files). A read-only Varnolt.scr is replaced, and
# read-only files of Varnolt's are removed, their attribute cleared. Where a file's permissions
# keep administrators from changing it, the uninstaller says so, not that the file is in use,
# and Retry goes on once they allow it.
set -euo pipefail
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init package-readonly
e2e_start_xvfb 1024x768x24
package_as_plain_account
setup=$E2E_DIR/$(basename "$(package_file varnolt-VERSION-setup.exe)")
cp "$(package_file varnolt-VERSION-setup.exe)" "$setup"
chmod a+r "$setup"
system32="$WINEPREFIX/drive_c/windows/system32"
folder="$WINEPREFIX/drive_c/Program Files/Varnolt"

package_run_silent "$setup"
e2e_expect_eq "exit code of the setup" 0 "$PACKAGE_STATUS"
chmod a-w "$system32/Varnolt.scr"
package_run_silent "$setup"
e2e_expect_eq "exit code of the setup over a read-only Varnolt.scr" 0 "$PACKAGE_STATUS"
e2e_expect_eq "files of ours in System32" "Varnolt.dll Varnolt.scr" "$(cd "$system32" && echo Varnolt.*)"

# Read-only Varnolt.scr and licence go unasked; a Varnolt.dll of root's is named for what it is.
chmod a-w "$system32/Varnolt.scr" "$folder/LICENSE.txt"
owner=$(stat -c %U:%G "$system32/Varnolt.dll")
chown root:root "$system32/Varnolt.dll"
e2e_wine "$folder/uninstall.exe"
package_wait_text "$PACKAGE_UNINSTALL_WINDOW" "Uninstall" 30
package_click "$PACKAGE_UNINSTALL_WINDOW" Uninstall
said='C:\windows\system32\Varnolt.dll cannot be removed: its permissions keep administrators'
package_wait_text "$PACKAGE_UNINSTALL_BOX" "$said from changing it." 20
! grep -q "in use" <<<"$(package_texts "$PACKAGE_UNINSTALL_BOX")" || e2e_fail "the uninstaller calls Varnolt.dll in use"
chown "$owner" "$system32/Varnolt.dll"
package_retry_uninstall "$system32/Varnolt.scr" "$system32/Varnolt.dll" "$folder"
