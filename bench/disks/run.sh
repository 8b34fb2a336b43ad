#!/usr/bin/env bash
# The disk overview's costs: the system panel's folder-size walk and `ferrant-cli empty cache
# --dry-run` against `du -s` on the same 200,000-file tree (target: no slower, ratio <= 1), and
# the fill of the "Disks Overview" grid with 50 mounts (target: under 50 ms). The 50 mounts are
# tmpfs mounts under /mnt in a private mount namespace (unshare -m, needs root); where that is
# refused the grid is timed with the machine's own mounts and says so.
#
#   bench/disks/run.sh [build folder] [files]      (REPS=7: timed rounds, median taken)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
files=${2:-200000}
reps=${REPS:-7}
cli=$build/bin/ferrant-cli
bin=$build/bench/disks_bench
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" ferrant-cli disks_bench make_tree >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-disksbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/tmp"
export XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp
tree=$work/tree
"$build/bench/make_tree" wide "$tree" $((files / 20)) 20
export XDG_CACHE_HOME=$tree

names=(du size-walk empty-dry)
run_cmd() {
    case $1 in
    du) du -s "$tree" ;;
    size-walk) "$bin" size "$tree" ;;
    empty-dry) "$cli" empty cache --dry-run ;;
    esac
}
time_rounds "$reps"
counted=$("$cli" empty cache --dry-run | tail -1)
echo "dry run: $counted"
r1=$(ratio "${wall[size-walk]}" "${wall[du]}")
r2=$(ratio "${wall[empty-dry]}" "${wall[du]}")
echo "size walk / du -s:        $r1 (target <= 1: $(verdict "$r1" 1))"
echo "empty --dry-run / du -s:  $r2 (target <= 1: $(verdict "$r2" 1))"

grid() {
    HOME=$work QT_QPA_PLATFORM=offscreen "$bin" grid 21
}
if unshare -m --propagation private true 2>/dev/null; then
    # shellcheck disable=SC2016
    out=$(unshare -m --propagation private bash -c '
        mount -t tmpfs bench-mnt /mnt || exit 3
        for i in $(seq -w 1 50); do mkdir /mnt/d$i && mount -t tmpfs -o size=1m bench-d$i /mnt/d$i || exit 4; done
        '"$(declare -f grid); work=$work bin=$bin"' grid')
    echo "grid with 50 tmpfs mounts under /mnt (private mount namespace):"
else
    out=$(grid)
    echo "grid with this machine's mounts (no private mount namespace here):"
fi
echo "$out" | sed 's/^/  /'
med=$(echo "$out" | awk '$1 == "median_ms" { print $2 }')
echo "grid fill median: $med ms (target < 50: $(verdict "$med" 49.99))"
