#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a clean prefix and runs the installed programs
# from there: velmora1 --version, one short encode, the window and velmora1's show mode under a
# virtual display.
# Expects what scripts/install-deps.sh installs (CI has run scripts/test.sh before).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release
cmake --build --preset release -j "$(nproc)"
(cd build/release && rm -f velmora_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/release/velmora_*.deb)
echo "package: $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every shared library the programs need must come from a package named in Depends.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *libavcodec* && $depends == *libavfilter8* && $depends == *libqt6widgets6* &&
  $depends == *qt6-translations-l10n* ]] || {
  echo "package dependencies are incomplete" >&2
  exit 1
}
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/velmora usr/bin/velmora1 usr/libexec/velmora/velmora1-window \
  usr/share/applications/velmora.desktop \
  usr/share/icons/hicolor/48x48/apps/velmora.png usr/share/icons/hicolor/scalable/apps/velmora.svg \
  usr/share/man/man1/velmora.1.gz usr/share/man/man1/velmora1.1.gz; do
  grep -q " ./$file\$" <<<"$contents" || {
    echo "package lacks $file" >&2
    exit 1
  }
done

dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin
"$bin/velmora1" --version
# Terminal runs must not pay for loading Qt; only the window program links it.
if readelf -d "$bin/velmora1" | grep -q 'NEEDED.*libQt'; then
  echo "the installed velmora1 links Qt" >&2
  exit 1
fi

source tests/support/test_video.sh
make_test_video "$work/clip.avi" 320x240 25 2 44100
"$bin/velmora1" "$work/clip.avi" "$work/clip.mpg" </dev/null
ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/clip.mpg" | sort | tr '\n' ' ' |
  grep -q "mp2 mpeg1video" || {
  echo "the installed encoder wrote no MPEG-1 stream" >&2
  exit 1
}

# The window opens from the installed path, finds its caption, and closes on Escape: the
# same run the end-to-end tests make of the build tree.
xvfb-run -a -s "-noreset" tests/e2e/window_opens.sh "$bin/velmora" "$work/shots"
# velmora1 in show mode finds its window program in the installed tree, as in the build tree.
xvfb-run -a -s "-noreset" tests/encoder/window_end_to_end.sh "$bin/velmora1"
echo "package check: passed"
