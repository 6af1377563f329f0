#!/usr/bin/env bash
# Installs what is missing, then builds with warnings as errors and runs the tests.
# Usage: scripts/test.sh            every test: the plain build, AddressSanitizer and UBSan, every
#                                   fuzz target for a bounded time, then the Debian package
#        scripts/test.sh PRESET...  only these presets (for example "default" while working)
set -euo pipefail
cd "$(dirname "$0")/.."
if (($#)); then
  presets=("$@")
  package=false
else
  presets=(default asan fuzz)
  package=true
fi

bash scripts/install-deps.sh
for preset in "${presets[@]}"; do
  cmake --preset "$preset" -DVELMORA_WERROR=ON
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset" -j "$(nproc)"
done
if $package; then
  bash scripts/package-check.sh
fi
