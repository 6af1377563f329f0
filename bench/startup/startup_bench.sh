#!/usr/bin/env bash
# Start-up of velmora against a bare Qt 6 dialog with the same controls: starts them
# alternately under one Xvfb, measures start-to-shown time (until the window is mapped
# and visible) and peak RSS, and prints the medians and their ratios (target <= 1.15).
# Usage: startup_bench.sh VELMORA BARE_DIALOG [RUNS]   (run it under xvfb-run -s -noreset)
set -euo pipefail
velmora=$1
bare=$2
runs=${3:-9}
[[ -x $velmora && -x $bare ]] || { echo "usage: $0 VELMORA BARE_DIALOG [RUNS]" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure PROGRAM TITLE: prints "milliseconds peak_kib"
measure() {
  local program=$1 title=$2 start id shown pid
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$program" 2>/dev/null &
  pid=$!
  id=
  local deadline=$((SECONDS + 30))
  while [[ -z $id ]]; do
    id=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1 || true)
    if ((SECONDS > deadline)); then
      echo "$program showed no window /$title/" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
  done
  shown=$(date +%s%N)
  sleep 0.3
  xdotool windowfocus --sync "$id" key Escape
  wait "$pid" || true
  echo "$(((shown - start) / 1000000)) $(cat "$work/rss")"
}

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# One unmeasured start of each, so both find the fonts and libraries in the page cache.
measure "$velmora" '^AVI 到 MPEG1 轉換器$' >/dev/null
measure "$bare" '^bare dialog$' >/dev/null
for ((i = 0; i < runs; i++)); do
  measure "$velmora" '^AVI 到 MPEG1 轉換器$' >>"$work/velmora"
  measure "$bare" '^bare dialog$' >>"$work/bare"
done

vt=$(cut -d' ' -f1 "$work/velmora" | median)
bt=$(cut -d' ' -f1 "$work/bare" | median)
vm=$(cut -d' ' -f2 "$work/velmora" | median)
bm=$(cut -d' ' -f2 "$work/bare" | median)
printf 'runs each: %d (alternating)\n' "$runs"
printf 'start-to-shown  velmora %6s ms   bare dialog %6s ms   ratio %.3f\n' "$vt" "$bt" \
  "$(echo "$vt / $bt" | bc -l)"
printf 'peak RSS        velmora %6s KiB  bare dialog %6s KiB  ratio %.3f\n' "$vm" "$bm" \
  "$(echo "$vm / $bm" | bc -l)"
