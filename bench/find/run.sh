#!/usr/bin/env bash
# Times `ferrant-cli find -n '*.h' TREE`, multi-threaded and single-threaded, against fd and GNU
# find on the same tree in the same run (warm cache: every command runs once before it is
# timed), checks that all of them find the same files, and prints the ratios with the targets:
# multi-threaded at most 1.0 x fd, single-threaded at most 0.6 x find, peak memory under 64 MiB.
#
#   bench/find/run.sh [build folder] [tree]      (REPS=5: timed runs per command, median taken)
#
# ferrant-cli runs with a fresh settings store (default options) and with --no-excluded-folders
# (the default table keeps /usr/ out of every search), --no-archives and --zero-length, so that it
# looks at what the peers look at: no archive members, empty files included. It never reports
# symbolic links, so the result sets are compared with the peers' regular files.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
tree=${2:-/usr}
reps=${REPS:-5}
cli=$build/bin/ferrant-cli
ninja -C "$build" ferrant-cli >/dev/null
command -v fdfind >/dev/null || { echo "fdfind is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-findbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
flags=(--no-excluded-folders --no-archives --zero-length)

# Wall time in ms and peak resident memory in KiB of one run, output discarded.
measure() {
    local s e
    s=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>"$work/err" || { [ $? -eq 1 ] || { cat "$work/err" >&2; exit 2; }; }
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

echo "tree: $tree, $reps timed runs each (median wall time, highest peak memory)"
run ferrant-mt "$cli" find -n '*.h' "${flags[@]}" "$tree"
run ferrant-st "$cli" find -n '*.h' "${flags[@]}" --single-thread "$tree"
run fd fdfind -u -g '*.h' "$tree"
run find find "$tree" -name '*.h' -printf '%p %s %T@\n'

# The same result sets: ferrant's rows (folder + name) against the peers' regular files.
"$cli" find -n '*.h' "${flags[@]}" "$tree" | awk -F'\t' '{print $6 $7}' | sort >"$work/ferrant-mt"
"$cli" find -n '*.h' "${flags[@]}" --single-thread "$tree" | awk -F'\t' '{print $6 $7}' | sort >"$work/ferrant-st"
fdfind -u -t f -g '*.h' "$tree" | sort >"$work/fd"
find "$tree" -type f -name '*.h' | sort >"$work/find"
same=1
for peer in ferrant-st fd find; do
    if ! cmp -s "$work/ferrant-mt" "$work/$peer"; then
        same=0
        echo "result sets differ: ferrant-mt vs $peer" >&2
        diff "$work/ferrant-mt" "$work/$peer" | head -10 >&2
    fi
done
echo "result sets: $(wc -l <"$work/ferrant-mt") files each, $([ $same = 1 ] && echo same || echo DIFFERENT)"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "met" : "MISSED" }'; }
r1=$(ratio "${wall[ferrant-mt]}" "${wall[fd]}")
r2=$(ratio "${wall[ferrant-st]}" "${wall[find]}")
echo "multi-threaded find / fd:    $r1 (target <= 1.0: $(verdict "$r1" 1.0))"
echo "single-threaded find / find: $r2 (target <= 0.6: $(verdict "$r2" 0.6))"
for name in ferrant-mt ferrant-st; do
    mib=$(ratio "${peak[$name]}" 1024)
    echo "peak memory $name: $mib MiB (target < 64: $(verdict "$mib" 63.99))"
done
[ $same = 1 ]
