#!/usr/bin/env bash
# Times a search over a folder that holds one archive bomb (a zstd-compressed tar of a few MB
# whose first member declares GIB GiB of zeros) against bsdtar listing the same file, which has to
# unpack the whole stream. ferrant-cli ends the listing at its unpack limit (the larger of 1 GiB
# and 200 times the file's size), still reports the archive and the members it saw, and says so
# on stderr. Prints both times and the ratio; the target is a listing that does not grow with the
# declared size: at most 0.1 x bsdtar at the default 200 GiB.
#
#   bench/archives/run.sh [build folder]      (GIB=200: declared size, REPS=3: timed rounds)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
gib=${GIB:-200}
reps=${REPS:-3}
cli=$build/bin/ferrant-cli
# shellcheck source=bench/lib.sh
source "$here/bench/lib.sh"
ninja -C "$build" ferrant-cli make_bomb >/dev/null
command -v bsdtar >/dev/null || { echo "bsdtar is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-bombbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME" "$work/tree"
"$build/bench/make_bomb" "$work/tree/bomb.tar" "$gib"
tree="$work/tree/bomb.tar ($(du -h "$work/tree/bomb.tar" | cut -f1), $gib GiB declared)"

names=(ferrant bsdtar)
run_cmd() {
    case $1 in
    ferrant) "$cli" --temp-dir "$work" find -n '*' --archives "$work/tree" ;;
    bsdtar) bsdtar -tf "$work/tree/bomb.tar" ;;
    esac
}
time_rounds "$reps"
"$cli" --temp-dir "$work" find -n '*' --archives "$work/tree" >"$work/rows" 2>"$work/err" || true
echo "ferrant-cli rows: $(wc -l <"$work/rows"); stderr: $(head -1 "$work/err")"
r=$(ratio "${wall[ferrant]}" "${wall[bsdtar]}")
echo "ferrant-cli find / bsdtar -t: $r (target <= 0.1: $(verdict "$r" 0.1))"
