#!/usr/bin/env bash
# Builds everything and runs every test (the README's second command; CI runs it too).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 600
