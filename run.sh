#!/usr/bin/env bash
# Builds and starts the program. With no USB serial adapter attached, two simulated detectors on
# pseudo-terminals stand in for real ones, answering at the wire rate and refusing writes outside
# the write-enable bracket, as detectors do.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)" --target selvor selvor-sim
bin=build/release
if [ -z "${SELVOR_PORTS:-}" ] && ! ls /dev/serial/by-id/*FTDI* >/dev/null 2>&1; then
  out=$(mktemp)
  "$bin/sim/selvor-sim" --count 2 --serial 123,124 --pace --strict >"$out" &
  sim=$!
  trap 'kill $sim 2>/dev/null; rm -f "$out"' EXIT
  for _ in $(seq 50); do
    [ -s "$out" ] && break
    sleep 0.1
  done
  pty=$(head -n 1 "$out")
  [ -n "$pty" ] || { echo "selvor-sim did not start" >&2; exit 1; }
  echo "No adapter attached: simulated detectors on $pty"
  export SELVOR_PORTS=$pty
fi
"$bin/app/selvor"
