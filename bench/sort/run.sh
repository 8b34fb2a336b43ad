#!/usr/bin/env bash
# Sorts a list of realistic found-file records by kinds 2, 1 and 6 and compares each sort's wall
# time with copying the same list file with cp, in the same run: at the default budget, at a
# 16 MiB and at a 64 MiB budget (set through FERRANT_SORT_MEMORY, as a user would). Peak memory
# is the sorting process's VmHWM. The last lines hold the figures against their targets: the
# default budget at most 3 x cp, 16 MiB at most 5 x cp, the default no slower than 64 MiB. Beside
# the peak stands the peak of anonymous memory (sampled): VmHWM also counts the pages of the list
# that the sort maps to gather its records, pages that are in the page cache anyway. A
# list this size stays in the page cache here, so the smaller budgets sort it with runs of keys
# and gather the records from it; the 16 MiB sorts with runs of whole records (as where the list
# would not stay in the page cache) are shown beside them, without a target. REPS rounds (5 by
# default) each sort every configuration once, each sort after a cp; the medians count.
#
#   bench/sort/run.sh [build folder] [records] [tree]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
records=${2:-2000000}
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

reps=${REPS:-5}
# The configurations: "KIND BUDGET" (BUDGET in MiB or "default"), "KIND 16 record-runs" for runs
# of whole records.
configs=()
for budget in default 16 64; do
    for kind in 2 1 6; do configs+=("$kind $budget"); done
done
for kind in 2 1 6; do configs+=("$kind 16 record-runs"); done
declare -A times copies peak anon bmib
# sort_once CONFIG ROUND: one cp and one sort of the configuration; the first round's result is
# checked (order, same records).
sort_once() {
    local kind budget mode line ms p a
    read -r kind budget mode <<<"$1"
    local env=(env -u FERRANT_SORT_MEMORY) extra=()
    [[ $budget != default ]] && env=(env FERRANT_SORT_MEMORY=$((budget << 20)))
    [[ -n $mode ]] && extra=(0 "$mode")
    copies[$1]+="$(copy_ms) "
    line=$("${env[@]}" "$bin" sort "$kind" "$list" "$work/sorted.dat" "${extra[@]}")
    ms=${line#ms=}; ms=${ms%% *}
    p=${line#*peak_kib=}; p=${p%% *}
    a=${line#*anon_kib=}; a=${a%% *}
    ((a > ${anon[$1]:-0})) && anon[$1]=$a
    bmib[$1]=${line##*budget_mib=}
    times[$1]+="$ms "
    ((p > ${peak[$1]:-0})) && peak[$1]=$p
    (($2 == 0)) && "$bin" check "$kind" "$list" "$work/sorted.dat" >/dev/null
    rm -f "$work/sorted.dat"
}
# Rounds in which every configuration sorts once in turn, so that a change of load on the machine
# falls on all of them alike.
for ((r = 0; r < reps; r++)); do
    for c in "${configs[@]}"; do sort_once "$c" "$r"; done
done
declare -A sortms copyms
echo "median of $reps rounds, each sorting every configuration once after a cp; the first results checked"
for c in "${configs[@]}"; do
    # shellcheck disable=SC2086 # the lists of times are split on purpose
    sortms[$c]=$(median ${times[$c]})
    # shellcheck disable=SC2086
    copyms[$c]=$(median ${copies[$c]})
    read -r kind _ mode <<<"$c"
    awk -v k="$kind" -v ms="${sortms[$c]}" -v cp="${copyms[$c]}" -v mode="${mode:+ ($mode)}" \
        -v peak="${peak[$c]}" -v anon="${anon[$c]}" -v b="${bmib[$c]}" -v all="${times[$c]% }" 'BEGIN {
        printf "kind %s budget %4d MiB: sort %5d ms = %.2f x cp (%d ms)  peak %4d MiB (anonymous %4d)  [%s]%s\n",
               k, b, ms, ms / (cp > 0 ? cp : 1), cp, peak / 1024, anon / 1024, all, mode }'
done

# The sum over the three kinds, against the sum of the copies measured beside them.
total() {
    local what=$1 budget=$2 kind sum=0
    for kind in 2 1 6; do
        if [[ $what == sort ]]; then sum=$((sum + sortms["$kind $budget"])); else sum=$((sum + copyms["$kind $budget"])); fi
    done
    echo "$sum"
}
echo
d=$(ratio "$(total sort default)" "$(total copy default)")
s16=$(ratio "$(total sort 16)" "$(total copy 16)")
vs64=$(ratio "$(total sort default)" "$(total sort 64)")
echo "default budget:   $d x cp   (target at most 3: $(verdict "$d" 3))"
echo "16 MiB budget:    $s16 x cp   (target at most 5: $(verdict "$s16" 5))"
echo "16 MiB, runs of records: $(ratio "$(total sort "16 record-runs")" "$(total copy "16 record-runs")") x cp   (no target)"
echo "default / 64 MiB: $vs64      (target at most 1.0: $(verdict "$vs64" 1.0))"
