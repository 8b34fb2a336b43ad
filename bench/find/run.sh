#!/usr/bin/env bash
# The find figures, in one run, as ratios against the peers on the same trees:
#
#   find -n '*'   on /usr, threaded            vs fdfind -u .                  (target <= 1.0)
#   find -n '*'   on /usr, --single-thread     vs find -printf '%p %s %T@\n'   (target <= 0.8)
#   find -n '*.h' on /usr, threaded            vs fdfind -u -g '*.h'           (target <= 0.7)
#   find -n '*'   on 2,000,000 files, threaded vs fdfind -u .                  (target <= 1.0)
#                 with its peak memory                                         (target < 64 MiB)
#                 and its tail: from the last folder listed to the last line   (target <= 1/10 of the run)
#   find -n '*'   on 2,000,000 files on one CPU (taskset -c 0), with the default threading and
#                 --single-thread                vs find -printf '%p %s %T@\n'  (target <= 1.0)
#   system calls per found file of find -n '*' on /usr, threaded (strace -c -f) (target <= 1.3)
#   a cold-cache run on /usr against fd and find, where drop_caches can be written (no target)
#
# and checks that the records and their order are those of the baseline ferrant-cli (by default
# the commit bdd3a18, built here; BASE_CLI=path uses a ready one), threaded and single-threaded,
# on /usr and on the synthetic tree, and that ferrant finds the files the peers find.
#
#   bench/find/run.sh [build folder] [parent folder of the synthetic tree]   (REPS=5, REPS_BIG=3)
#
# The synthetic tree (bench/find/make_tree wide: 100,000 folders of 20 empty files) is made below
# the parent folder (default $TMPDIR) and removed afterwards. The cache is warm except in the
# cold-cache figure. ferrant-cli runs with a fresh settings store and --no-excluded-folders (the
# default table keeps /usr/ out), --no-archives and --zero-length, so that it looks at what the
# peers look at. It never reports symbolic links, so result sets are compared with regular files.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
parent=${2:-${TMPDIR:-/tmp}}
reps=${REPS:-5}
reps_big=${REPS_BIG:-3}
base_commit=${BASE_COMMIT:-bdd3a18}
cli=$build/bin/ferrant-cli
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" ferrant-cli make_tree >/dev/null
for tool in fdfind strace perf taskset; do
    command -v $tool >/dev/null || { echo "$tool is not installed (scripts/install-deps)" >&2; exit 2; }
done

work=$(mktemp -d "$parent/ferrant-findbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
flags=(--no-excluded-folders --no-archives --zero-length)
usr=/usr
big=$work/tree

base=${BASE_CLI:-}
if [ -z "$base" ]; then
    echo "building the baseline $base_commit ..."
    mkdir -p "$work/base"
    git -C "$here" archive "$base_commit" | tar -x -C "$work/base"
    cmake -S "$work/base" -B "$work/base/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DFERRANT_BUILD_BENCH=OFF >/dev/null
    cmake --build "$work/base/build" -j4 --target ferrant-cli >/dev/null
    base=$work/base/build/bin/ferrant-cli
fi
echo "making the synthetic tree ..."
"$build/bench/make_tree" wide "$big" 100000 20

# --- Warm-cache timings ----------------------------------------------------------------------
names=(mt st h fd fd-h find)
run_cmd() {
    case $1 in
    mt) "$cli" find -n '*' "${flags[@]}" "$tree" ;;
    st) "$cli" find -n '*' "${flags[@]}" --single-thread "$tree" ;;
    h) "$cli" find -n '*.h' "${flags[@]}" "$tree" ;;
    fd) fdfind -u . "$tree" ;;
    fd-h) fdfind -u -g '*.h' "$tree" ;;
    find) find "$tree" -printf '%p %s %T@\n' ;;
    one-mt) taskset -c 0 "$cli" find -n '*' "${flags[@]}" "$tree" ;;
    one-st) taskset -c 0 "$cli" find -n '*' "${flags[@]}" --single-thread "$tree" ;;
    one-find) taskset -c 0 find "$tree" -printf '%p %s %T@\n' ;;
    esac
}
tree=$usr
unset times wall
time_rounds "$reps"
declare -A usr_wall
for n in "${names[@]}"; do usr_wall[$n]=${wall[$n]}; done

names=(mt fd)
tree=$big
unset times wall
time_rounds "$reps_big"
declare -A big_wall
for n in "${names[@]}"; do big_wall[$n]=${wall[$n]}; done
# One CPU: what the scan costs where nothing runs beside it.
names=(one-mt one-st one-find)
unset times wall
time_rounds "$reps_big"
for n in "${names[@]}"; do big_wall[$n]=${wall[$n]}; done
/usr/bin/time -f %M -o "$work/mem" "$cli" find -n '*' "${flags[@]}" "$big" >/dev/null
big_mib=$(ratio "$(tail -1 "$work/mem")" 1024)

