# What the package tests share: the packages of one version made by scripts/package.sh, and
# the registry and files of the test's Wine prefix as the setup leaves them. Source it before
# lib.sh and host_lib.sh, whose functions it uses.
#
# Environment: VARNOLT_PACKAGES (the folder of the packages), VARNOLT_VERSION (their version).

# Without a folder of packages there is nothing to test: the test ends as skipped (77).
if [[ -z ${VARNOLT_PACKAGES:-} ]]; then
    echo "skipped: VARNOLT_PACKAGES names no folder of packages (scripts/package.sh makes them)" >&2
    exit 77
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

# Runs setup or uninstaller PROGRAM silently; sets $PACKAGE_STATUS to its exit code.
package_run_silent() {
    PACKAGE_STATUS=0
    e2e_wine "$1" /S >"$E2E_DIR/setup.out" 2>&1 || PACKAGE_STATUS=$?
    e2e_log "$(basename "$1") /S exited with $PACKAGE_STATUS"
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
