#!/usr/bin/env bash
# Times `ferrant-cli find -n '*' --sort name` on 2,000,000 files against the same search unsorted
# piped to GNU sort on the same key (name, then folder, without regard to case, then the larger
# first), in one run on the same tree; target: at most 1.0 x. Both outputs are compared first:
# the tree's names and folders differ only in digits, so the two orders must be the same lines.
#
#   bench/sortname/run.sh [build folder] [tree]   (REPS=3)
#
# BASE_CLI=path adds the sorted search of another ferrant-cli (an earlier build) to the rounds,
# for a before-and-after figure from the same run.
#
# Without a tree, the synthetic one of bench/find (make_tree wide: 100,000 folders of 20 empty
# files) is made below $TMPDIR and removed afterwards; a tree given is used as it is (its names
# must not differ only in case or punctuation, or GNU sort may order them otherwise). The cache is
# warm. ferrant-cli runs with a fresh settings store and --no-excluded-folders, --no-archives and
# --zero-length, so that it lists every file.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
given=${2:-}
reps=${REPS:-3}
cli=$build/bin/ferrant-cli
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" ferrant-cli make_tree >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-sortnamebench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
flags=(--no-excluded-folders --no-archives --zero-length)
if [ -n "$given" ]; then
    tree=$given
else
    echo "making the synthetic tree ..."
    tree=$work/tree
    "$build/bench/make_tree" wide "$tree" 100000 20
fi

# The columns: kind, group, size, date, attributes, folder, name, ...
base=${BASE_CLI:-}
names=(sorted pipeline)
[ -n "$base" ] && names+=(base)
run_cmd() {
    case $1 in
    sorted) "$cli" find -n '*' "${flags[@]}" --sort name "$tree" ;;
    base) "$base" find -n '*' "${flags[@]}" --sort name "$tree" ;;
    pipeline) "$cli" find -n '*' "${flags[@]}" "$tree" | LC_ALL=C sort -t "$(printf '\t')" -k7,7f -k6,6f -k3,3nr ;;
    esac
}

run_cmd sorted >"$work/sorted"
run_cmd pipeline >"$work/pipeline"
rows=$(wc -l <"$work/sorted")
if cmp -s "$work/sorted" "$work/pipeline"; then
    same="the same $rows lines in the same order"
else
    same="DIFFERENT: $(diff "$work/sorted" "$work/pipeline" | grep -c '^[<>]') lines differ"
fi
if [ -n "$base" ]; then
    run_cmd base >"$work/base"
    cmp -s "$work/sorted" "$work/base" || same+="; the base build's output DIFFERS"
fi
rm -f "$work/sorted" "$work/pipeline" "$work/base"

time_rounds "$reps"
r=$(ratio "${wall[sorted]}" "${wall[pipeline]}")
echo "outputs: $same"
echo "find --sort name, $rows rows: ${wall[sorted]} ms against find | sort ${wall[pipeline]} ms = $r x (target at most 1.0: $(verdict "$r" 1.0))"
if [ -n "$base" ]; then
    echo "the base build: ${wall[base]} ms = $(ratio "${wall[base]}" "${wall[pipeline]}") x find | sort"
fi
