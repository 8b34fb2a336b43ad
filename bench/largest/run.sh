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
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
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
time_rounds "$reps"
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

r=$(ratio "${wall[ferrant]}" "${wall[pipeline]}")
rs=$(ratio "${wall[ferrant-st]}" "${wall[pipeline]}")
echo "largest / pipeline:                 $r (target <= 0.5: $(verdict "$r" 0.5))"
echo "largest --single-thread / pipeline: $rs"
mib=$(ratio "$peak" 1024)
echo "peak memory: $mib MiB (target < 64: $(verdict "$mib" 63.99))"
[ $same = 1 ]
