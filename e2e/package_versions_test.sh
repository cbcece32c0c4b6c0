#!/bin/bash
# The setup and the choice of screen saver across versions: /KEEPSAVER on a first install keeps
# the current screen saver, and so does a silent upgrade while another saver than Varnolt is
# chosen. An older setup over a newer version asks first (No ends it with 1), refuses silently
# with 3, and with /ALLOWDOWNGRADE replaces it in the same folder. Versions compare number by
# number, of any length, a pre-release below its release; one that cannot be read is asked
# about, and a silent setup replaces it with a line in its log. /D= may name the installed
# folder by its short name.
set -euo pipefail
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init package-versions
setup=$(package_file varnolt-VERSION-setup.exe)
package_make_other_release 0.9.0
older=$PACKAGE_OTHER_SETUP

e2e_start_xvfb 1024x768x24
host_prepare_prefix
previous='C:\windows\system32\previous.scr'
e2e_wine reg add "$PACKAGE_DESKTOP_KEY" /v SCRNSAVE.EXE /t REG_SZ /d "$previous" /f >/dev/null

expect_listed() {
    e2e_expect_eq "version listed $1" "$2" \
        "$(package_reg_value "$PACKAGE_UNINSTALL_KEY" DisplayVersion /reg:64)"
    e2e_expect_eq "screen saver $1" "$previous" \
        "$(package_reg_value "$PACKAGE_DESKTOP_KEY" SCRNSAVE.EXE)"
}

package_run_silent "$setup" /KEEPSAVER
e2e_expect_eq "exit code of a first install with /KEEPSAVER" 0 "$PACKAGE_STATUS"
expect_listed "after a first install with /KEEPSAVER" "$VARNOLT_VERSION"
! package_reg_key_exists "$PACKAGE_OWN_KEY" || e2e_fail "a record of the choice was made"
package_run_silent "$setup"
e2e_expect_eq "exit code of the upgrade" 0 "$PACKAGE_STATUS"
expect_listed "after an upgrade while another saver is chosen" "$VARNOLT_VERSION"

# Interactively the older setup asks before it goes on, and No ends it.
e2e_wine_start older "$older"
package_wait_text "Varnolt 0.9.0 Setup" \
    "Varnolt $VARNOLT_VERSION is installed, which is newer than this setup's 0.9.0." 30
package_click "Varnolt 0.9.0 Setup" No
e2e_wait_exit older 20
e2e_expect_eq "exit code of the older setup answered No" 1 "$E2E_STATUS"
package_run_silent "$older"
e2e_expect_eq "exit code of the older setup, silent" 3 "$PACKAGE_STATUS"
expect_listed "after the refused older setups" "$VARNOLT_VERSION"

package_run_silent "$older" /ALLOWDOWNGRADE
e2e_expect_eq "exit code of the older setup with /ALLOWDOWNGRADE" 0 "$PACKAGE_STATUS"
expect_listed "after /ALLOWDOWNGRADE" 0.9.0
e2e_expect_eq "folder after /ALLOWDOWNGRADE" 'C:\Program Files\Varnolt' \
    "$(package_reg_value "$PACKAGE_UNINSTALL_KEY" InstallLocation /reg:64)"
e2e_expect_eq "entries in the programs list" 1 "$(package_list_entries)"
cmp -s "$E2E_DIR/win64/Varnolt.scr" "$WINEPREFIX/drive_c/windows/system32/Varnolt.scr" ||
    e2e_fail "Varnolt.scr is not in System32 after /ALLOWDOWNGRADE"

# What the setup under test makes of the version listed as installed.
version_listed() {
    e2e_wine reg add "$PACKAGE_UNINSTALL_KEY" /v DisplayVersion /d "$1" /f /reg:64 >/dev/null
}
version_listed "x.y"
e2e_wine_start unreadable "$setup"
package_wait_text "$PACKAGE_SETUP_BOX" "Varnolt is installed with a version Setup cannot read, 'x.y'." 30
package_click "$PACKAGE_SETUP_BOX" No
e2e_wait_exit unreadable 20
e2e_expect_eq "exit code of the setup over an unreadable version answered No" 1 "$E2E_STATUS"
while IFS='|' read -r listed expected; do
    version_listed "$listed"
    package_run_silent "$setup"
    e2e_expect_eq "exit code of the setup over version '$listed'" "$expected" "$PACKAGE_STATUS"
done <<CASES
$VARNOLT_VERSION beta|0
$VARNOLT_VERSION-rc.1|0
0$VARNOLT_VERSION.0|0
0.99999999999999999999|0
99999999999999999999.0|3
$VARNOLT_VERSION.1|3
x.y|0
CASES
log=$(find "$WINEPREFIX/drive_c/users" -name 'Varnolt setup.log' -exec cat {} + | tr -d '\r')
grep -qF "the installed version 'x.y' cannot be read as a version" <<<"$log" ||
    e2e_fail "the silent setup over 'x.y' left no line in its log: '$log'"

# The installed folder by its short name (Wine makes its own: PROG~XYZ) is the installed folder.
short=$(e2e_wine cmd /c "dir /x C:\\" | tr -d '\r' |
    awk 'NF >= 3 && $(NF - 1) == "Program" && $NF == "Files" { print $(NF - 2) }')
[[ -n $short ]] || e2e_fail "no short name of C:\\Program Files"
package_run_silent "$setup" "/D=C:\\$short\\Varnolt"
e2e_expect_eq "exit code of the upgrade naming C:\\$short\\Varnolt" 0 "$PACKAGE_STATUS"
e2e_expect_eq "folder after that upgrade" 'C:\Program Files\Varnolt' \
    "$(package_reg_value "$PACKAGE_UNINSTALL_KEY" InstallLocation /reg:64)"
