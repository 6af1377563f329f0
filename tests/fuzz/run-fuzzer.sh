#!/usr/bin/env bash
# Runs one fuzz target for a bounded time over a fresh corpus seeded from the repo's
# regression inputs; any crash, leak or timeout fails the run and is kept as an artifact.
# FUZZ_TIMEOUT (seconds per input, default 10) widens the bound for targets that run whole jobs.
set -euo pipefail
fuzzer=$1 corpus=$2 seeds=$3 seconds=$4
rm -rf "$corpus"
mkdir -p "$corpus" "$corpus.artifacts"
inputs=("$corpus")
[[ -d $seeds ]] && inputs+=("$seeds")
"$fuzzer" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$corpus.artifacts/" "${inputs[@]}"
