#!/usr/bin/env bash
# Runs the real velmora1 in the launcher's show mode under the X server that xvfb-run gives it:
# the progress window must appear, finish or cancel on Enter, and leave no partial file.
set -euo pipefail
source "$(dirname "$0")/../support/test_video.sh"
source "$(dirname "$0")/../support/x11_helpers.sh"
velmora1=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_test_video "$work/short.avi" 320x240 25 1
make_test_video "$work/long.avi" 640x480 25 60

# Starts velmora1 in show mode, waits for its window; leaves the pid in $pid, the id in $window.
start() {
  VELMORA_SHOW_MODE=5 "$velmora1" "$@" &
  pid=$!
  window=$(wait_window 'velmora1' 60)
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# Presses Enter until the program has ended (a press may land while a cancel is still running).
close_window() {
  for _ in $(seq 120); do
    kill -0 "$pid" 2>/dev/null || break
    keys "$window" Return 2>/dev/null || true
    sleep 1
  done
  wait "$pid" && rc=0 || rc=$?
}

# A short run finishes; Enter then closes the window with exit code 0.
start -m 0 "$work/short.avi" "$work/short.mpg"
wait_file "$work/short.mpg" 60 || fail "no output from the window run"
sleep 1
close_window
[[ $rc -eq 0 ]] || fail "finished run exited with $rc"
ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/short.mpg" | grep -q mpeg1video \
  || fail "the window's output is not MPEG-1 video"

# A long run: Enter cancels it, the next closes; exit code 5 and nothing left behind.
start -m 4 "$work/long.avi" "$work/long.mpg"
sleep 1
close_window
[[ $rc -eq 5 ]] || fail "cancelled run exited with $rc"
leftovers=$(find "$work" -name '*long.mpg*')
[[ -z $leftovers ]] || fail "left behind: $leftovers"
echo "window end-to-end: ok"
