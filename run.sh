#!/usr/bin/env bash
# Builds and starts the program. With no USB serial adapter attached, two simulated detectors on
# pseudo-terminals stand in for real ones (a four-gas detector of the first family and one with
# infrared sensors of the second), answering at the wire rate and refusing writes outside the
# write-enable bracket, as detectors do. Stopping the script (Ctrl+C, or SIGINT, SIGTERM or SIGHUP
# sent to it) stops the program and the simulator with it.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)" --target selvor selvor-sim
bin=build/release

sim=
app=
out=
# Asks each child to stop, gives it a moment, then makes sure; runs once, whatever ended the script.
stop_children() {
  trap - EXIT INT TERM HUP
  local pids=()
  for pid in $app $sim; do
    kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
  done
  for _ in $(seq 30); do
    local alive=0
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null && alive=1
    done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  [ -z "$out" ] || rm -f "$out"
}
trap stop_children EXIT
trap 'stop_children; exit 130' INT
trap 'stop_children; exit 143' TERM
trap 'stop_children; exit 129' HUP

if [ -z "${SELVOR_PORTS:-}" ] && ! ls /dev/serial/by-id/*FTDI* >/dev/null 2>&1; then
  out=$(mktemp)
  "$bin/sim/selvor-sim" --count 2 --serial 123,124 --preset four-gas,infrared --pace --strict \
    >"$out" &
  sim=$!
  for _ in $(seq 50); do
    [ -s "$out" ] && break
    sleep 0.1
  done
  pty=$(head -n 1 "$out")
  [ -n "$pty" ] || { echo "selvor-sim did not start" >&2; exit 1; }
  echo "No adapter attached: simulated detectors on $pty"
  export SELVOR_PORTS=$pty
fi
# In the background, so that the script's traps run the moment a signal comes: bash runs a trap
# only once the foreground command has ended.
"$bin/app/selvor" &
app=$!
status=0
wait "$app" || status=$?
app=
exit "$status"
