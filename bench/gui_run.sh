#!/usr/bin/env bash
# Times a refresh of the main window's list against harborlight-report on the same loopback
# socket load, and measures how long the UI thread is held up during the refresh.
#
#   bench/gui_run.sh BUILD_DIR
#
# For each N in HL_BENCH_SIZES (default "10000") it starts hl_loadgen with N established TCP
# connections (2N TCP rows) and N/10 UDP sockets over 20 worker and 300 idle processes, times
# HL_BENCH_RUNS runs of the report (default 7, after one warm-up) and runs gui_bench with as
# many refreshes, then prints one line per N:
#
#   N=10000 rows=... report_ms=... fill_ms=... ratio=... max_stall_ms=... memory_fill_ms=... max_busy_ms=...
#
# HL_GUI_BENCH_ARGS adds options to gui_bench (--no-highlight: changes not highlighted; --sort
# COLUMN: a sorted list; --filter TEXT: a filtered one; --resolve: every run also with View >
# Resolve Addresses on, adding resolve_fill_ms and resolve_cpu_ms and their ratios to the runs
# without names; the CPU ratio, which other loads on the machine do not swell, is held to
# 1.05). HL_GUI_BENCH_BASE names an earlier
# build's gui_bench, run first on the same load with the same options, for a before/after
# comparison from one run: its line is printed first, starting with "base", and is held to no
# limit.
# ratio = fill_ms / report_ms (medians). Exits 1 when the load cannot be set up or a command
# fails, 3 when a refresh took more than twice the report's time or the UI thread was held up
# for more than 100 ms.
set -u -o pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || { echo "gui_run.sh: no build directory $1" >&2; exit 2; }

LOADGEN=$BUILD_DIR/bench/hl_loadgen
TIMECMD=$BUILD_DIR/bench/hl_timecmd
REPORT=$BUILD_DIR/tools/harborlight-report
GUI_BENCH=$BUILD_DIR/bench/gui_bench
SIZES=${HL_BENCH_SIZES:-10000}
RUNS=${HL_BENCH_RUNS:-7}
PROCS=20
IDLE=300
LOAD_SECONDS=300
READY_TIMEOUT_S=60
MAX_RATIO=2
MAX_STALL_MS=100
MAX_RESOLVE_RATIO=1.05

log() { echo "gui_run.sh: $*" >&2; }

for tool in "$LOADGEN" "$TIMECMD" "$REPORT" "$GUI_BENCH"; do
    [ -x "$tool" ] || { log "missing $tool"; exit 1; }
done
case $RUNS in '' | *[!0-9]* | 0) log "HL_BENCH_RUNS must be a positive number"; exit 2 ;; esac

. "$(dirname "$0")/load.sh"

status=0
for n in $SIZES; do
    case $n in '' | *[!0-9]* | 0) log "bad size $n"; exit 2 ;; esac
    start_load "$n" $((n / 10)) || exit 1
    "$TIMECMD" -- "$REPORT" >/dev/null || { log "report failed"; exit 1; }
    : >"$WORK/report.ms"
    for ((i = 0; i < RUNS; i++)); do
        "$TIMECMD" -- "$REPORT" >>"$WORK/report.ms" || { log "report failed"; exit 1; }
    done
    base=""
    if [ -n "${HL_GUI_BENCH_BASE:-}" ]; then
        # Word splitting of the options is wanted: they are separate arguments.
        # shellcheck disable=SC2086
        base=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$HL_GUI_BENCH_BASE" --runs "$RUNS" ${HL_GUI_BENCH_ARGS:-}) ||
            { log "the base gui_bench failed"; exit 1; }
    fi
    # shellcheck disable=SC2086
    gui=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$GUI_BENCH" --runs "$RUNS" ${HL_GUI_BENCH_ARGS:-}) ||
        { log "gui_bench failed"; exit 1; }
    stop_load
    report_ms=$(median <"$WORK/report.ms") || exit 1
    log "N=$n report runs: $(sort -g "$WORK/report.ms" | tr '\n' ' ')"
    format_line() {
        awk -v n="$n" -v r="$report_ms" -v g="$1" 'BEGIN {
            split(g, f, /[ =]/); for (i = 1; i < length(f); i += 2) v[f[i]] = f[i + 1]
            printf "N=%d rows=%d report_ms=%.1f fill_ms=%.1f ratio=%.2f max_stall_ms=%.1f memory_fill_ms=%.1f max_busy_ms=%.1f",
                n, v["rows"], r, v["fill_ms"], (r > 0 ? v["fill_ms"] / r : 0), v["max_stall_ms"], v["memory_fill_ms"], v["max_busy_ms"]
            if ("resolve_cpu_ratio" in v) printf " resolve_fill_ms=%.1f resolve_ratio=%.3f cpu_ms=%.1f resolve_cpu_ms=%.1f resolve_cpu_ratio=%.3f",
                v["resolve_fill_ms"], v["resolve_ratio"], v["cpu_ms"], v["resolve_cpu_ms"], v["resolve_cpu_ratio"]
            printf "\n" }'
    }
    [ -z "$base" ] || echo "base $(format_line "$base")"
    line=$(format_line "$gui")
    echo "$line"
    awk -v line="$line" -v maxr="$MAX_RATIO" -v maxs="$MAX_STALL_MS" -v maxn="$MAX_RESOLVE_RATIO" 'BEGIN {
        split(line, f, /[ =]/); for (i = 1; i < length(f); i += 2) v[f[i]] = f[i + 1]
        exit !(v["ratio"] <= maxr && v["max_stall_ms"] <= maxs &&
               (!("resolve_cpu_ratio" in v) || v["resolve_cpu_ratio"] <= maxn)) }' ||
        { log "N=$n: over the limits (ratio <= $MAX_RATIO, stall <= $MAX_STALL_MS ms, resolve_cpu_ratio <= $MAX_RESOLVE_RATIO)"; status=3; }
done
exit $status
