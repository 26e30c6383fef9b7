#!/usr/bin/env bash
# Builds and runs every test: ./test.sh (release build) or ./test.sh sanitize.
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-release}
tools/setup-debian.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "$(nproc)"
ctest --preset "$preset" --parallel "$(nproc)"
