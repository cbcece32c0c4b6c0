#!/bin/bash
# The setup, silent, where a step fails: a folder in the way of Varnolt.dll or of a name it
# writes under first, a full disk while a file is written (a link to /dev/full at the name the
# setup writes it under first), and Varnolt.scr in use (the configure dialog runs it); and on a
# first install, a /D= folder that holds another program's files, a /D= that swallows a switch
# after it, and one longer than Windows takes. Each ends with exit code 2 and leaves the
# previous state: on a first install nothing of ours, over an installed older version its
# files, uninstaller, programs-list entry and current screen saver. A lower-case /d= naming the
# installed folder by another spelling upgrades it; the uninstaller then removes the files of
# the setup's names, read-only leftovers too, and leaves another program's files in its folder.
set -euo pipefail
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init package-refusal
setup=$(package_file varnolt-VERSION-setup.exe)
# The older version's programs differ from the new ones, so that a replaced file shows.
mark_older() {
    local file
    for file in win*/Varnolt.*; do printf 'older' >>"$file"; done
}
package_make_other_release 0.9.0 mark_older
older=$PACKAGE_OTHER_SETUP

e2e_start_xvfb 1024x768x24
host_prepare_prefix
package_use_loader64
system32="$WINEPREFIX/drive_c/windows/system32"
folder="$WINEPREFIX/drive_c/Program Files/Varnolt"
previous='C:\windows\system32\previous.scr'
e2e_wine reg add "$PACKAGE_DESKTOP_KEY" /v SCRNSAVE.EXE /t REG_SZ /d "$previous" /f >/dev/null

# What a failed run must leave as it found it: our files, names and contents, the registry.
state() {
    (cd "$system32" && ls -d Varnolt.* 2>/dev/null && md5sum Varnolt.scr Varnolt.dll 2>/dev/null)
    (cd "$folder" 2>/dev/null && ls -A && md5sum uninstall.exe) || echo "no $folder"
    for key in "$PACKAGE_UNINSTALL_KEY /reg:64" "$PACKAGE_DESKTOP_KEY" "$PACKAGE_OWN_KEY /s"; do
        # shellcheck disable=SC2086 # the view switch is a word of its own
        e2e_wine reg query $key 2>/dev/null | tr -d '\r' | grep -v '^$' || echo "no $key"
    done
}

# Runs the setup with the failure FIXTURE made (and unmade after); it must fail with 2 and
# leave the state as it was.
expect_refused() {
    local what=$1 before after
    before=$(state)
    "fixture_$2" make
    package_run_silent "$setup"
    "fixture_$2" unmake
    e2e_expect_eq "exit code of the setup with $what" 2 "$PACKAGE_STATUS"
    after=$(state)
    [[ $after == "$before" ]] || e2e_fail "the setup with $what changed what was there:
$(diff <(echo "$before") <(echo "$after"))"
}

# A folder where Varnolt.dll goes, with an installed version's file moved aside meanwhile.
fixture_folder() {
    if [[ $1 == make ]]; then
        [[ ! -e $system32/Varnolt.dll ]] || mv "$system32/Varnolt.dll" "$E2E_DIR/Varnolt.dll.aside"
        mkdir "$system32/Varnolt.dll"
    else
        rmdir "$system32/Varnolt.dll"
        [[ ! -e $E2E_DIR/Varnolt.dll.aside ]] || mv "$E2E_DIR/Varnolt.dll.aside" "$system32/Varnolt.dll"
    fi
}
# A folder at the name the setup writes Varnolt.dll under first.
fixture_folder_new() {
    if [[ $1 == make ]]; then mkdir "$system32/Varnolt.dll.new"; else rmdir "$system32/Varnolt.dll.new"; fi
}
# A folder where the installed Varnolt.dll is moved aside to, once Varnolt.scr is replaced.
fixture_folder_aside() {
    if [[ $1 == make ]]; then mkdir "$system32/Varnolt.dll.old"; else rmdir "$system32/Varnolt.dll.old"; fi
}
fixture_full_dll() {
    if [[ $1 == make ]]; then ln -s /dev/full "$system32/Varnolt.dll.new"; else rm "$system32/Varnolt.dll.new"; fi
}
fixture_full_uninstaller() {
    if [[ $1 == make ]]; then
        mkdir -p "$folder"
        ln -s /dev/full "$folder/uninstall.exe.new"
    else
        rm "$folder/uninstall.exe.new"
    fi
}
fixture_in_use() {
    if [[ $1 == make ]]; then
        PATH=$PACKAGE_LOADER64_PATH e2e_wine_start credits 'C:\windows\system32\Varnolt.scr' /c
        host_wait_processes Varnolt.scr 1 20
    else
        e2e_probe close-box 'Varnolt(ScreenSaver)' >/dev/null
        e2e_wait_exit credits 20
    fi
}

