#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a fixed time, each from a copy of its seeds
# in corpus/<name>/ (the repository's seeds stay as they are). A crash, a sanitizer report, a
# leak or an input slower than 5 s fails the run; every target runs regardless, the input that
# failed is kept under <build>/fuzz-artifacts/ and the target's output is shown.
# Usage: run.sh <fuzz build dir> <seconds per target>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd) || exit 1
seconds=$2
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "seconds per target must be a positive number: $seconds"; exit 2; }

shopt -s nullglob
targets=()
for f in "$build"/tests/fuzz/fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] && targets+=("$f")
done
[ ${#targets[@]} -gt 0 ] || { echo "FAIL: no fuzz targets in $build/tests/fuzz"; exit 1; }

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  seeds="$here/corpus/${name#fuzz_}"
  if [ ! -d "$seeds" ]; then
    echo "FAIL: $name has no seeds in $seeds"
    failed+=("$name")
    continue
  fi
  corpus="$work/$name"
  mkdir "$corpus"
  cp -r "$seeds/." "$corpus/"
  rc=0
  "$target" -max_total_time="$seconds" -timeout=5 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" "$corpus" >"$work/$name.log" 2>&1 || rc=$?
  if [ $rc = 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
    echo "== $name: ${runs:-?} inputs in $seconds s, no fault"
  else
    cat "$work/$name.log"
    echo "FAIL: $name ended with $rc; the failing input is in $artifacts/"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "fuzzing OK: ${#targets[@]} targets, $seconds s each"
