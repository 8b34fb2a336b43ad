#!/usr/bin/env bash
# The deep-tree figures: `ferrant-cli find -n '*'` on a chain of 30,000 folders with a file every
# 1,000 levels, threaded and single-threaded with a 1 MiB stack (ulimit -s 1024), against GNU find
# on the same tree in the same run. Checks that all 30 files are found and nothing is reported as
# not entered, and prints the peak memory with its target (under 64 MiB) and the time ratio.
#
#   bench/deep/run.sh [build folder] [parent folder of the tree]    (REPS=3 timed rounds)
#
# The tree is made below the parent folder (default $TMPDIR) and removed afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
parent=${2:-${TMPDIR:-/tmp}}
reps=${REPS:-3}
cli=$build/bin/ferrant-cli
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" ferrant-cli make_tree >/dev/null

work=$(mktemp -d "$parent/ferrant-deepbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
tree=$work/tree
"$build/bench/make_tree" deep "$tree" 30000 1000

names=(ferrant-mt ferrant-st find)
run_cmd() {
    case $1 in
    ferrant-mt) "$cli" find -n '*' "$tree" ;;
    ferrant-st) (ulimit -s 1024 && "$cli" find -n '*' --single-thread "$tree") ;;
    find) find "$tree" -type f -printf '%p %s %T@\n' ;;
    esac
}
time_rounds "$reps"

ok=1
for mode in mt st; do
    flags=()
    [ $mode = st ] && flags=(--single-thread)
    status=0
    (ulimit -s 1024 && /usr/bin/time -f %M -o "$work/mem" "$cli" find -n '*' "${flags[@]}" "$tree" \
        >"$work/out" 2>"$work/err") || status=$?
    found=$(wc -l <"$work/out")
    mib=$(ratio "$(tail -1 "$work/mem")" 1024)
    echo "$mode (stack 1 MiB): exit $status, $found of 30 files, peak memory $mib MiB" \
        "(target < 64: $(verdict "$mib" 63.99))"
    if [ "$status" != 0 ] || [ "$found" != 30 ] || grep -q 'Not entered' "$work/err"; then
        ok=0
        head -3 "$work/err" >&2
    fi
done
echo "threaded / find:        $(ratio "${wall[ferrant-mt]}" "${wall[find]}")"
echo "single-threaded / find: $(ratio "${wall[ferrant-st]}" "${wall[find]}")"
[ $ok = 1 ]
