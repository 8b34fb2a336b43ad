#!/usr/bin/env bash
# Sorts a list of realistic found-file records by kinds 2, 1 and 6 and compares each sort's wall
# time with copying the same list file with cp, in the same run; then the same sorts with a
# 64 MiB budget (many runs). Peak memory is the sorting process's VmHWM.
#
#   bench/sort/run.sh [build folder] [records] [tree]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
records=${2:-1000000}
tree=${3:-/usr}
bin=$build/bench/sort_bench
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" sort_bench >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-sortbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
list=$work/list.dat
"$bin" make "$list" "$records" "$tree"
bytes=$(stat -c %s "$list")
echo "list: $records records, $((bytes / 1048576)) MiB, in $work"

# The list's own pages are written out once, so that every measurement starts from the same
# state; the outputs are deleted at once, before the kernel writes them back.
sync
cat "$list" >/dev/null
copy_ms() {
    local s e
    s=$(date +%s%N); cp "$list" "$work/copy.dat"; e=$(date +%s%N)
    rm -f "$work/copy.dat"
    echo $(((e - s) / 1000000))
}

reps=${REPS:-3}
run() {
    local kind=$1 budget=${2:-}
    local times=() copies=() peak=0 line ms p bmib
    for ((r = 0; r < reps; r++)); do
        copies+=("$(copy_ms)")
        line=$("$bin" sort "$kind" "$list" "$work/sorted.dat" $budget)
        ms=${line#ms=}; ms=${ms%% *}
        p=${line#*peak_kib=}; p=${p%% *}
        bmib=${line##*budget_mib=}
        times+=("$ms")
        ((p > peak)) && peak=$p
        "$bin" check "$kind" "$list" "$work/sorted.dat" >/dev/null
        rm -f "$work/sorted.dat"
    done
    awk -v k="$kind" -v ms="$(median "${times[@]}")" -v cp="$(median "${copies[@]}")" -v peak="$peak" \
        -v b="$bmib" -v all="${times[*]}" 'BEGIN {
        printf "kind %s budget %4d MiB: sort %5d ms = %.2f x cp (%d ms)  peak %4d MiB (limit %d MiB)  [%s]\n",
               k, b, ms, ms / (cp > 0 ? cp : 1), cp, peak / 1024, b + 64, all }'
}
echo "median of $reps runs each, cp measured before every sort; every result checked (order, same records)"
for kind in 2 1 6; do run $kind; done
for kind in 2 1 6; do run $kind 64; done
