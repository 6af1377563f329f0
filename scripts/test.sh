#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then runs each preset's CI workflow: a build
# with warnings as errors (the ci-* configure presets, in build/ci-*) and its tests.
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
# Every tracked C++ file as the root .clang-format writes it.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror
for preset in "${presets[@]}"; do
  CTEST_PARALLEL_LEVEL="$(nproc)" cmake --workflow --preset "$preset"
done
if $package; then
  bash scripts/package-check.sh
fi
