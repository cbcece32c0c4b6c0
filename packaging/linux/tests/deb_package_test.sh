#!/usr/bin/env bash
# The Debian package as a user gets it: lintian finds nothing to warn about, apt installs it,
# xscreensaver-settings' page parses and names the program, a real xscreensaver daemon whose
# programs: line names the installed saver burns the desktop with it, and removing and
# purging the package leaves none of its files behind.
#
#   deb_package_test.sh
#
# Environment: VARNOLT_PACKAGES, the folder scripts/package.sh made the packages in (without
# it the test is skipped), and VARNOLT_VERSION. Installing needs root or sudo without a
# password; a machine on which varnolt is installed already is left alone (skipped). Exit 77
# is a skip.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
saver=/usr/libexec/xscreensaver/varnolt
config=/usr/share/xscreensaver/config/varnolt.xml
held=120

# The daemon's run, through the X11 end-to-end harness, in a process of its own: the harness's
# cleanup has ended the daemon and the saver before the package goes.
if [[ ${1:-} == --under-daemon ]]; then
    # shellcheck source=SCRIPTDIR/../../../e2e/x11/lib.sh
    source "$root/e2e/x11/lib.sh"
    VARNOLT=$saver x11_init package_deb
    # The daemon runs the installed saver itself, not the harness's copy.
    X11_PROGRAM=$saver
    e2e_start_xvfb 1024x768x24
    picture=$E2E_DIR/desktop.png
    cp "$X11_SAMPLE" "$picture"
    /usr/bin/varnolt-burn -q --fit contain --frames "$held" --every "$held" \
        --out "$E2E_DIR/burn" "$picture" || e2e_fail "the installed varnolt-burn failed"
    expected=$E2E_DIR/burn/frame-$(printf '%05d' "$held").png
    # shellcheck disable=SC2317 # x11_wait_screen runs it
    showsHeld() { [[ $(compare -metric AE "$expected" "$1" null: 2>&1) == 0 ]]; }

    x11_start_daemon nograb "\"Varnolt\" $saver --desktop $picture --hold-frame $held"
    x11_command -select 2
    x11_wait_watch '^RUN 2$' 10
    pids=$(x11_wait_programs 1 10)
    x11_wait_screen 20 showsHeld ||
        e2e_fail "the screen does not show frame $held of the burn ($E2E_DIR/screen.png)"
    e2e_log "the screen shows frame $held of the burn"
    x11_command -deactivate
    x11_wait_watch '^UNBLANK' 10
    # shellcheck disable=SC2086 # one id a word
    x11_wait_no_program $pids 5
    x11_daemon_log_clean
    exit 0
fi

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
log() { echo "[deb_package] $*" >&2; }

[[ -n ${VARNOLT_PACKAGES:-} ]] ||
    skip "no packages folder: run scripts/package.sh, then set VARNOLT_PACKAGES to its folder"
deb=$VARNOLT_PACKAGES/varnolt_${VARNOLT_VERSION}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "$deb is missing: scripts/package.sh makes it"

if ((EUID == 0)); then
    asRoot=()
elif sudo -n true 2>/dev/null; then
    asRoot=(sudo -n)
else
    skip "installing a package needs root or sudo without a password"
fi
if dpkg-query -W -f='${Status}' varnolt 2>/dev/null | grep -q 'ok installed'; then
    skip "varnolt is installed on this machine already; the test would remove it"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnolt-deb-test.XXXXXX")
installed=0
cleanup() {
    local status=$?
    set +e
    ((installed)) && "${asRoot[@]}" dpkg --purge varnolt >/dev/null 2>&1
    ((status == 0)) && rm -rf "$scratch"
    ((status == 0)) || echo "scratch folder kept: $scratch" >&2
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

log "lintian"
lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log"; fail "lintian reports errors or warnings"; }
# Nothing runs when it is installed or removed: the package cannot touch ~/.xscreensaver.
members=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sort | tr '\n' ' ')
[[ $members == "./ ./control ./md5sums " ]] || fail "control archive holds $members"

log "install"
"${asRoot[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=60 \
    "$(realpath "$deb")" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt-get install"; }
installed=1
dpkg-query -L varnolt >"$scratch/files"
for path in "$saver" /usr/bin/varnolt-burn "$config" \
    /usr/share/applications/screensavers/varnolt.desktop \
    /usr/share/man/man6/varnolt.6.gz /usr/share/man/man1/varnolt-burn.1.gz \
    /usr/share/doc/varnolt/copyright /usr/share/doc/varnolt/changelog.gz; do
    grep -qxF "$path" "$scratch/files" || fail "the package does not hold $path"
done
[[ -x $saver ]] || fail "$saver is not executable"

# xscreensaver-settings lists the program by this page; MATE starts what its entry names.
xmllint --noout "$config" || fail "$config does not parse"
name=$(xmllint --xpath 'string(/screensaver/@name)' "$config")
[[ $name == varnolt ]] || fail "$config names '$name', not varnolt"
grep -qxF "TryExec=$saver" /usr/share/applications/screensavers/varnolt.desktop ||
    fail "the MATE entry does not name $saver"
# Every switch the page can put on the command line is one the installed program knows.
"$saver" --help >"$scratch/help"
for switch in $(xmllint --xpath '//@arg | //@arg-set' "$config" | grep -o -- '--[a-z-]*'); do
    grep -q -- "$switch\b" "$scratch/help" || fail "$config passes $switch, unknown to $saver"
done

log "xscreensaver"
VARNOLT_E2E_BUDGET=60 bash "$0" --under-daemon || fail "the installed saver under the daemon"

log "remove and purge"
# apt-get installs a package file with its dependencies; dpkg removes it (apt forgets a package
# file's package once it is removed, so it could not purge it).
"${asRoot[@]}" dpkg --remove varnolt >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "dpkg --remove"; }
[[ ! -e $saver ]] || fail "$saver is still there after dpkg --remove"
"${asRoot[@]}" dpkg --purge varnolt >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "dpkg --purge"; }
installed=0
! dpkg-query -W -f='${Status}' varnolt 2>/dev/null | grep -q 'installed' ||
    fail "dpkg still knows varnolt after the purge"
# What is left of the package's paths are folders other packages own.
while read -r path; do
    [[ -e $path && $path != /. ]] || continue
    [[ -d $path ]] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
    fail "$path is left after the purge"
done <"$scratch/files"
log "passed"
