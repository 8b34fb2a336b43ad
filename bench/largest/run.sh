#!/usr/bin/env bash
# Times `ferrant-cli largest -n 10 TREE` against `find TREE -type f -printf '%s %p\n' | sort -n |
# tail -10` on the same tree in the same run, checks that both name the same ten files, and
# prints the ratio with the targets: at most 0.5 x the pipeline, peak memory under 64 MiB.
#
#   bench/largest/run.sh [build folder] [tree]      (REPS=7: timed rounds, median taken)
#
# The cache is warm (every command runs once before the timed rounds), and each round runs every
# command once in turn. ferrant-cli runs with a fresh settings store (default options),
# --no-excluded-folders (the default table keeps /usr/ out of every search) and --no-archives
# (the pipeline does not look inside archives). Where several files share the tenth size the two
# may pick different ones; then only the sizes are compared.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
tree=${2:-/usr}
reps=${REPS:-7}
cli=$build/bin/ferrant-cli
ninja -C "$build" ferrant-cli >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-largestbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
flags=(--no-excluded-folders --no-archives)

names=(ferrant ferrant-st pipeline)
run_cmd() {
    case $1 in
    ferrant) "$cli" largest -n 10 "${flags[@]}" "$tree" ;;
    ferrant-st) "$cli" largest -n 10 "${flags[@]}" --single-thread "$tree" ;;
    pipeline) find "$tree" -type f -printf '%s %p\n' | sort -n | tail -10 ;;
    esac
}
ms() {
    local s e
    s=$EPOCHREALTIME
    run_cmd "$1" >/dev/null 2>&1 || true
    e=$EPOCHREALTIME
    echo $(((${e/./} - ${s/./}) / 1000))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

declare -A times wall
for n in "${names[@]}"; do run_cmd "$n" >/dev/null 2>&1 || true; done # warm-up
for ((r = 0; r < reps; r++)); do
    for n in "${names[@]}"; do times[$n]+="$(ms "$n") "; done
done
echo "tree: $tree, $reps rounds (median wall time)"
for n in "${names[@]}"; do
    # shellcheck disable=SC2086
    wall[$n]=$(median ${times[$n]})
    printf '%-12s %6d ms   (%s)\n' "$n" "${wall[$n]}" "${times[$n]% }"
done
/usr/bin/time -f %M -o "$work/mem" "$cli" largest -n 10 "${flags[@]}" "$tree" >/dev/null
peak=$(tail -1 "$work/mem")

"$cli" largest -n 10 "${flags[@]}" "$tree" | awk -F'\t' '{print $3 " " $6 $7}' | sort -n >"$work/ferrant"
run_cmd pipeline | sort -n >"$work/peer"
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
r=$(ratio "${wall[ferrant]}" "${wall[pipeline]}")
rs=$(ratio "${wall[ferrant-st]}" "${wall[pipeline]}")
echo "largest / pipeline:                 $r (target <= 0.5: $(verdict "$r" 0.5))"
echo "largest --single-thread / pipeline: $rs"
mib=$(ratio "$peak" 1024)
echo "peak memory: $mib MiB (target < 64: $(verdict "$mib" 63.99))"
[ $same = 1 ]
