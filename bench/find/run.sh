#!/usr/bin/env bash
# Times `ferrant-cli find -n '*.h' TREE`, multi-threaded and single-threaded, against fd and GNU
# find on the same tree in the same run, checks that all of them find the same files, and prints
# the ratios with the targets: multi-threaded at most 1.0 x fd, single-threaded at most 0.6 x
# find, peak memory under 64 MiB.
#
#   bench/find/run.sh [build folder] [tree]      (REPS=7: timed rounds, median taken)
#
# The cache is warm (every command runs once before the timed rounds), and each round runs every
# command once in turn, so that a change of load on the machine falls on all of them alike.
# ferrant-cli runs with a fresh settings store (default options) and with --no-excluded-folders
# (the default table keeps /usr/ out of every search), --no-archives and --zero-length, so that it
# looks at what the peers look at: no archive members, empty files included. It never reports
# symbolic links, so the result sets are compared with the peers' regular files.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
tree=${2:-/usr}
reps=${REPS:-7}
cli=$build/bin/ferrant-cli
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" ferrant-cli >/dev/null
command -v fdfind >/dev/null || { echo "fdfind is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-findbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
flags=(--no-excluded-folders --no-archives --zero-length)

names=(ferrant-mt ferrant-st fd find)
run_cmd() {
    case $1 in
    ferrant-mt) "$cli" find -n '*.h' "${flags[@]}" "$tree" ;;
    ferrant-st) "$cli" find -n '*.h' "${flags[@]}" --single-thread "$tree" ;;
    fd) fdfind -u -g '*.h' "$tree" ;;
    find) find "$tree" -name '*.h' -printf '%p %s %T@\n' ;;
    esac
}
time_rounds "$reps"
peak() { /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>&1 || true; tail -1 "$work/mem"; }
peak_mt=$(peak "$cli" find -n '*.h' "${flags[@]}" "$tree")
peak_st=$(peak "$cli" find -n '*.h' "${flags[@]}" --single-thread "$tree")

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

r1=$(ratio "${wall[ferrant-mt]}" "${wall[fd]}")
r2=$(ratio "${wall[ferrant-st]}" "${wall[find]}")
echo "multi-threaded find / fd:    $r1 (target <= 1.0: $(verdict "$r1" 1.0))"
echo "single-threaded find / find: $r2 (target <= 0.6: $(verdict "$r2" 0.6))"
for p in "multi-threaded $peak_mt" "single-threaded $peak_st"; do
    mib=$(ratio "${p##* }" 1024)
    echo "peak memory ${p% *}: $mib MiB (target < 64: $(verdict "$mib" 63.99))"
done
[ $same = 1 ]
