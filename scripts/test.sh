#!/usr/bin/env bash
# Installs what is missing, then for each preset builds with warnings as errors and runs every
# test. Usage: scripts/test.sh [preset...]   (default: "default"; "asan" for the sanitizer build)
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("${@:-default}")

bash scripts/install-deps.sh
for preset in "${presets[@]}"; do
  cmake --preset "$preset" -DVELMORA_WERROR=ON
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset" -j "$(nproc)"
done
