#!/usr/bin/env bash
# The export figures, in one run: saving a list of 2,000,000 found files as CSV and as a text
# table (two passes: the column widths, then the lines) against printing the same rows as
# tab-separated lines:
#
#   the save's output step / the tab-separated lines' output step   (CSV and TXT, target <= 1.5)
#   the peak memory of a save / that of the tab-separated lines     (above it, target <= 64 MiB)
#
# Each run is `ferrant-cli find -n '*'` over the same synthetic tree (bench/find/make_tree wide:
# 100,000 folders of 20 empty files), with its rows written to a file in the same folder:
# `--output FILE` (tab-separated), `--save FILE.csv`, `--save FILE.txt`. The runs differ only in
# how the list is written, so the peak memory of the tab-separated run is the list's own (the
# scan and the list); a save may add no more than 64 MiB to it. The output step is timed from
# the last folder listing of the scan to the rename of the finished file (perf trace), so the scan,
# the same in every run, does not blur the ratio; the whole runs' wall times are printed too.
# ferrant-cli runs with a fresh settings store (the default list options: sizes in the short form).
#
#   bench/export/run.sh [build folder] [parent folder of the tree]   (REPS=3)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
parent=${2:-${TMPDIR:-/tmp}}
reps=${REPS:-3}
cli=$build/bin/ferrant-cli
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" ferrant-cli make_tree >/dev/null
command -v perf >/dev/null || { echo "perf is not installed (scripts/install-deps)" >&2; exit 2; }

work=$(mktemp -d "$parent/ferrant-exportbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME" "$work/out"
flags=(--no-excluded-folders --no-archives --zero-length)
tree=$work/tree
echo "making the synthetic tree ..."
"$build/bench/make_tree" wide "$tree" 100000 20 >/dev/null

names=(tsv csv txt)
out_args() {
    case $1 in
    tsv) echo --output "$work/out/list.tsv" ;;
    csv) echo --save "$work/out/list.csv" ;;
    txt) echo --save "$work/out/list.txt" ;;
    esac
}
run_cmd() {
    # shellcheck disable=SC2046
    "$cli" find -n '*' "${flags[@]}" $(out_args "$1") "$tree"
}

# Whole runs, and the peak memory of each.
unset times wall
time_rounds "$reps"
declare -A peak
for n in "${names[@]}"; do
    # shellcheck disable=SC2046
    /usr/bin/time -f %M -o "$work/mem" "$cli" find -n '*' "${flags[@]}" $(out_args "$n") "$tree"
    peak[$n]=$(tail -1 "$work/mem")
done
rows=$(wc -l <"$work/out/list.tsv")
sizes="tsv $(stat -c %s "$work/out/list.tsv"), csv $(stat -c %s "$work/out/list.csv"), txt $(stat -c %s "$work/out/list.txt")"

# The output step of each run: from the last folder listing to the rename that puts the file in
# place (after every write).
declare -A step
for n in "${names[@]}"; do
    steps=()
    for ((r = 0; r < reps; r++)); do
        rm -f "$work/out/"*
        # shellcheck disable=SC2046
        perf trace -e getdents64,rename -o "$work/trace" \
            "$cli" find -n '*' "${flags[@]}" $(out_args "$n") "$tree" >/dev/null 2>&1
        # The file takes its place with the rename at the end; the scan ended with the last
        # listing before it (the run lists its temporary folder again when it cleans up).
        steps+=("$(awk '
            { t = $1 + 0 }
            /getdents64\(/ { lists[++n] = t }
            /rename\(/ { renamed = t }
            END { for (i = n; i >= 1; i--) if (lists[i] < renamed) { printf "%d", renamed - lists[i]; exit } }' \
            "$work/trace")")
    done
    step[$n]=$(median "${steps[@]}")
    printf '%-4s output step %6d ms   (%s)\n' "$n" "${step[$n]}" "${steps[*]}"
done

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo
echo "rows: $rows; files: $sizes bytes; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "peak memory: tsv $(mib "${peak[tsv]}") MiB, csv $(mib "${peak[csv]}") MiB, txt $(mib "${peak[txt]}") MiB"
for n in csv txt; do
    r=$(ratio "${step[$n]}" "${step[tsv]}")
    echo "$n save / tsv lines, output step: $r (target <= 1.5: $(verdict "$r" 1.5));" \
        "whole run: $(ratio "${wall[$n]}" "${wall[tsv]}")"
    above=$(awk -v a="${peak[$n]}" -v b="${peak[tsv]}" 'BEGIN { printf "%.1f", (a - b) / 1024 }')
    echo "$n peak memory above the list's own: $above MiB (target <= 64: $(verdict "$above" 64))"
done