# The tail: perf trace stamps the folder listings and the writes without stopping the program.
perf trace -e getdents64,write -o "$work/trace" "$cli" find -n '*' "${flags[@]}" "$big" >/dev/null 2>&1
# The scan ends with the last listing before the first line goes out (the run lists its temporary
# folder again when it cleans up at the end).
tail_share=$(awk '
    { t = $1 + 0; if (first == "" || t < first) first = t }
    /getdents64\(/ && firstOut == "" { if (t > lastList) lastList = t }
    /write\(fd: 1,/ { if (firstOut == "") firstOut = t; if (t > lastOut) lastOut = t }
    END { if (lastOut > first) printf "%.3f", (lastOut - lastList) / (lastOut - first); else print "n/a" }' "$work/trace")

# System calls per found file.
strace -c -f -o "$work/strace" "$cli" find -n '*' "${flags[@]}" "$usr" >"$work/usr-mt-strace"
calls=$(awk '$NF == "total" { print $(NF - 2) }' "$work/strace")
found=$(wc -l <"$work/usr-mt-strace")
per_file=$(ratio "$calls" "$found")

# --- Cold cache ------------------------------------------------------------------------------
cold=""
if { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; then
    declare -A cold_ms
    tree=$usr
    for n in mt fd find; do
        sync
        echo 3 >/proc/sys/vm/drop_caches
        cold_ms[$n]=$(ms "$n")
    done
    cold="cold cache /usr: ferrant ${cold_ms[mt]} ms, fd ${cold_ms[fd]} ms, find ${cold_ms[find]} ms;"
    cold+=" ferrant / fd $(ratio "${cold_ms[mt]}" "${cold_ms[fd]}"), ferrant / find $(ratio "${cold_ms[mt]}" "${cold_ms[find]}")"
else
    cold="cold cache: not measured (/proc/sys/vm/drop_caches cannot be written here)"
fi

# --- The same records in the same order as the baseline, and the same files as the peers -----
# A record as both versions print it: kind, group, size, attributes, folder and name. The date is
# left out: it now prints with the seconds cut where the baseline rounded them. records 1 undoes
# the doubled backslashes of names, for the comparison with find's paths.
records() {
    awk -F'\t' -v OFS='\t' -v undo="$1" '{
        if (undo) { gsub(/\\\\/, "\\", $6); gsub(/\\\\/, "\\", $7) }
        print $1, $2, $3, $5, $6, $7 }'
}
same=1
for t in "$usr" "$big"; do
    for mode in mt st; do
        extra=()
        [ $mode = st ] && extra=(--single-thread)
        "$cli" find -n '*' "${flags[@]}" "${extra[@]}" "$t" | records 0 >"$work/now"
        now_rc=${PIPESTATUS[0]}
        "$base" find -n '*' "${flags[@]}" "${extra[@]}" "$t" | records 0 >"$work/was"
        was_rc=${PIPESTATUS[0]}
        if ! cmp -s "$work/now" "$work/was"; then
            same=0
            echo "records or their order differ from the baseline: $mode on $t" \
                "(exit $now_rc, baseline $was_rc; $(wc -l <"$work/now") and $(wc -l <"$work/was") rows)" >&2
            diff "$work/was" "$work/now" | head -6 >&2
        fi
    done
done
# The same records when nothing is cached: a run that loses folders then shows here.
if { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; then
    sync
    echo 3 >/proc/sys/vm/drop_caches
    cold_sum=$("$cli" find -n '*' "${flags[@]}" "$big" | records 0 | sha1sum)
    warm_sum=$("$cli" find -n '*' "${flags[@]}" "$big" | records 0 | sha1sum)
    if [ "$cold_sum" != "$warm_sum" ]; then
        same=0
        echo "records differ between a cold-cache and a warm run on the synthetic tree" >&2
    fi
fi
"$cli" find -n '*' "${flags[@]}" "$usr" | records 1 | awk -F'\t' '{print $5 $6}' | sort >"$work/ferrant-files"
find "$usr" -type f | sort >"$work/find-files"
if ! cmp -s "$work/ferrant-files" "$work/find-files"; then
    same=0
    echo "ferrant and find found different files on $usr" >&2
fi

echo
echo "records and order as the baseline $base_commit (/usr and synthetic tree, threaded and single-threaded)," \
    "files as find: $([ $same = 1 ] && echo same || echo DIFFERENT)"
r=$(ratio "${usr_wall[mt]}" "${usr_wall[fd]}")
echo "/usr  -n '*'   threaded / fd:           $r (target <= 1.0: $(verdict "$r" 1.0))"
r=$(ratio "${usr_wall[st]}" "${usr_wall[find]}")
echo "/usr  -n '*'   single-threaded / find:  $r (target <= 0.8: $(verdict "$r" 0.8))"
r=$(ratio "${usr_wall[h]}" "${usr_wall[fd-h]}")
echo "/usr  -n '*.h' threaded / fd:           $r (target <= 0.7: $(verdict "$r" 0.7))"
r=$(ratio "${big_wall[mt]}" "${big_wall[fd]}")
echo "2M    -n '*'   threaded / fd:           $r (target <= 1.0: $(verdict "$r" 1.0))"
r=$(ratio "${big_wall[one-mt]}" "${big_wall[one-find]}")
echo "2M    -n '*'   one CPU / find:          $r (target <= 1.0: $(verdict "$r" 1.0))"
r=$(ratio "${big_wall[one-st]}" "${big_wall[one-find]}")
echo "2M    -n '*'   one CPU --single-thread / find: $r (target <= 1.0: $(verdict "$r" 1.0))"
echo "2M    peak memory:                      $big_mib MiB (target < 64: $(verdict "$big_mib" 63.99))"
echo "2M    tail / run:                       $tail_share (target <= 0.1: $(verdict "$tail_share" 0.1))"
echo "/usr  system calls per found file:      $per_file ($calls calls, $found files; target <= 1.3: $(verdict "$per_file" 1.3))"
echo "$cold"
[ $same = 1 ]
