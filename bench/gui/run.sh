#!/usr/bin/env bash
# The found-files grid over a list of 2,000,000 records (made directly in a list file) in an
# offscreen window: the time to attach it and paint the first screen, to jump to the last row and
# paint (medians of five rounds), and the mean, 95th percentile and worst of 100 page-downs; and the peak memory against the same program
# with an empty list, in the same run. Targets: every paint under 16 ms (one frame), at most
# 64 MiB more memory than the empty list.
#
#   bench/gui/run.sh [build folder] [records]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
records=${2:-2000000}
bin=$build/bench/gui_bench
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" gui_bench >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-guibench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/tmp"
run() { HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen "$bin" "$1"; }

declare -A full empty
while read -r k v; do full[$k]=$v; done < <(run "$records")
while read -r k v; do empty[$k]=$v; done < <(run 0)

echo "list: ${full[records]} records (made in ${full[make_ms]} ms)"
for k in first_round_attach_paint_ms attach_ms first_paint_ms attach_paint_ms last_row_paint_ms page_down_mean_ms page_down_p95_ms page_down_worst_ms; do
    r=$(ratio "${full[$k]}" 16)
    printf '%-20s %8s ms   %s of a 16 ms frame   %s\n' "$k" "${full[$k]}" "$r" "$(verdict "$r" 1)"
done
extra=$(( (full[peak_kib] - empty[peak_kib]) / 1024 ))
printf 'peak memory          %d MiB with the list, %d MiB with an empty list (ratio %s): +%d MiB   %s\n' \
    $((full[peak_kib] / 1024)) $((empty[peak_kib] / 1024)) "$(ratio "${full[peak_kib]}" "${empty[peak_kib]}")" \
    "$extra" "$(verdict "$extra" 64)"
