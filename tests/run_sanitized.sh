#!/usr/bin/env bash
# Runs the tests of a sanitizer build with CTest and fails when any sanitizer reported, also
# where a test would not notice: a report of a program a test starts (the report tool, the
# window) whose exit status the test does not look at, or a leak found at exit. The reports go
# to files under <build>/sanitizer-logs/ and are shown at the end.
# Usage: run_sanitized.sh <build dir> [ctest arguments...]
set -uo pipefail
build=$(cd "$1" && pwd) || exit 1
shift
logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"

export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:strict_string_checks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export TSAN_OPTIONS="log_path=$logs/tsan:halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"

rc=0
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error "$@") || rc=$?

shopt -s nullglob
reports=("$logs"/*)
for report in "${reports[@]}"; do
  echo "==== $report"
  cat "$report"
done
if [ ${#reports[@]} -gt 0 ]; then
  echo "FAIL: ${#reports[@]} sanitizer report(s) under $logs"
  exit 1
fi
[ $rc = 0 ] || echo "FAIL: ctest ended with $rc"
exit $rc
