#!/bin/bash
# The setup and the uninstaller as a user reads them, at 150 % (144 dots per inch): the pages
# laid out at that scale, the project's branding, the licence, the space this architecture
# takes, the account Varnolt becomes the screen saver of, a fresh install's details, and the
# uninstaller naming System32. While a setup or the uninstaller runs, a second setup ends at
# once with 1618, interactively after saying why. A folder in the way of a name the setup
# writes under first is named, and the setup ends with 2. With Varnolt.scr in use (the
# configure dialog) the setup names it and Cancel ends it with 1; the uninstaller names it and
# offers Retry and Cancel: Cancel removes nothing, Retry once it is closed removes it all.
set -euo pipefail
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init package-pages
setup=$(package_file varnolt-VERSION-setup.exe)
e2e_start_xvfb 1024x768x24
e2e_wine reg add "$PACKAGE_DESKTOP_KEY" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
host_prepare_prefix
package_use_loader64
system32="$WINEPREFIX/drive_c/windows/system32"
folder="$WINEPREFIX/drive_c/Program Files/Varnolt"
window=$PACKAGE_SETUP_WINDOW

expect_shown() {
    local what=$1 texts=$2 said
    shift 2
    for said in "$@"; do
        grep -qF -- "$said" <<<"$texts" || e2e_fail "$what does not show '$said': $texts"
    done
}

e2e_wine_start setup "$setup"
package_wait_text "$window" "License Agreement" 30
# One setup at a time: a second, silent or not, ends at once.
package_run_probed "$(e2e_winpath "$setup")" /S
e2e_expect_eq "exit code of a silent setup while another runs" 1618 "$PACKAGE_STATUS"
e2e_wine_start second "$setup"
package_wait_text "$PACKAGE_SETUP_BOX" "Another setup or uninstaller of Varnolt is running." 30
package_click "$PACKAGE_SETUP_BOX" OK
e2e_wait_exit second 20
e2e_expect_eq "exit code of a second setup" $((1618 % 256)) "$E2E_STATUS"
texts=$(package_texts "$window")
expect_shown "the licence page" "$texts" "Varnolt $VARNOLT_VERSION" "MIT License" \
    "Copyright (c) The Varnolt developers" "Zope Public License"
! grep -q "Nullsoft Install System" <<<"$texts" || e2e_fail "the pages show NSIS's branding"
# Laid out for 144 dots per inch; unaware of the scale, the setup's window is 503 pixels wide.
read -r left _ right _ <<<"$(e2e_probe window-rect "$window")"
((right - left > 700)) || e2e_fail "the setup's window is $((right - left)) pixels wide at 150 %"

package_click "$window" "Next >"
package_wait_text "$window" "Space required:" 20
components=$(package_texts "$window")
expect_shown "the components page" "$components" "item: [5] Varnolt screen saver" \
    "item: [2] Make Varnolt the screen saver of "
! grep -q "the account Setup runs as" <<<"$components" ||
    e2e_fail "the setup could not tell the account: $components"

package_click "$window" Install
package_wait_text "$window" "Installation Complete" 30
rows=$(package_texts "$window" | grep '^row: ')
expect_shown "the details" "$rows" 'row: Installing Varnolt.scr and Varnolt.dll into C:\windows\system32' \
    'row: Making Varnolt the screen saver of '
! grep -q "Delete file" <<<"$rows" || e2e_fail "a fresh install's details delete files: $rows"
package_click "$window" "Next >"
package_wait_text "$window" "Varnolt is now the screen saver of the account" 20
package_click "$window" Finish
e2e_wait_exit setup 20
e2e_expect_eq "exit code of the setup" 0 "$E2E_STATUS"
installed=$(package_kb "$system32"/Varnolt.{scr,dll} "$folder"/*)
expect_shown "the components page" "$components" "Space required: $installed.0 KB"

# Runs the setup again as far as its first message box, which must show TEXT.
setup_again() {
    e2e_wine_start again "$setup"
    package_wait_text "$window" "License Agreement" 30
    package_click "$window" "Next >"
    package_wait_text "$window" "Space required:" 20
    package_click "$window" Install
    package_wait_text "$PACKAGE_SETUP_BOX" "$1" 20
}
# Ends the setup run again, stopped: only Cancel is left; its exit code must be EXPECTED.
setup_stopped() {
    package_wait_text "$window" "Installation Aborted" 20
    package_click "$window" Cancel
    e2e_wait_exit again 20
    e2e_expect_eq "exit code of the setup $1" "$2" "$E2E_STATUS"
}
mkdir "$system32/Varnolt.dll.new"
setup_again 'Setup cannot write C:\windows\system32\Varnolt.dll.new: a folder of that name is in the way.'
package_click "$PACKAGE_SETUP_BOX" OK
setup_stopped "with a folder in the way" 2
rmdir "$system32/Varnolt.dll.new"

# The configure dialog holds Varnolt.scr. The uninstaller hands over to a copy of itself that
# shows the pages, so its own process ends at once.
PATH=$PACKAGE_LOADER64_PATH e2e_wine_start credits 'C:\windows\system32\Varnolt.scr' /c
host_wait_processes Varnolt.scr 1 20
setup_again 'C:\windows\system32\Varnolt.scr is in use, so Setup cannot replace it.'
package_click "$PACKAGE_SETUP_BOX" Cancel
setup_stopped "cancelled" 1
uninstall() {
    e2e_wine "$folder/uninstall.exe"
    package_wait_text "$PACKAGE_UNINSTALL_WINDOW" \
        'Varnolt.scr and Varnolt.dll from the system folder C:\windows\system32' 30
    package_click "$PACKAGE_UNINSTALL_WINDOW" Uninstall
    package_wait_text "$PACKAGE_UNINSTALL_BOX" \
        'C:\windows\system32\Varnolt.scr is in use, so it cannot be removed.' 20
}
uninstall
package_run_probed "$(e2e_winpath "$setup")" /S
e2e_expect_eq "exit code of a silent setup while the uninstaller runs" 1618 "$PACKAGE_STATUS"
package_click "$PACKAGE_UNINSTALL_BOX" Cancel
package_wait_text "$PACKAGE_UNINSTALL_WINDOW" "Uninstall was not completed successfully." 20
# After a stop only Cancel ends it.
package_click "$PACKAGE_UNINSTALL_WINDOW" Cancel
e2e_wait_no_window "$PACKAGE_UNINSTALL_WINDOW" 20
for file in "$system32/Varnolt.scr" "$system32/Varnolt.dll" "$folder/uninstall.exe"; do
    [[ -f $file ]] || e2e_fail "the cancelled uninstaller removed $file"
done
e2e_expect_eq "entries in the programs list after Cancel" 1 "$(package_list_entries)"

uninstall
e2e_probe close-box 'Varnolt(ScreenSaver)' >/dev/null
e2e_wait_exit credits 20
package_retry_uninstall "$system32/Varnolt.scr" "$system32/Varnolt.dll" "$folder"
