#!/usr/bin/env bash
# Runs the real velmora1 in the launcher's show mode under the X server that xvfb-run gives it:
# the progress window must appear, finish or cancel on Enter, hand the finished output to the
# desktop, refuse a second writer of one output, and leave no partial file.
set -euo pipefail
source "$(dirname "$0")/../support/test_video.sh"
source "$(dirname "$0")/../support/x11_helpers.sh"
velmora1=$1
work=$(mktemp -d)
# A failure must not leave a run (perhaps a stopped one) holding the X server open.
trap 'pkill -KILL -P $$ 2>/dev/null || true; rm -rf "$work"' EXIT

make_test_video "$work/short.avi" 320x240 25 1
make_test_video "$work/long.avi" 640x480 25 60

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts velmora1 in show mode, waits for its window (one not in $known); leaves the pid in
# $pid, the id in $window.
known=
start() {
  VELMORA_SHOW_MODE=5 "$velmora1" "$@" &
  pid=$!
  window=$(wait_window 'velmora1' 60 "${known:-none}") || fail "no window from velmora1 $*"
}

# Presses Enter until the program has ended (a press may land while a cancel is still running).
close_window() {
  for _ in $(seq 120); do
    kill -0 "$pid" 2>/dev/null || break
    keys "$window" Return 2>/dev/null || true
    sleep 1
  done
  wait "$pid" && rc=0 || rc=$?
}

# A short run finishes; 開啟資料夾 (Alt+F) and 播放 (Alt+P) hand the folder and the file to the
# desktop, here a stand-in xdg-open that records what it was given; Enter then closes the
# window with exit code 0.
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
PATH="$work/bin:$PATH" start -m 0 "$work/short.avi" "$work/short.mpg"
wait_file "$work/short.mpg" 60 || fail "no output from the window run"
sleep 1
keys "$window" alt+f alt+p
for _ in $(seq 100); do [[ -f $work/opened && $(wc -l < "$work/opened") -ge 2 ]] && break; sleep 0.1; done
expected=$(printf 'file://%s\nfile://%s\n' "$work" "$work/short.mpg")
[[ $(cat "$work/opened" 2>/dev/null) == "$expected" ]] \
  || fail "the completion buttons opened '$(cat "$work/opened" 2>/dev/null)', not '$expected'"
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
# Two runs on one output: the second is refused at its start (exit 3, its window says why), the
# first completes. A third run, on another output, opens its window away from the first.
start -m 4 "$work/long.avi" "$work/shared.mpg"
first_pid=$pid first_window=$window known=$window
# Its window shows before it has claimed the output; its temporary file comes after the claim.
until_true 60 compgen -G "$work/.velmora-*" >/dev/null || fail "the first run never started writing"
# Held still while the others try, so a fast machine cannot finish it first.
kill -STOP "$first_pid"
start -m 0 "$work/short.avi" "$work/shared.mpg"
close_window
[[ $rc -eq 3 ]] || fail "second run on one output exited with $rc"
start -m 0 "$work/short.avi" "$work/other.mpg"
other=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Position: //p')
first=$(xdotool getwindowgeometry "$first_window" | sed -n 's/ *Position: //p')
[[ $other != "$first" ]] || fail "the second window hides the first at $first"
close_window
pid=$first_pid window=$first_window
kill -CONT "$first_pid"
wait_file "$work/shared.mpg" 120 || fail "the first run on one output did not complete"
close_window
[[ $rc -eq 0 ]] || fail "the first run on one output exited with $rc"

# SIGTERM while the replace question is open answers it 取消: exit 5, the file kept.
echo "keep me" > "$work/kept.mpg"
VELMORA_SHOW_MODE=5 "$velmora1" "$work/short.avi" "$work/kept.mpg" &
pid=$!
timeout 60 xdotool search --sync --onlyvisible --name '取代輸出檔' >/dev/null \
  || fail "no replace question"
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM during the question did not end the run"
wait "$pid" && rc=0 || rc=$?
[[ $rc -eq 5 ]] || fail "SIGTERM during the question exited with $rc"
[[ $(cat "$work/kept.mpg") == "keep me" ]] || fail "the existing output was replaced"

echo "window end-to-end: ok"
