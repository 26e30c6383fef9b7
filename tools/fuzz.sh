#!/usr/bin/env bash
# Runs the fuzz targets (built by the `fuzz` preset first).
#
#   tools/fuzz.sh SECONDS [TARGET]   a long session of every target (or one) for SECONDS each,
#                                    growing its corpus in build/fuzz/corpus/<target>/ from the
#                                    committed seeds in fuzz/corpus/<target>/
#   tools/fuzz.sh --counted          CI's run: every target replays its committed seeds and then
#                                    makes a fixed number of executions from one seed, so that
#                                    every machine reaches the same verdict
#
# Whatever a target finds (crash-*, leak-*, timeout-*, oom-*) goes to build/fuzz/artifacts/<target>/.
# Each target ends with a line of its executions, time and coverage.
set -euo pipefail
cd "$(dirname "$0")/.."

# Executions of the counted run, one row a target: a few seconds each on an idle machine, about
# two minutes for them all on a slow, loaded one.
counted_runs() {
  case "$1" in
    fuzz_archive_file) echo 10000 ;;
    fuzz_archive_record) echo 100000 ;;
    fuzz_characteristic_file) echo 2500 ;;
    fuzz_correction_archive_file) echo 300 ;;
    fuzz_detector_image) echo 10000 ;;
    fuzz_firmware_image) echo 120 ;;
    fuzz_ini_file) echo 1000 ;;
    fuzz_password_file) echo 1300 ;;
    fuzz_reply_dispatcher) echo 50000 ;;
    fuzz_unlocked_file) echo 20000 ;;
    *) echo "no counted run for $1: add it to tools/fuzz.sh" >&2; return 1 ;;
  esac
}

usage() {
  echo "usage: tools/fuzz.sh SECONDS [TARGET] | tools/fuzz.sh --counted" >&2
  exit 2
}

[ $# -ge 1 ] || usage
mode=$1
only=${2:-}
case "$mode" in
  --counted) ;;
  *[!0-9]* | "") usage ;;
esac

tools/setup-debian.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$(nproc)"

bin=build/fuzz/fuzz
# libFuzzer takes compared values into its dictionary, addresses among them, so the counted run
# goes with address randomisation off (where the machine allows it) and with the same small
# environment and relative paths everywhere, which fixes the stack: the seeds replay alike on
# every machine, and the mutations after them stay close (a load-dependent rest remains).
repeatable=()
if [ "$mode" = --counted ]; then
  repeatable=(env -i PATH=/usr/bin:/bin)
  setarch -R true 2>/dev/null && repeatable=(setarch -R "${repeatable[@]}")
fi
found=0
for fuzzer in "$bin"/fuzz_*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  target=$(basename "$fuzzer")
  [ -z "$only" ] || [ "$only" = "$target" ] || continue
  found=1
  seeds=fuzz/corpus/$target
  [ -d "$seeds" ] || { echo "$target has no seed corpus in $seeds" >&2; exit 1; }
  artifacts=build/fuzz/artifacts/$target
  mkdir -p "$artifacts"
  log=build/fuzz/$target.log
  if [ "$mode" = --counted ]; then
    # A fresh copy each time: the run adds what it finds to its first folder.
    corpus=build/fuzz/counted/$target
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp "$seeds"/* "$corpus"/
    limit=(-runs="$(counted_runs "$target")" -seed=1)
  else
    corpus=build/fuzz/corpus/$target
    mkdir -p "$corpus"
    limit=(-max_total_time="$mode")
    # The committed seeds come second, so that nothing is added to them.
    corpus="$corpus $seeds"
  fi
  start=$(date +%s)
  # shellcheck disable=SC2086 # $corpus is one or two folders
  if ! "${repeatable[@]}" "$fuzzer" "${limit[@]}" -artifact_prefix="$artifacts/" -print_final_stats=1 \
      $corpus >"$log" 2>&1; then
    cat "$log"
    echo "$target failed; what it found is in $artifacts/" >&2
    exit 1
  fi
  seconds=$(($(date +%s) - start))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  echo "$target: $runs executions in ${seconds} s, $coverage"
done
[ "$found" = 1 ] || { echo "no fuzz target ${only:+named $only }in $bin" >&2; exit 1; }
