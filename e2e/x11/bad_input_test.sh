#!/bin/bash
# Bad input gets one line "varnolt: ..." on standard error and exit status 1 within seconds,
# never a crash or a hang: a window id that names no window, a display that cannot be opened,
# an 8-bit screen the converters do not serve, a --desktop that cannot be read, and command
# lines that make no sense.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

x11_init bad_input
e2e_start_xvfb 1024x768x24
full=$DISPLAY
started=$("$E2E_WINE/xvfb" start 1024x768x8 -noreset) || e2e_fail "no 8-bit Xvfb"
read -r eightBit eightBitPid <<<"$started"
E2E_PIDS[eight-bit]=$eightBitPid
noDisplay=:$(("${full#:}" + 1000))
mkdir "$E2E_DIR/folder"
printf 'not a picture\n' >"$E2E_DIR/garbage.png"
head -c 20000 "$X11_SAMPLE" >"$E2E_DIR/cut.png"

# name | display | arguments (split at blanks)
cases=(
    "no such window|$full|--window-id 0x7ffffe"
    "window id zero|$full|--window-id 0"
    "window id not a number|$full|--window-id 0xzz"
    "display cannot be opened|$noDisplay|--window"
    "8-bit screen, root|$eightBit|--root"
    "8-bit screen, own window|$eightBit|--window"
    "8-bit screen, fullscreen|$eightBit|--fullscreen"
    "desktop missing|$full|--window --desktop $E2E_DIR/missing.png"
    "desktop a folder|$full|--window --desktop $E2E_DIR/folder"
    "desktop not a picture|$full|--window --desktop $E2E_DIR/garbage.png"
    "desktop cut short|$full|--window --desktop $E2E_DIR/cut.png"
    "unknown option|$full|--no-such-option"
    "hold frame negative|$full|--window --hold-frame -1"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name display arguments <<<"$entry"
    read -ra args <<<"$arguments"
    status=0
    DISPLAY=$display timeout 10 "$X11_PROGRAM" "${args[@]}" </dev/null \
        >"$E2E_DIR/out" 2>"$E2E_DIR/err" || status=$?
    e2e_expect_eq "$name: exit status" 1 "$status"
    e2e_expect_eq "$name: lines on stderr" 1 "$(wc -l <"$E2E_DIR/err")"
    grep -q '^varnolt: .' "$E2E_DIR/err" || e2e_fail "$name: stderr is '$(cat "$E2E_DIR/err")'"
    [[ ! -s $E2E_DIR/out ]] || e2e_fail "$name: printed '$(cat "$E2E_DIR/out")'"
    e2e_log "$name: $(cat "$E2E_DIR/err")"
done
e2e_expect_eq "programs left running" "" "$(x11_program_pids)"
"$E2E_WINE/xvfb" stop "$eightBitPid"
unset "E2E_PIDS[eight-bit]"
e2e_log "passed"
