#!/usr/bin/env bash
# Builds and starts the program. With no USB serial adapter attached, a simulated detector on a
# pseudo-terminal stands in for one.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)" --target selvor selvor-sim
bin=build/release
if [ -z "${SELVOR_PORTS:-}" ] && ! ls /dev/serial/by-id/*FTDI* >/dev/null 2>&1; then
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  "$bin/sim/selvor-sim" >"$fifo" &
  sim=$!
  trap 'kill $sim 2>/dev/null; rm -f "$fifo"' EXIT
  read -r pty <"$fifo"
  echo "No adapter attached: simulated detector on $pty"
  export SELVOR_PORTS=$pty
fi
"$bin/app/selvor"
