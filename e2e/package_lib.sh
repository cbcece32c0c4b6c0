# What the package tests share: the packages of one version made by scripts/package.sh, and
# the registry and files of the test's Wine prefix as the setup leaves them. Source it before
# lib.sh and host_lib.sh, whose functions it uses.
#
# Environment: VARNOLT_PACKAGES (the folder of the packages, a full path: ctest runs the tests
# in the build folder), VARNOLT_VERSION (their version).
# shellcheck shell=bash disable=SC2034 # its variables are read by the tests that source it

# Without a folder of packages there is nothing to test: the test ends as skipped (77).
if [[ -z ${VARNOLT_PACKAGES:-} ]]; then
    echo "skipped: VARNOLT_PACKAGES names no folder of packages (scripts/package.sh makes them)" >&2
    exit 77
fi
if [[ $VARNOLT_PACKAGES != /* ]]; then
    echo "VARNOLT_PACKAGES=$VARNOLT_PACKAGES is no full path: ctest runs the tests in the build folder" >&2
    exit 2
fi

PACKAGE_UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnolt'
PACKAGE_DESKTOP_KEY='HKCU\Control Panel\Desktop'
PACKAGE_OWN_KEY='HKCU\Software\Varnolt'

# Prints the path of package FILE (its name with VERSION for the version), failing if missing.
package_file() {
    [[ -n ${VARNOLT_VERSION:-} ]] || e2e_fail "VARNOLT_VERSION is not set"
    local path=$VARNOLT_PACKAGES/${1//VERSION/$VARNOLT_VERSION}
    [[ -f $path ]] || e2e_fail "no package $path (run scripts/package.sh)"
    echo "$path"
}

# Unzips package ZIP into folder DIR.
package_unzip() {
    mkdir -p "$2"
    unzip -q "$1" -d "$2" || e2e_fail "cannot unzip $1"
}

# Prints the data of registry value NAME under KEY ("" for the key's default value), or fails
# quietly if there is none. Extra arguments (/reg:32) go to reg.
package_reg_value() {
    local key=$1 name=$2 output
    shift 2
    local select=(/v "$name")
    [[ -n $name ]] || select=(/ve)
    output=$(e2e_wine reg query "$key" "${select[@]}" "$@" 2>/dev/null | tr -d '\r') || return 1
    # reg prints "    NAME    TYPE    DATA"; the data may hold blanks but not four in a row.
    awk -F '    ' 'NF >= 4 { print $4; found = 1; exit } END { exit !found }' <<<"$output"
}

package_reg_key_exists() {
    e2e_wine reg query "$@" >/dev/null 2>&1
}

# Prints how many entries of the programs list, in either registry view, are named Varnolt.
package_list_entries() {
    local view count=0
    for view in /reg:64 /reg:32; do
        count=$((count + $(e2e_wine reg query \
            'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s "$view" 2>/dev/null |
            tr -d '\r' | grep -c '^ *DisplayName *REG_SZ *Varnolt' || true)))
    done
    echo "$count"
}

# Runs setup or uninstaller PROGRAM silently, with ARGS after /S; sets $PACKAGE_STATUS to its
# exit code (modulo 256).
package_run_silent() {
    PACKAGE_STATUS=0
    e2e_wine "$1" /S "${@:2}" >"$E2E_DIR/setup.out" 2>&1 || PACKAGE_STATUS=$?
    e2e_log "$(basename "$1") /S ${*:2} exited with $PACKAGE_STATUS"
}

# Sets $PACKAGE_LOADER64_PATH to a PATH whose wine command starts programs by their path in
# System32 as 64-bit Windows does, from a 64-bit process: the wine command's 32-bit loader
# hands a .scr to a 32-bit start.exe, which would look in SysWOW64.
package_use_loader64() {
    mkdir -p "$E2E_DIR/loader64"
    # A wrapper, not a link: the loader goes by the name it is started under.
    printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "$@"\n' >"$E2E_DIR/loader64/wine"
    chmod +x "$E2E_DIR/loader64/wine"
    PACKAGE_LOADER64_PATH="$E2E_DIR/loader64:$PATH"
}

# The saver started as the system starts it runs its renderer, and moving the pointer out of
# the corner where it parks it ends both with exit code 0.
package_expect_saver_runs() {
    local saver=$1
    e2e_wine_start saver "$saver" /s
    host_wait_processes Varnolt.dll 1 30
    xdotool mousemove 500 400
    e2e_wait_exit saver 20
    e2e_expect_eq "exit code of $saver /s" 0 "$E2E_STATUS"
    host_wait_processes Varnolt.dll 0 10
    host_expect_none_left
}

# The captions of the setup's and the uninstaller's windows (the pages' caption ends in a
# blank), and of their message boxes.
PACKAGE_SETUP_WINDOW="Varnolt ${VARNOLT_VERSION:-} Setup "
PACKAGE_SETUP_BOX="Varnolt ${VARNOLT_VERSION:-} Setup"
PACKAGE_UNINSTALL_WINDOW="Varnolt ${VARNOLT_VERSION:-} Uninstall "
PACKAGE_UNINSTALL_BOX="Varnolt ${VARNOLT_VERSION:-} Uninstall"

# Runs PROGRAM with ARGS through the probe, which puts them on the command line unquoted
# ("_?=C:\Program Files\Varnolt" as one word) and reports the full 32-bit exit code, which
# Wine's own exit status cuts to 8 bits; sets $PACKAGE_STATUS to it.
package_run_probed() {
    local output
    output=$(e2e_probe exec 120000 "$@") || true
    PACKAGE_STATUS=$(sed -n 's/^exit \([0-9]*\)$/\1/p' <<<"$output")
    [[ -n $PACKAGE_STATUS ]] || e2e_fail "the probe did not run $1: $output"
    e2e_log "$(basename "${1//\\//}") ${*:2} exited with $PACKAGE_STATUS"
}

# Unzips both packages into $E2E_DIR/win32 and $E2E_DIR/win64 and builds
# $E2E_DIR/varnolt-VERSION-setup.exe of them, another release than the one under test; sets
# $PACKAGE_OTHER_SETUP to it. A command given after VERSION runs in between, in $E2E_DIR.
package_make_other_release() {
    package_unzip "$(package_file varnolt-VERSION-win32.zip)" "$E2E_DIR/win32"
    package_unzip "$(package_file varnolt-VERSION-win64.zip)" "$E2E_DIR/win64"
    if (($# > 1)); then (cd "$E2E_DIR" && "${@:2}"); fi
    PACKAGE_OTHER_SETUP="$E2E_DIR/varnolt-$1-setup.exe"
    package_build_setup "$1" "$PACKAGE_OTHER_SETUP"
}

# Builds OUT, a setup of version VERSION holding the unzipped packages in DIR32 and DIR64
# ($E2E_DIR/win32 and $E2E_DIR/win64 by default): another release than the one under test.
package_build_setup() {
    command -v makensis >/dev/null || e2e_fail "makensis is not installed (apt-get install nsis)"
    makensis -V1 -DVERSION="$1" -DPROGRAMS32="${3:-$E2E_DIR/win32}" \
        -DPROGRAMS64="${4:-$E2E_DIR/win64}" -DOUTFILE="$2" "$E2E_ROOT/packaging/varnolt.nsi" \
        >"$E2E_DIR/makensis.log" 2>&1 || e2e_fail "cannot build $2: $(cat "$E2E_DIR/makensis.log")"
}

# What the enabled window titled CAPTION shows (varnolt_probe texts), or nothing.
package_texts() {
    e2e_probe texts "$1" 2>/dev/null || true
}

package__shows() {
    grep -qF -- "$2" <<<"$(package_texts "$1")"
}

# Waits until the enabled window titled CAPTION shows TEXT (a line holding it).
package_wait_text() {
    e2e_poll "$3" package__shows "$1" "$2" ||
        e2e_fail "'$1' does not show '$2' within $3 s; it shows: $(package_texts "$1")"
}

# Presses button BUTTON of the enabled window titled CAPTION, once it has one.
package_click() {
    e2e_poll 20 e2e_probe click "$1" "$2" >/dev/null 2>&1 ||
        e2e_fail "no button '$2' in '$1'; it shows: $(package_texts "$1")"
}

# Presses Retry in the uninstaller's message box and expects the uninstaller to finish: its pages
# closed, the FILES given gone and Varnolt out of the programs list.
package_retry_uninstall() {
    local file
    package_click "$PACKAGE_UNINSTALL_BOX" Retry
    package_wait_text "$PACKAGE_UNINSTALL_WINDOW" "Uninstall was completed successfully." 20
    package_click "$PACKAGE_UNINSTALL_WINDOW" Close
    e2e_wait_no_window "$PACKAGE_UNINSTALL_WINDOW" 20
    for file in "$@"; do
        [[ ! -e $file ]] || e2e_fail "$file is left after Retry"
    done
    e2e_expect_eq "entries in the programs list after Retry" 0 "$(package_list_entries)"
}

# Prints the type of registry value NAME under KEY (REG_SZ, REG_EXPAND_SZ...), or fails.
package_reg_type() {
    local key=$1 name=$2 output
    shift 2
    output=$(e2e_wine reg query "$key" /v "$name" "$@" 2>/dev/null | tr -d '\r') || return 1
    awk -F '    ' 'NF >= 4 { print $3; found = 1; exit } END { exit !found }' <<<"$output"
}

# Prints the size in KB, rounded up, of the files given, as the setup counts what it installs.
package_kb() {
    stat -c %s "$@" | awk '{ bytes += $1 } END { print int((bytes + 1023) / 1024) }'
}

# Runs every Wine program of the test from here on as the plain account nobody, in the test's
# prefix handed over to it: Wine run by root may write a read-only file, which Windows lets no
# account do. What the account runs is copied into the scratch folder, which it may enter: the
# checkout may lie where it may not (/root). Programs the test runs must lie there too. Run by
# another account than root, the test runs Wine as itself already.
package_as_plain_account() {
    [[ $(id -u) == 0 ]] || return 0
    local real=$E2E_WINE account=$E2E_DIR/plain-account home=$E2E_DIR/plain-home tool
    command -v setpriv >/dev/null || e2e_fail "setpriv is not installed (util-linux)"
    mkdir -p "$account/wine" "$home"
    cp "$real"/* "$account/wine/"
    cp "$VARNOLT_PROBE" "$account/"
    VARNOLT_PROBE=$account/$(basename "$VARNOLT_PROBE")
    chmod -R a+rX "$account"
    chown nobody:nogroup "$home"
    chmod o+x "$E2E_DIR"
    # The prefix's server is root's until now; the account starts its own.
    "$real/prefix" stop "$WINEPREFIX"
    rm -f "$WINEPREFIX/wineserver"
    chown -R nobody:nogroup "$WINEPREFIX"
    # The harness starts, reads and ends Wine through scripts/wine/run and prefix: both go
    # through the account from here on, but for removing the prefix, which lies in the scratch
    # folder of root's; the X servers stay the test's.
    local asAccount="setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME='$home' TMPDIR='$home'"
    for tool in run prefix; do
        printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$asAccount" "$account/wine/$tool" >"$account/$tool"
    done
    # shellcheck disable=SC2016 # $1 and $2 are the written script's own arguments
    printf '#!/bin/sh\nif [ "$1" = remove ]; then\n    %s "%s" stop "$2"\n    chown -R 0:0 "$2"\n    exec "%s" remove "$2"\nfi\nexec %s "%s" "$@"\n' \
        "$asAccount" "$account/wine/prefix" "$real/prefix" "$asAccount" "$account/wine/prefix" >"$account/prefix"
    chmod +x "$account/run" "$account/prefix"
    ln -s "$real/xvfb" "$real/x-state" "$account/"
    E2E_WINE=$account
}
