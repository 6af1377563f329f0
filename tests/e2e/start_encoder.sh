#!/usr/bin/env bash
# Start from the real window: with a recording stand-in named velmora1 beside a copy of
# velmora, typed paths with blanks and Chinese reach it as whole arguments; without it,
# the not-found message appears.
# Usage: start_encoder.sh VELMORA RECORDING_ENCODER OUTPUT_DIR
set -euo pipefail
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../support/x11_helpers.sh"
out=$3
mkdir -p "$out"
work=$(mktemp -d)
cp "$1" "$work/velmora"
cp "$2" "$work/velmora1"

input="$work/我的 影片.avi"
output="$work/輸出 檔案.mpg"
bind_keys "$input$output"

# Only the folder beside velmora may provide the encoder.
PATH=/usr/bin:/bin "$work/velmora" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

main=$(wait_window '^AVI 到 MPEG1 轉換器$')
# The focus starts on Start; Tab goes to Exit, About, then the input path.
keys "$main" Tab Tab Tab
type_text "$main" "$input"
# Past the browse button to the output path.
keys "$main" Tab Tab
type_text "$main" "$output"
keys "$main" Return

preview=$(wait_window '^velmora$')
import -window "$preview" "$out/preview.png"
keys "$preview" Return
wait_file "$work/arguments.txt"

expected=$(printf '%s\n' velmora1 -e -m 0 -s 1200 -y 20 -l 2 -a 128 "$input" "$output" \
  VELMORA_SHOW_MODE=5)
actual=$(cat "$work/arguments.txt")
if [[ $actual != "$expected" ]]; then
  echo "the encoder got:" >&2
  cat -A "$work/arguments.txt" >&2
  echo "expected:" >&2
  printf '%s\n' "$expected" | cat -A >&2
  exit 1
fi
echo "the stand-in encoder got the exact arguments"

# Without the encoder, Start ends in the not-found message after the preview.
rm "$work/velmora1" "$work/arguments.txt"
wait_gone '^velmora$'
keys "$main" Return
preview=$(wait_window '^velmora$')
keys "$preview" Return
# The next box with the application's caption is the launch failure's.
notFound=$(wait_window '^velmora$' 20 "$preview")
import -window "$notFound" "$out/not_found.png"
keys "$notFound" Return
wait_gone '^velmora$'
[[ ! -e $work/arguments.txt ]]
echo "the not-found message appeared"

keys "$main" Escape
wait_exit "$pid"
trap 'rm -rf "$work"' EXIT
echo "closed, exit code 0"
