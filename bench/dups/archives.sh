#!/usr/bin/env bash
# Times `ferrant-cli dups TREE` with the archives looked into (the default options) against the
# same search with --no-archives, in the same run, and prints the ratio with its target: at most
# 5 x the search without archives, peak memory under 256 MiB for both.
#
#   bench/dups/archives.sh [build folder] [tree]      (REPS=5: timed rounds, median taken)
#
# The outputs are checked against each other before the times are trusted: the groups of the
# search with archives, each cut down to its plain files (groups left with fewer than two dropped),
# are the groups of the search without them, for a member equals a plain file only when both are
# equal to the files of the plain group. ferrant-cli runs with a fresh settings store,
# --no-excluded-folders (the default table keeps /usr/ out) and --hidden.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
tree=${2:-/usr}
reps=${REPS:-5}
cli=$build/bin/ferrant-cli
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" ferrant-cli >/dev/null
command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-archdupsbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
flags=(--no-excluded-folders --hidden)

names=(archives plain)
run_cmd() {
    case $1 in
    archives) "$cli" --temp-dir "$work" dups "${flags[@]}" --archives "$tree" ;;
    plain) "$cli" --temp-dir "$work" dups "${flags[@]}" --no-archives "$tree" ;;
    esac
}
echo "load before: $(uptime)"
time_rounds "$reps"
echo "load after: $(uptime)"
peak() { /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>&1 || true; tail -1 "$work/mem"; }
peak_archives=$(peak "$cli" --temp-dir "$work" dups "${flags[@]}" --archives "$tree")
peak_plain=$(peak "$cli" --temp-dir "$work" dups "${flags[@]}" --no-archives "$tree")
run_cmd archives >"$work/archives.txt" 2>"$work/archives.err" || true
run_cmd plain >"$work/plain.txt" 2>"$work/plain.err" || true

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]

def groups(name, plain_only):
    out = {}
    with open(f"{work}/{name}", encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            field = line.rstrip("\n").split("\t")
            if len(field) < 7:
                continue
            if plain_only and field[0] == "6":
                continue
            out.setdefault(field[1], set()).add(field[5] + field[6])
    return {frozenset(g) for g in out.values() if len(g) > 1}

with_archives = groups("archives.txt", True)
without = groups("plain.txt", False)
same = with_archives == without
print(f"groups: {len(without)} without archives; those with archives cut to their plain files: "
      + ("the same" if same else f"DIFFERENT ({len(with_archives - without)} / {len(without - with_archives)})"))
open(f"{work}/same", "w").write("1" if same else "0")
PY
grep -h "Duplicate groups" "$work/archives.err" "$work/plain.err" | sed 's/^/  /' || true
r=$(ratio "${wall[archives]}" "${wall[plain]}")
echo "dups with archives / --no-archives: $r (target <= 5: $(verdict "$r" 5))"
for n in archives plain; do
    v=peak_$n
    mib=$(ratio "${!v}" 1024)
    echo "peak memory $n: $mib MiB (target < 256: $(verdict "$mib" 255.99))"
done
[ "$(cat "$work/same")" = 1 ]
