#!/usr/bin/env bash
# The Debian package as a user gets it: lintian finds nothing to warn about, apt installs it,
# xscreensaver-settings' page parses and names the program, a real xscreensaver daemon whose
# programs: line names the installed saver burns the desktop with it, and removing and
# purging the package leaves none of its files behind.
#
#   deb_package_test.sh
#
# Environment: VARNOLT_PACKAGES, the folder scripts/package.sh made the packages in (without
# it the test is skipped); VARNOLT_VERSION; VARNOLT_BURN, a varnolt-burn to make the frame the
# screen must show. Installing needs root or sudo without a password; a machine on which
# varnolt is installed already is left alone (skipped). Exit 77 is a skip.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
saver=/usr/libexec/xscreensaver/varnolt
config=/usr/share/xscreensaver/config/varnolt.xml
deadline=$((SECONDS + ${VARNOLT_TEST_BUDGET:-100}))

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
log() { echo "[deb_package] $*" >&2; }

[[ -n ${VARNOLT_PACKAGES:-} ]] ||
    skip "no packages folder: run scripts/package.sh, then set VARNOLT_PACKAGES to its folder"
deb=$VARNOLT_PACKAGES/varnolt_${VARNOLT_VERSION}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "$deb is missing: scripts/package.sh makes it"

if ((EUID == 0)); then
    asRoot=()
    # The daemon starts no screen saver as root.
    asUser=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
elif sudo -n true 2>/dev/null; then
    asRoot=(sudo -n)
    asUser=()
else
    skip "installing a package needs root or sudo without a password"
fi
if dpkg-query -W -f='${Status}' varnolt 2>/dev/null | grep -q 'ok installed'; then
    skip "varnolt is installed on this machine already; the test would remove it"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnolt-deb-test.XXXXXX")
chmod 755 "$scratch"
xvfbPid=""
daemonPid=""
started=""
installed=0
cleanup() {
    local status=$?
    set +e
    [[ -n $daemonPid ]] && kill "$daemonPid" 2>/dev/null && wait "$daemonPid" 2>/dev/null
    # A daemon that is ended leaves the saver it ran behind.
    local pid
    for pid in $started; do
        [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$saver" ]] && kill "$pid"
    done
    [[ -n $xvfbPid ]] && "$root/scripts/wine/xvfb" stop "$xvfbPid"
    if ((installed)); then
        "${asRoot[@]}" dpkg --purge varnolt >/dev/null 2>&1
    fi
    ((status == 0)) && rm -rf "$scratch"
    ((status == 0)) || echo "scratch folder kept: $scratch" >&2
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Polls COMMAND every 0.1 s until it succeeds or the test's time is up.
poll() {
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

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
/usr/bin/varnolt-burn --version >/dev/null || fail "the installed varnolt-burn does not run"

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
# The screen shows frame 120 of the sample desktop's burn, held there.
cp "$root/samples/desktop.png" "$scratch/desktop.png"
"${VARNOLT_BURN:-/usr/bin/varnolt-burn}" -q --fit contain --desktop "$scratch/desktop.png" \
    -n 120 -e 120 -o "$scratch/expected" || fail "varnolt-burn could not make the expected frame"
read -r display xvfbPid < <("$root/scripts/wine/xvfb" start 1024x768x24 -noreset)
export DISPLAY=$display
mkdir "$scratch/home"
cat >"$scratch/home/.xscreensaver" <<EOF
mode:		one
selected:	0
timeout:	1:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
programs:	$saver --desktop $scratch/desktop.png --hold-frame 120 \\n
EOF
if ((EUID == 0)); then
    chown -R nobody:nogroup "$scratch/home"
fi
HOME=$scratch/home "${asUser[@]}" xscreensaver -no-splash >"$scratch/daemon.log" 2>&1 &
daemonPid=$!
poll xscreensaver-command -version >/dev/null 2>&1 || fail "the daemon did not start"
xscreensaver-command -activate >/dev/null

# The saver the daemon started, among the daemon's descendants.
saverPids() {
    local pids=$daemonPid pid
    while [[ -n $pids ]]; do
        pids=$(ps -o pid= --ppid "${pids// /,}" | tr -s ' \n' ' ')
        pids=${pids# }
        pids=${pids% }
        for pid in $pids; do
            [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$saver" ]] && echo "$pid"
        done
    done
    true
}
shows() {
    import -window root "$scratch/screen.png" 2>/dev/null &&
        [[ $(compare -metric AE "$scratch/screen.png" "$scratch/expected/frame-00120.png" \
            null: 2>&1) == 0 ]]
}
poll test -n "$(saverPids)" || fail "the daemon did not start $saver"
started=$(saverPids)
poll shows || fail "the screen does not show frame 120 of the burn (see $scratch/screen.png)"
log "the screen shows the burn's frame 120"

xscreensaver-command -deactivate >/dev/null
gone() { for pid in $started; do [[ ! -e /proc/$pid ]] || return 1; done; }
poll gone || fail "the saver did not end when the daemon stopped it"
kill "$daemonPid"
wait "$daemonPid" 2>/dev/null || true
daemonPid=""

log "remove and purge"
# apt-get installs a package file with its dependencies; dpkg removes it (apt forgets a package
# file's package once it is removed, so it could not purge it).
"${asRoot[@]}" dpkg --remove varnolt >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "dpkg --remove"; }
[[ ! -e $saver ]] || fail "$saver is still there after apt-get remove"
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
