#!/usr/bin/env bash
# Times `ferrant-cli dups TREE` (content comparison) against jdupes -r and rdfind -dryrun true on
# the same tree in the same run, checks that all three find the same groups, and prints the
# ratios with the targets: at most 1.0 x jdupes' wall time, peak memory under 256 MiB.
#
#   bench/dups/run.sh [build folder] [tree]      (REPS=5: timed rounds, median taken)
#
# A tree given as shape:NAME is one of the hard shapes of bench/dups/make_shape.py (ends8m,
# small16, pairs50m), made below $TMPDIR for the run and removed afterwards.
#
# The cache is warm (every command runs once before the timed rounds). ferrant-cli runs with a
# fresh settings store and --no-excluded-folders (the default table keeps /usr/ out of every
# search), --no-archives and --hidden, so that it looks at what the peers look at. The group sets
# are compared as sets of files (device and inode), which allows for the tools' own rules on hard
# links (jdupes keeps links of one file apart, rdfind drops all but one, ferrant never pairs
# two rows of one file); none of the three groups empty files.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
tree=${2:-/usr}
reps=${REPS:-5}
cli=$build/bin/ferrant-cli
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" ferrant-cli >/dev/null
for tool in jdupes rdfind python3; do
    command -v $tool >/dev/null || { echo "$tool is not installed (scripts/install-deps)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-dupsbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
flags=(--no-excluded-folders --no-archives --hidden)
if [[ $tree == shape:* ]]; then
    echo "making the shape ${tree#shape:} ..."
    python3 "$here/bench/dups/make_shape.py" "${tree#shape:}" "$work/tree"
    tree=$work/tree
fi

names=(ferrant jdupes rdfind)
run_cmd() {
    case $1 in
    ferrant) "$cli" --temp-dir "$work" dups "${flags[@]}" "$tree" ;;
    jdupes) jdupes -r -q "$tree" ;;
    rdfind) (cd "$work" && rdfind -dryrun true -outputname "$work/rdfind.txt" "$tree") ;;
    esac
}
time_rounds "$reps"
peak() { /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>&1 || true; tail -1 "$work/mem"; }
peak_ferrant=$(peak "$cli" --temp-dir "$work" dups "${flags[@]}" "$tree")
peak_jdupes=$(peak jdupes -r -q "$tree")

"$cli" --temp-dir "$work" dups "${flags[@]}" "$tree" >"$work/ferrant.txt" 2>"$work/ferrant.err" || true
jdupes -r -q "$tree" >"$work/jdupes.txt"
(cd "$work" && rdfind -dryrun true -outputname "$work/rdfind.txt" "$tree" >/dev/null)

# Each tool's groups as sorted lines of "device:inode" keys, groups of one file dropped.
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]

def unescape(field):
    out, i = bytearray(), 0
    b = field.encode("utf-8", "surrogateescape")
    while i < len(b):
        if b[i] == 0x5C and i + 1 < len(b):
            c = chr(b[i + 1])
            if c in "\\tnr":
                out += {"\\": b"\\", "t": b"\t", "n": b"\n", "r": b"\r"}[c]; i += 2; continue
            if c == "x":
                out.append(int(b[i + 2:i + 4], 16)); i += 4; continue
        out.append(b[i]); i += 1
    return out.decode("utf-8", "surrogateescape")

def key(path):
    st = os.stat(path, follow_symlinks=False)
    return f"{st.st_dev}:{st.st_ino}"

def canon(groups):
    out = set()
    for g in groups:
        keys = sorted({key(p) for p in g})
        if len(keys) > 1:
            out.add(" ".join(keys))
    return out

def read(name):
    with open(os.path.join(work, name), encoding="utf-8", errors="surrogateescape") as f:
        return f.read().split("\n")

ferrant = {}
for line in read("ferrant.txt"):
    f = line.split("\t")
    if len(f) >= 7:
        ferrant.setdefault(f[1], []).append(unescape(f[5]) + unescape(f[6]))
jd, cur = [], []
for line in read("jdupes.txt"):
    if line:
        cur.append(line)
    elif cur:
        jd.append(cur); cur = []
if cur: jd.append(cur)
rd = {}
for line in read("rdfind.txt"):
    if line.startswith("#") or not line: continue
    f = line.split(" ", 7)
    rd.setdefault(abs(int(f[1])), set()).add(f"{f[4]}:{f[5]}")
sets = {"ferrant": canon(ferrant.values()), "jdupes": canon(jd),
        "rdfind": {" ".join(sorted(v)) for v in rd.values() if len(v) > 1}}
same = True
for peer in ("jdupes", "rdfind"):
    a, b = sets["ferrant"], sets[peer]
    if a != b:
        same = False
        print(f"group sets differ: ferrant vs {peer}: {len(a - b)} only in ferrant, {len(b - a)} only in {peer}",
              file=sys.stderr)
print(f"group sets: ferrant {len(sets['ferrant'])}, jdupes {len(sets['jdupes'])}, rdfind {len(sets['rdfind'])}: "
      + ("same" if same else "DIFFERENT"))
open(os.path.join(work, "same"), "w").write("1" if same else "0")
PY

r1=$(ratio "${wall[ferrant]}" "${wall[jdupes]}")
r2=$(ratio "${wall[ferrant]}" "${wall[rdfind]}")
echo "dups / jdupes -r:        $r1 (target <= 1.0: $(verdict "$r1" 1.0))"
echo "dups / rdfind:           $r2"
mib=$(ratio "$peak_ferrant" 1024)
echo "peak memory ferrant: $mib MiB (target < 256: $(verdict "$mib" 255.99)); jdupes $(ratio "$peak_jdupes" 1024) MiB"
[ "$(cat "$work/same")" = 1 ]
