#!/usr/bin/env bash
# An ordinary conversion must not load the libraries only some runs need: their loading alone
# costs a short encode a tenth of its CPU. The loader's own trace says what was loaded.
set -euo pipefail
source "$(dirname "$0")/../support/test_video.sh"
velmora1=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_test_video "$work/clip.avi" 352x288 25 1 44100
LD_DEBUG=libs "$velmora1" "$work/clip.avi" "$work/clip.mpg" </dev/null 2>"$work/trace"
[[ -s $work/clip.mpg ]] || { echo "FAIL: no output" >&2; exit 1; }
if loaded=$(grep -o 'calling init: [^ ]*\(libavfilter\|libQt6\)[^ ]*' "$work/trace"); then
  echo "FAIL: an ordinary run loaded:" >&2
  echo "$loaded" >&2
  exit 1
fi
# The trace would be silent if the loader ignored LD_DEBUG: it must name what was loaded.
grep -q 'calling init: .*libavcodec' "$work/trace" || { echo "FAIL: no loader trace" >&2; exit 1; }
echo "start_libraries: passed"
