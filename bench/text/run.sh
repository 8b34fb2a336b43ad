#!/usr/bin/env bash
# Times `ferrant-cli text --case PATTERN TREES` against `rg -uuu -l PATTERN TREES` (ripgrep with
# its threads, the target peer), `grep -r -a -c PATTERN TREES` and `rg -a -c -uu -j1 PATTERN
# TREES` (both single-threaded) on the same trees in the same run, for a frequent and a rare word,
# checks that all of them name the same files with hits, and prints the ratios with the target:
# at most 1.0 x rg -uuu -l's wall time. ferrant-cli --single-thread (no reader threads) is timed
# beside it.
#
#   bench/text/run.sh [build folder] [pattern] [tree...]   (default: Copyright and
#                                                           LZMA_STREAM_HEADER in /usr/share
#                                                           /usr/include; REPS=7 timed rounds)
#
# The cache is warm (every command runs once before the timed rounds), and each round runs every
# command once in turn. ferrant-cli runs with a fresh settings store and with the flags that make
# it look at what the peers look at: --no-excluded-folders (the default table keeps /usr/ out),
# --no-text-exclusions (*.DLL, *.ZIP, ... are left out by default), --hidden, --no-archives. It
# runs from a copy in a folder without the document filters, so that PDF and RTF files are
# searched as they are, as the peers do. grep counts lines and ferrant occurrences, so only the
# sets of files with hits are compared. Ferrant passes over 0 bytes in text mode, so that it finds
# text stored as UTF-16 (fonts, colour profiles, ...), which the peers cannot: a file only ferrant
# names counts as found by design when the pattern's bytes occur in it once its 0 bytes are taken
# out (checked here, file by file); any other file named by one side alone is a difference.
# Both ferrant runs must print the same list, row for row.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
patterns=(Copyright LZMA_STREAM_HEADER)
[ $# -lt 2 ] || patterns=("$2")
shift $(($# > 2 ? 2 : $#))
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(/usr/share /usr/include)
tree="${trees[*]}"
reps=${REPS:-7}
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" ferrant-cli >/dev/null
command -v rg >/dev/null || { echo "rg (ripgrep) is not installed: scripts/install-deps" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-textbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME" "$work/bin" "$work/tmp"
cp "$build/bin/ferrant-cli" "$work/bin/"
cli=$work/bin/ferrant-cli
flags=(--case --no-excluded-folders --no-text-exclusions --hidden --no-archives)

names=(ferrant ferrant1 rgl grep rg)
run_cmd() {
    case $1 in
    ferrant) "$cli" --temp-dir "$work/tmp" text "${flags[@]}" "$pattern" "${trees[@]}" ;;
    ferrant1) "$cli" --temp-dir "$work/tmp" text --single-thread "${flags[@]}" "$pattern" "${trees[@]}" ;;
    rgl) rg -uuu -l -- "$pattern" "${trees[@]}" ;;
    grep) grep -r -a -c -- "$pattern" "${trees[@]}" ;;
    rg) rg -a -c -uu -j1 -- "$pattern" "${trees[@]}" ;;
    esac
}

# Compares the sets: a file only ferrant names is accounted for when the pattern occurs in it with
# its 0 bytes taken out; every other file named by one side alone is a difference.
compare_sets() {
    python3 - "$pattern" "$work/ferrant.set" "$work/$1.set" "$1" <<'PY'
import os, sys
pattern, ours, theirs, peer = os.fsencode(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def lines(path):
    with open(path, "rb") as f:
        return {line.rstrip(b"\n") for line in f if line.strip()}
f, p = lines(ours), lines(theirs)
by_design, extra = [], []
for name in sorted(f - p):
    try:
        with open(name, "rb") as file:
            data = file.read()
    except OSError:
        data = b""
    (by_design if b"\0" in data and pattern in data.replace(b"\0", b"") else extra).append(name)
missing = sorted(p - f)
print(f"{peer}: {len(f & p)} files in both, {len(by_design)} more found by ferrant in text with 0 bytes"
      " (UTF-16), by design")
for label, names in (("only ferrant (not explained by 0 bytes)", extra), (f"only {peer}", missing)):
    if names:
        print(f"files with hits differ, {label}: {len(names)}", file=sys.stderr)
        for n in names[:10]:
            print("  " + os.fsdecode(n), file=sys.stderr)
sys.exit(1 if extra or missing else 0)
PY
}

all_same=1
all_met=1
for pattern in "${patterns[@]}"; do
    echo "== $pattern  (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    # The outputs first: the times count only when they agree.
    run_cmd ferrant 2>/dev/null >"$work/ferrant.rows"
    run_cmd ferrant1 2>/dev/null >"$work/ferrant1.rows"
    same=1
    cmp -s "$work/ferrant.rows" "$work/ferrant1.rows" || {
        echo "ferrant with and without reader threads: the lists DIFFER" >&2
        same=0
    }
    # The files with hits: ferrant's file rows (folder + name), grep's counts above 0, rg's lines.
    awk -F'\t' '$1 == 1 {print $6 $7}' "$work/ferrant.rows" | sort >"$work/ferrant.set"
    run_cmd rgl | sort >"$work/rgl.set"
    run_cmd grep | sed -n 's/:[1-9][0-9]*$//p' | sort >"$work/grep.set"
    run_cmd rg | sed 's/:[0-9]*$//' | sort >"$work/rg.set"
    for peer in rgl grep rg; do
        compare_sets "$peer" || same=0
    done
    echo "files with hits: $(wc -l <"$work/ferrant.set") by ferrant, $([ $same = 1 ] && echo "the same as the peers'" || echo DIFFERENT)"
    unset times wall
    time_rounds "$reps"
    rl=$(ratio "${wall[ferrant]}" "${wall[rgl]}")
    r1=$(ratio "${wall[ferrant1]}" "${wall[rgl]}")
    rg_=$(ratio "${wall[ferrant]}" "${wall[grep]}")
    rr=$(ratio "${wall[ferrant]}" "${wall[rg]}")
    echo "text / rg -uuu -l:             $rl (target <= 1.0: $(verdict "$rl" 1.0))"
    echo "text --single-thread / rg -l:  $r1"
    echo "text / grep -r -a -c:          $rg_"
    echo "text / rg -a -c -uu -j1:       $rr"
    [ "$(verdict "$rl" 1.0)" = met ] || all_met=0
    [ $same = 1 ] || all_same=0
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ $all_same = 1 ] && [ $all_met = 1 ]
