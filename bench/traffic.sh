#!/usr/bin/env bash
# What reading each TCP connection's traffic counters costs a refresh: harborlight-report with
# and without a traffic column, alternating, on the same loopback socket load.
#
#   bench/traffic.sh BUILD_DIR
#
# For each N in HL_BENCH_SIZES (default "15000": 30,000 TCP sockets) it starts hl_loadgen with
# N established TCP connections, times HL_BENCH_RUNS (default 9) runs of each command after a
# warm-up, and prints one line per N:
#
#   N=15000 plain_ms=... traffic_ms=... cost_pct=...
#
# (medians; the traffic run asks for --columns protocol,lport,sent,received,rtt, the plain one
# for --columns protocol,lport, so both write the same number of rows). Exits 3 when the cost
# is above 10 %.
#
# When the window's benchmark (gui_bench) is built, it then times the window's refresh on the
# same load without and with the traffic columns shown (gui_bench --traffic), and prints
#
#   N=15000 window_plain_ms=... window_traffic_ms=... window_cost_pct=... window_busy_ms=...
#
# (medians of the fill times; busy: the UI thread's most CPU time between two 1 ms ticks with
# the traffic columns shown). These are reported, not held to a limit: the window's refresh
# also waits for the UI thread, which other work on the machine can delay.
set -u -o pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || { echo "traffic.sh: no build directory $1" >&2; exit 2; }
LOADGEN=$BUILD_DIR/bench/hl_loadgen
TIMECMD=$BUILD_DIR/bench/hl_timecmd
REPORT=$BUILD_DIR/tools/harborlight-report
GUI_BENCH=$BUILD_DIR/bench/gui_bench
SIZES=${HL_BENCH_SIZES:-15000}
RUNS=${HL_BENCH_RUNS:-9}
PROCS=20
IDLE=0
LOAD_SECONDS=300
READY_TIMEOUT_S=60
MAX_COST_PCT=10

log() { echo "traffic.sh: $*" >&2; }
. "$(dirname "$0")/load.sh"

status=0
for n in $SIZES; do
    start_load "$n" 0 || exit 1
    "$TIMECMD" -- "$REPORT" --columns protocol,lport,sent >/dev/null || exit 1
    : >"$WORK/plain.ms"
    : >"$WORK/traffic.ms"
    for ((i = 0; i < RUNS; i++)); do
        "$TIMECMD" -- "$REPORT" --columns protocol,lport >>"$WORK/plain.ms" || exit 1
        "$TIMECMD" -- "$REPORT" --columns protocol,lport,sent,received,rtt >>"$WORK/traffic.ms" ||
            exit 1
    done
    window_plain="" window_traffic=""
    if [ -x "$GUI_BENCH" ]; then
        window_plain=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$GUI_BENCH" --runs "$RUNS") ||
            { log "gui_bench failed"; exit 1; }
        window_traffic=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$GUI_BENCH" --runs "$RUNS" --traffic) ||
            { log "gui_bench --traffic failed"; exit 1; }
    fi
    stop_load
    plain=$(median <"$WORK/plain.ms") || exit 1
    traffic=$(median <"$WORK/traffic.ms") || exit 1
    line=$(awk -v n="$n" -v p="$plain" -v t="$traffic" 'BEGIN {
        printf "N=%d plain_ms=%.1f traffic_ms=%.1f cost_pct=%.1f\n", n, p, t, (t - p) * 100 / p }')
    echo "$line"
    if [ -n "$window_plain" ]; then
        awk -v a="$window_plain" -v b="$window_traffic" -v n="$n" 'BEGIN {
            split(a, f, /[ =]/); for (i = 1; i < length(f); i += 2) p[f[i]] = f[i + 1]
            split(b, f, /[ =]/); for (i = 1; i < length(f); i += 2) t[f[i]] = f[i + 1]
            printf "N=%d window_plain_ms=%.1f window_traffic_ms=%.1f window_cost_pct=%.1f window_busy_ms=%.1f\n",
                n, p["fill_ms"], t["fill_ms"], (t["fill_ms"] - p["fill_ms"]) * 100 / p["fill_ms"], t["max_busy_ms"] }'
    fi
    awk -v p="$plain" -v t="$traffic" -v m="$MAX_COST_PCT" 'BEGIN { exit !((t - p) * 100 / p > m) }' &&
        { log "N=$n: reading the traffic costs more than $MAX_COST_PCT %"; status=3; }
done
exit $status
