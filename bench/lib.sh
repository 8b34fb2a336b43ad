# Timing helpers shared by the benchmark scripts (sourced, not run).
#
# A script that times commands sets `tree` and `names` (the commands' labels), defines
# `run_cmd LABEL` (runs that command, output on stdout), then calls `time_rounds REPS`, which fills
# `wall[LABEL]` with each command's median wall time in ms.

# The median of the numbers given as arguments (the upper one of the middle two for an even count).
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# Wall time in ms of one run of `run_cmd LABEL`, its output and failure ignored.
ms() {
    local s e
    s=$EPOCHREALTIME
    run_cmd "$1" >/dev/null 2>&1 || true
    e=$EPOCHREALTIME
    echo $(((${e/./} - ${s/./}) / 1000))
}

# Runs every command once to warm the cache, then REPS rounds in which each command runs once in
# turn, so that a change of load on the machine falls on all of them alike. Prints each command's
# median and all its times, and leaves the medians in the associative array `wall`.
time_rounds() {
    local reps=$1 r n
    declare -gA times wall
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
}

# A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# "met" where the ratio R is at most the target T, else "MISSED".
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "met" : "MISSED" }'; }
