#!/usr/bin/env bash
# One command for the quality lab on a fresh Debian 12 machine: installs what is missing, builds an
# optimised velmora1 and runs the lab with Debian's Python (its matplotlib draws the picture).
# Arguments go to lab.py, for example: bash bench/quality/run.sh --quick --out /tmp/q
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target velmora1
exec /usr/bin/python3 bench/quality/lab.py build/release/bin/velmora1 "$@"
