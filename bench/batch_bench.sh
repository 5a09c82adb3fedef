#!/usr/bin/env bash
# Times 500 conversions of 128 x 128 PNG glyphs to 32 x 32 as 500 single runs and as one --batch
# run, in the default and the sub-pixel mode, on every core and on one; prints the ratios.
# Usage: batch_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-3}
tool="$build/sdfgen"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/out"
"$build/make_glyph" --antialiased "$work/glyph.png" 128
for i in $(seq 1 500); do
    cp "$work/glyph.png" "$work/src/$i.png"
    echo "$work/src/$i.png 4 $work/out/$i.png 32 32"
done >"$work/jobs.txt"

# Seconds of the command, from a clock read before and after it.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 </dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

singles() {  # MODE... : 500 single runs, one thread each
    for i in $(seq 1 500); do
        "$tool" "$@" --threads 1 --no-pause "$work/src/$i.png" 4 "$work/out/$i.png" 32 32 </dev/null >/dev/null
    done
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

export -f singles
export tool work
printf 'sdfgen --batch: 500 PNG glyphs of 128 x 128 to 32 x 32, medians of %s runs, %s cores\n\n' "$runs" "$(nproc)"
printf '| mode | where | 500 single runs (s) | one --batch run (s) | ratio | goal |\n|---|---|---|---|---|---|\n'
for mode in "" "--subpixel luma"; do
    for where in all one; do
        single=() batch=()
        for _ in $(seq 1 "$runs"); do
            if [ "$where" = all ]; then
                single+=("$(seconds bash -c "singles $mode")")
                batch+=("$(seconds "$tool" $mode --no-pause --batch "$work/jobs.txt")")
                goal=0.2
            else
                single+=("$(seconds taskset -c 0 bash -c "singles $mode")")
                batch+=("$(seconds taskset -c 0 "$tool" $mode --threads 1 --no-pause --batch "$work/jobs.txt")")
                goal=0.5
            fi
        done
        s=$(printf '%s\n' "${single[@]}" | median)
        b=$(printf '%s\n' "${batch[@]}" | median)
        printf '| %s | %s | %.3f | %.3f | %.3f | %s |\n' "${mode:-default}" \
            "$([ "$where" = all ] && echo "every core" || echo "one core")" "$s" "$b" "$(echo "$b / $s" | bc -l)" "$goal"
    done
done
