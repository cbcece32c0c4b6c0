#!/bin/bash
# scripts/wine/run's verdicts, against a stand-in for wine that plays one outcome a run: a run
# is made again only when Wine failed (its loader's crash, a program it could not start, a crash
# of one of its own programs), never when the program failed or crashed, and a crash is never
# reported as success.
set -euo pipefail

run=$(cd "$(dirname "$0")/.." && pwd)/scripts/wine/run
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnolt-wine-run-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The stand-ins: wine plays the next line of $scratch/plan and counts its runs; wineserver does
# nothing. A prefix that this repository did not make is used as it is.
mkdir -p "$scratch/bin" "$scratch/prefix"
: >"$scratch/prefix/system.reg"
cat >"$scratch/bin/wine" <<'STUB'
#!/bin/bash
runs=$(($(cat "$STUB_DIR/runs") + 1))
echo "$runs" >"$STUB_DIR/runs"
outcome=$(sed -n "${runs}p" "$STUB_DIR/plan")
echo "run $runs of $*"
fault="wine: Unhandled page fault on write access to 00000000 at address 00401663"
ulimit -c 0
case $outcome in
    ok) exit 0 ;;
    fails) exit 3 ;;
    fault) echo "$fault" >&2; exit 5 ;;
    overflow) echo "wine: Unhandled stack overflow at address 00000001400026F6" >&2; exit 0 ;;
    fault-then-segv) echo "$fault" >&2; kill -SEGV $$ ;;
    segv) kill -SEGV $$ ;;
    not-started) echo "ShellExecuteEx failed: Internal error."; exit 1 ;;
esac
exit 99
STUB
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/wineserver"
chmod +x "$scratch/bin/wine" "$scratch/bin/wineserver"

failures=0
# Each case: name | outcomes of the runs, in order | VARNOLT_WINE_RETRY | exit code | runs |
# the program run (one of ours, by path, unless named).
while IFS='|' read -r name plan retry expectedStatus expectedRuns program; do
    program=${program:-program.exe}
    tr ' ' '\n' <<<"$plan" >"$scratch/plan"
    echo 0 >"$scratch/runs"
    status=0
    PATH=$scratch/bin:$PATH STUB_DIR=$scratch WINEPREFIX=$scratch/prefix VARNOLT_WINE_RETRY=$retry \
        "$run" "$program" --flag >"$scratch/out" 2>"$scratch/err" || status=$?
    runs=$(cat "$scratch/runs")
    if [[ $status != "$expectedStatus" || $runs != "$expectedRuns" ]]; then
        echo "FAIL $name: exit $status after $runs runs, expected exit $expectedStatus after" \
            "$expectedRuns; its error output:" >&2
        cat "$scratch/err" >&2
        failures=$((failures + 1))
    elif [[ $(tail -n 1 "$scratch/out") != "run $runs of $program --flag" ]]; then
        echo "FAIL $name: the last run's output is not passed on: $(cat "$scratch/out")" >&2
        failures=$((failures + 1))
    elif (($(grep -c '^run: ' "$scratch/err" || true) < runs - 1)); then
        echo "FAIL $name: a run made again is not logged" >&2
        failures=$((failures + 1))
    fi
done <<'CASES'
passes|ok|1|0|1
fails|fails|1|3|1
access violation|fault ok|1|5|1
64-bit stack overflow reported as 0|overflow ok|1|1|1
loader crash after an exception of the program|fault-then-segv ok|1|139|1
loader crash, run again|segv ok|1|0|2
loader crash three times|segv segv segv ok|1|0|4
loader crash four times|segv segv segv segv ok|1|139|4
loader crash, no second run allowed|segv ok|0|139|1
not started, started again|not-started ok|1|0|2
not started, started again though no second run is allowed|not-started ok|0|0|2
not started, then a real failure|not-started fails ok|1|3|2
wine's own regedit crashed, run again|overflow ok|1|0|2|regedit
wine's own regedit crashed, no second run allowed|fault ok|0|5|1|regedit
our program by a Windows path crashed|fault ok|1|5|1|C:\saver\Varnolt.scr
CASES

((failures == 0)) || exit 1
echo "wine_run: all cases passed"
