#!/usr/bin/env bash
# Measures varnolt, the X11 saver, on a private 1920x1080x24 Xvfb and reports, without judging:
# for a 1024 x 768 and a 1920 x 1080 window, the time from starting the program to its first
# frame in the window and the frames a second it shows next (the medians of 5 starts; a frame
# is seen as a change in the middle of the window), then, while it burns, its own CPU use and the
# X server's (Xvfb draws in software, so the server's share is an upper bound), and the
# program's peak resident memory (VmHWM).
#
#   scripts/measure-x11.sh VARNOLT [SECONDS]
#
# VARNOLT is the program (build/native/x11/varnolt); SECONDS (default 10) is how long each
# burn is sampled, starting 2 s after the program started. The windows are the fixture's of
# the end-to-end tests (VARNOLT_X11_FIXTURE, default beside the program's build folder).
set -euo pipefail

program=$(readlink -f "${1:?usage: measure-x11.sh VARNOLT [SECONDS]}")
seconds=${2:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
export VARNOLT=$program
export VARNOLT_X11_FIXTURE=${VARNOLT_X11_FIXTURE:-$(dirname "$program")/../e2e/x11/x11_fixture}
export VARNOLT_E2E_BUDGET=$((2 * seconds + 120))
# shellcheck source=../e2e/x11/lib.sh
source "$root/e2e/x11/lib.sh"

x11_init measure
e2e_start_xvfb 1920x1080x24
hz=$(getconf CLK_TCK)
# utime + stime of a /proc stat line, in clock ticks; the name field may hold spaces.
cpuTicks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

for size in 1024x768 1920x1080; do
    x11_fixture_window window --colour ff00ff "$size+0+0"
    window=$X11_WINDOW
    firsts=()
    rates=()
    for _ in 1 2 3 4 5; do
        started=$(x11_fixture first-frame "$window" "$X11_PROGRAM" --window-id "$window") ||
            e2e_fail "no first frame in the $size window"
        firsts+=("${started% *}")
        rates+=("${started#* }")
    done
    first=$(printf '%s\n' "${firsts[@]}" | sort -n | sed -n 3p)
    rate=$(printf '%s\n' "${rates[@]}" | sort -n | sed -n 3p)

    x11_start program --window-id "$window"
    pid=${E2E_PIDS[program]}
    sleep 2
    t0=$(date +%s.%N)
    program0=$(cpuTicks "$pid")
    server0=$(cpuTicks "$E2E_XVFB_PID")
    sleep "$seconds"
    t1=$(date +%s.%N)
    program1=$(cpuTicks "$pid")
    server1=$(cpuTicks "$E2E_XVFB_PID")
    peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    kill -TERM "$pid"
    e2e_wait_exit program 5
    kill "${E2E_PIDS[window]}"
    wait "${E2E_PIDS[window]}" || true
    unset "E2E_PIDS[window]"

    awk -v size="$size" -v first="$first" -v firsts="${firsts[*]}" -v rate="$rate" \
        -v rates="${rates[*]}" -v t0="$t0" -v t1="$t1" \
        -v p0="$program0" -v p1="$program1" -v s0="$server0" -v s1="$server1" -v hz="$hz" \
        -v peak="$peak" 'BEGIN {
        wall = t1 - t0
        printf "%s window:\n", size
        printf "  start to first frame:  %.1f ms (median of %s ms)\n", first, firsts
        printf "  frames a second:       %.1f in its first 2 s (median of %s)\n", rate, rates
        printf "  program CPU:           %.2f %% of one core over %.1f s\n",
            100 * (p1 - p0) / hz / wall, wall
        printf "  X server CPU:          %.2f %% of one core\n", 100 * (s1 - s0) / hz / wall
        printf "  peak resident memory:  %.1f MB\n", peak / 1024
    }'
done