expect_refused "a folder in the way of Varnolt.dll" folder
expect_refused "a full disk writing Varnolt.dll" full_dll
[[ ! -e $folder ]] || e2e_fail "the failed first install left $folder"

# The uninstaller's folder on a first install: never one that holds another program's files.
tools="$WINEPREFIX/drive_c/Tools"
mkdir "$tools"
for file in uninstall.exe LICENSE.txt notes.new notes.old; do echo "not Varnolt's" >"$tools/$file"; done
tree() { (cd "$WINEPREFIX/drive_c" && find . -path ./users -prune -o -path ./windows -prune -o -print | sort &&
    md5sum Tools/*); }
treeBefore=$(tree)
deep='C:'
for _ in 1 2 3 4 5 6; do deep+=\\$(printf 'd%.0s' {1..200}); done
while IFS='|' read -r what folderSwitch; do
    before=$(state)
    package_run_probed "$(e2e_winpath "$setup")" /S "$folderSwitch"
    e2e_expect_eq "exit code of a first install into $what" 2 "$PACKAGE_STATUS"
    e2e_expect_eq "what a first install into $what left" "$before" "$(state)"
done <<CASES
a folder of another program's files|/D=C:\Tools
the Windows folder|/D=C:\windows
Program Files|/D=C:\Program Files
a folder with a switch after it|/D=C:\NL /KEEPSAVER
a folder of ${#deep} characters|/D=$deep
CASES
e2e_expect_eq "C:\\ after the refused first installs" "$treeBefore" "$(tree)"
! package_reg_key_exists "$PACKAGE_OWN_KEY" || e2e_fail "$PACKAGE_OWN_KEY was made"

package_run_silent "$older"
e2e_expect_eq "exit code of the older setup" 0 "$PACKAGE_STATUS"
expect_refused "a folder in the way of Varnolt.dll over an older version" folder
expect_refused "a full disk writing Varnolt.dll over an older version" full_dll
expect_refused "a full disk writing the uninstaller over an older version" full_uninstaller
expect_refused "a folder where the older Varnolt.dll is moved aside" folder_aside
expect_refused "a folder where Varnolt.dll is written first" folder_new
expect_refused "Varnolt.scr in use" in_use
e2e_expect_eq "version listed after the failed upgrades" 0.9.0 \
    "$(package_reg_value "$PACKAGE_UNINSTALL_KEY" DisplayVersion /reg:64)"

# Another spelling of the installed folder, with /d= in lower case: an upgrade.
package_run_probed "$(e2e_winpath "$setup")" /S "/d=c:\\program files\\varnolt\\"
e2e_expect_eq "exit code of the upgrade with /d=" 0 "$PACKAGE_STATUS"
e2e_expect_eq "version listed after the upgrade with /d=" "$VARNOLT_VERSION" \
    "$(package_reg_value "$PACKAGE_UNINSTALL_KEY" DisplayVersion /reg:64)"

# Leftovers of a setup stopped half-way, read-only ones among them, and another program's files.
for file in "$system32/Varnolt.scr.old" "$system32/Varnolt.dll.new" "$folder/LICENSE.txt.old"; do
    echo leftover >"$file"
    chmod a-w "$file"
done
for file in notes.new notes.old readme.txt; do echo "not Varnolt's" >"$folder/$file"; done
cp "$folder/uninstall.exe" "$E2E_DIR/uninstall-copy.exe"
package_run_probed "$(e2e_winpath "$E2E_DIR/uninstall-copy.exe")" /S '_?=C:\Program Files\Varnolt'
e2e_expect_eq "exit code of the uninstaller" 0 "$PACKAGE_STATUS"
e2e_expect_eq "files left in System32 and the uninstaller's folder" "notes.new notes.old readme.txt" \
    "$( (cd "$system32" && ls -d Varnolt.* 2>/dev/null; cd "$folder" && ls) | tr '\n' ' ' | sed 's/ $//')"
