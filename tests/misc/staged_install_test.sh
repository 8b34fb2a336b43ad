#!/usr/bin/env bash
# Installs the build into a staging root and runs the staged programs from there:
#   staged_install_test.sh install BUILD_DIR   cmake --install with DESTDIR
#   staged_install_test.sh package BUILD_DIR   the Debian package of cpack, unpacked by dpkg-deb -x
# The staged ferrant-cli must find its document filters and its user guide in its own folder,
# reached through the link in bindir; the desktop files must pass their validators. Exit 77: a
# tool is missing (the test is skipped).
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ferrant-stage-XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/root
failures=0
check() { # check TEXT COMMAND...: runs the command, names TEXT when it fails
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
skip() { echo "SKIPPED: $*"; exit 77; }

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
case $mode in
install)
  DESTDIR=$stage cmake --install "$build" >"$work/install.log"
  ;;
package)
  command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
  command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps (dpkg-dev) is not installed"
  (cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; exit 1; }
  deb=$(ls "$work"/pkg/*.deb)
  dpkg-deb -x "$deb" "$stage"
  check "the package depends on the libraries it links" \
    sh -c "dpkg-deb -f '$deb' Depends | grep -q libarchive"
  if command -v lintian >/dev/null; then
    lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
    if grep -q '^E:' "$work/lintian.log"; then
      grep '^E:' "$work/lintian.log" >&2
      echo "FAILED: lintian reports errors" >&2
      failures=$((failures + 1))
    fi
  fi
  prefix=/usr
  ;;
*) echo "usage: $0 install|package BUILD_DIR" >&2; exit 2 ;;
esac

root=$stage$prefix
cli=$root/bin/ferrant-cli
check "bin/ferrant-cli is a link" test -L "$cli"
progdir=$(dirname "$(readlink -f "$cli")")
check "the link leads into the staging root's lib/.../ferrant/" sh -c "case '$progdir' in '$root'/lib*/ferrant) ;; *) exit 1 ;; esac"
check "ferrant-cli --version" sh -c "'$cli' --version | grep -qx 'ferrant-cli [0-9][0-9.]*'"
check "the PDF filter beside the program" test -f "$progdir/PDF2TXT.so"
check "the user guide beside the program" test -s "$progdir/Ferrant.html"
check "the user guide in the documentation folder" test -s "$root/share/doc/ferrant/Ferrant.html"
check "the README in the documentation folder" test -s "$root/share/doc/ferrant/README.md"

# A text search in a PDF, whose text is not in the file's bytes: the filter must be loaded from
# the staged program's folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp
unset XDG_DATA_HOME
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR" "$work/docs"
cp "$here/needle.pdf" "$work/docs/"
check "the fixture PDF hides its text" sh -c "! grep -q needle '$work/docs/needle.pdf'"
check "ferrant-cli text finds the text inside the PDF" \
  sh -c "'$cli' text needle '$work/docs' 2>/dev/null | cut -f7 | grep -qx needle.pdf"

if [ -e "$root/bin/ferrant" ]; then
  check "ferrant --version" sh -c "'$root/bin/ferrant' --version | grep -qx 'ferrant [0-9][0-9.]*'"
  desktop=$root/share/applications/io.github.ferrant.Ferrant.desktop
  check "the desktop entry" test -f "$desktop"
  if command -v desktop-file-validate >/dev/null; then
    check "desktop-file-validate" desktop-file-validate "$desktop"
  fi
  if command -v appstreamcli >/dev/null; then
    check "appstreamcli validate" appstreamcli validate --no-net "$root/share/metainfo/io.github.ferrant.Ferrant.metainfo.xml"
  fi
  check "the scalable icon" test -s "$root/share/icons/hicolor/scalable/apps/io.github.ferrant.Ferrant.svg"
  if command -v rsvg-convert >/dev/null; then
    for size in 16 22 24 32 48 64 128 256; do
      png=$root/share/icons/hicolor/${size}x${size}/apps/io.github.ferrant.Ferrant.png
      check "the ${size}x$size icon" sh -c "file '$png' | grep -q 'PNG image data, $size x $size'"
    done
  fi
  check "the manual page of ferrant" test -s "$root/share/man/man1/ferrant.1.gz"
fi

page=$root/share/man/man1/ferrant-cli.1.gz
check "the manual page of ferrant-cli" test -s "$page"
if command -v man >/dev/null; then
  for p in "$root"/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$p" 2>&1 >/dev/null || true)
    check "$(basename "$p") renders without warnings: $warnings" test -z "$warnings"
  done
fi
check "the zsh completion" test -s "$root/share/zsh/vendor-completions/_ferrant-cli"
check "the fish completion" test -s "$root/share/fish/vendor_completions.d/ferrant-cli.fish"
# The bash completion, asked as bash asks it.
complete_words() { # complete_words WORD...: the completions of the last word
  bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _ferrant_cli; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$root/share/bash-completion/completions/ferrant-cli" "$@"
}
export -f complete_words
export root
check "bash completes the sort kinds" bash -c '[ "$(echo $(complete_words ferrant-cli find --sort size))" = "size size-desc" ]'
check "bash completes the formats" bash -c '[ "$(echo $(complete_words ferrant-cli dups --format t))" = "tsv table txt" ]'
check "bash completes the commands" bash -c 'complete_words ferrant-cli dup | grep -qx dupset'
check "bash completes a command's flags" bash -c 'complete_words ferrant-cli text --line | grep -qx -- --line-number'

if command -v zsh >/dev/null; then
  check "the zsh completion parses" zsh -n "$root/share/zsh/vendor-completions/_ferrant-cli"
fi
if command -v fish >/dev/null; then
  fish_complete() { fish -c "source '$root/share/fish/vendor_completions.d/ferrant-cli.fish'; complete -C '$1'" | cut -f1 | tr '\n' ' '; }
  check "fish completes the sort kinds" test "$(fish_complete 'ferrant-cli find --sort size')" = "size size-desc "
  check "fish completes the commands" test "$(fish_complete 'ferrant-cli dup')" = "dups dupset "
fi

# The screenshots the metainfo names are in the source tree, where its addresses point.
if [ -f "$root/share/metainfo/io.github.ferrant.Ferrant.metainfo.xml" ]; then
  for shot in $(grep -o 'docs/screenshots/[a-z-]*\.png' "$root/share/metainfo/io.github.ferrant.Ferrant.metainfo.xml"); do
    check "the screenshot $shot" test -s "$here/../../$shot"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all staged checks passed ($mode)"
