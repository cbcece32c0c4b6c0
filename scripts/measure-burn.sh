#!/usr/bin/env bash
# Times what varnolt-burn users wait for, on one core and on every core the script may use, and
# reports without judging: a PNG frame of a photo (61 frames saved), and --hashes against the same
# burn saving nothing worth its time (a raw stream into /dev/null), repetitions interleaved.
#
#   scripts/measure-burn.sh BURN [BASELINE_BURN] [REPETITIONS]
#
# BURN is a varnolt-burn (build/native/tools/burn/varnolt-burn); BASELINE_BURN, an earlier build of
# it, is timed in the same rounds for a before-and-after. The photo is ImageMagick's fractal
# plasma with its seed fixed: smooth shades with fine grain, as a camera's picture has.
set -euo pipefail

usage="usage: measure-burn.sh BURN [BASELINE_BURN] [REPETITIONS]"
burn=$(readlink -f "${1:?$usage}")
baseline=${2:+$(readlink -f "$2")}
repetitions=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -seed 7 -size 1024x768 plasma:fractal "$work/photo.png"
oneCore=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')

# Seconds that one run takes, to the millisecond.
timed() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

# name, then the command line after the program.
cases=(
    "png|--fit cover -n 60 -e 1 -q -o $work/frames --overwrite"
    "plain|--fit cover -n 600 -e 600 -q -r /dev/null"
    "hashes|--fit cover -n 600 -q --hashes"
)
programs=("$burn")
[[ -n $baseline ]] && programs+=("$baseline")

declare -A times
for ((round = 0; round < repetitions; round++)); do
    for cores in one all; do
        for program in "${programs[@]}"; do
            for entry in "${cases[@]}"; do
                name=${entry%%|*}
                read -r -a args <<<"${entry#*|}"
                pin=()
                [[ $cores == one ]] && pin=(taskset -c "$oneCore")
                rm -rf "$work/frames"
                key="$cores|$program|$name"
                times[$key]="${times[$key]:-} $(timed "${pin[@]}" "$program" "$work/photo.png" "${args[@]}")"
            done
        done
    done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

echo "cores usable: $(nproc); medians of $repetitions runs"
for cores in one all; do
    for program in "${programs[@]}"; do
        png=$(median <<<"${times[$cores|$program|png]}")
        plain=$(median <<<"${times[$cores|$program|plain]}")
        hashes=$(median <<<"${times[$cores|$program|hashes]}")
        label=new
        [[ $program != "$burn" ]] && label=baseline
        awk -v c="$cores" -v l="$label" -v png="$png" -v plain="$plain" -v hashes="$hashes" \
            'BEGIN { printf "%s core%s, %-8s: PNG frame %6.1f ms (61 in %d ms); 600 frames %d ms, with --hashes %d ms (%.2f x)\n",
                     c, (c == "one" ? "" : "s"), l, png / 61, png, plain, hashes, hashes / plain }'
    done
done
