#!/usr/bin/env bash
# The real velmora opens its window, is found by its caption, and Escape closes it with
# exit code 0. Usage: window_opens.sh VELMORA OUTPUT_DIR (the screenshot goes there).
set -euo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../support/x11_helpers.sh"
app=$1
out=$2
mkdir -p "$out"

"$app" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

window=$(wait_window '^AVI 到 MPEG1 轉換器$')
# Let the first paint land before the picture is taken.
sleep 0.3
import -window "$window" "$out/window.png"
size=$(identify -format '%wx%h' "$out/window.png")
echo "window $window, screenshot $size"

keys "$window" Escape
status=0
wait_exit "$pid" || status=$?
trap - EXIT
if ((status != 0)); then
  echo "velmora ended with $status" >&2
  exit 1
fi
echo "closed with Escape, exit code 0"
