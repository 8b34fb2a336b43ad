#!/usr/bin/env bash
# Times `ferrant-cli largest -n 10 TREE` against `find TREE -type f -printf '%s %p\n' | sort -n |
# tail -10` on the same tree in the same run (warm cache: each runs once before it is timed),
# checks that both name the same ten sizes and files, and prints the ratio with the targets:
# at most 0.5 x the pipeline, peak memory under 64 MiB.
#
#   bench/largest/run.sh [build folder] [tree]      (REPS=5: timed runs each, median taken)
#
# ferrant-cli runs with a fresh settings store (default options) and --no-excluded-folders (the
# default table keeps /usr/ out of every search) and --no-archives (the pipeline does not look
# inside archives). Where several files share the tenth size, the two may pick different ones;
# then only the sizes are compared.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
tree=${2:-/usr}
reps=${REPS:-5}
cli=$build/bin/ferrant-cli
ninja -C "$build" ferrant-cli >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-largestbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
flags=(--no-excluded-folders --no-archives)
pipeline="find '$tree' -type f -printf '%s %p\n' | sort -n | tail -10"

measure() {
    local s e
    s=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 2; }
    e=$EPOCHREALTIME
    echo "$(( (${e/./} - ${s/./}) / 1000 )) $(tail -1 "$work/mem")"
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

declare -A wall peak
run() {
    local name=$1; shift
    "$@" >/dev/null 2>&1 || true # warm-up
    local times=() mems=() t m
    for ((r = 0; r < reps; r++)); do
        read -r t m < <(measure "$@")
        times+=("$t"); mems+=("$m")
    done
    wall[$name]=$(median "${times[@]}")
    peak[$name]=$(printf '%s\n' "${mems[@]}" | sort -n | tail -1)
    printf '%-22s %6d ms  %7d KiB\n' "$name" "${wall[$name]}" "${peak[$name]}"
}

echo "tree: $tree, $reps timed runs each (median wall time, highest peak memory of the process)"
run ferrant-largest "$cli" largest -n 10 "${flags[@]}" "$tree"
run ferrant-largest-st "$cli" largest -n 10 "${flags[@]}" --single-thread "$tree"
run find-sort-tail bash -c "$pipeline"

"$cli" largest -n 10 "${flags[@]}" "$tree" | awk -F'\t' '{print $3 " " $6 $7}' | sort -n >"$work/ferrant"
bash -c "$pipeline" | sort -n >"$work/peer"
if cmp -s "$work/ferrant" "$work/peer"; then
    echo "result sets: same ten files"
    same=1
elif cmp -s <(cut -d' ' -f1 "$work/ferrant") <(cut -d' ' -f1 "$work/peer"); then
    echo "result sets: same ten sizes (equal sizes at the end picked differently)"
    same=1
else
    echo "result sets DIFFER:" >&2
    diff "$work/ferrant" "$work/peer" >&2 || true
    same=0
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "met" : "MISSED" }'; }
r=$(ratio "${wall[ferrant-largest]}" "${wall[find-sort-tail]}")
rs=$(ratio "${wall[ferrant-largest-st]}" "${wall[find-sort-tail]}")
echo "largest / pipeline:                 $r (target <= 0.5: $(verdict "$r" 0.5))"
echo "largest --single-thread / pipeline: $rs"
mib=$(ratio "${peak[ferrant-largest]}" 1024)
echo "peak memory ferrant-largest: $mib MiB (target < 64: $(verdict "$mib" 63.99))"
[ $same = 1 ]
