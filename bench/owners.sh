#!/usr/bin/env bash
# Times harborlight-report --all-owners run by a normal user (pkexec starts harborlight-helper,
# which reads every process's sockets) against `ss -tuanp` and the report run as root, on the
# benchmark's loopback load.
#
#   bench/owners.sh BUILD_DIR
#
# Needs root: it sets up what the helper's end-to-end test sets up (a user, a polkit rule that
# lets the user through, a system bus and polkitd when none runs) and removes it again. For
# each N in HL_BENCH_SIZES (default "10000 30000") it starts N established TCP connections and
# N/10 UDP sockets over 20 workers and 300 idle processes, runs each command once to warm up,
# then HL_BENCH_RUNS times (default 5) in turn, and prints one line per N on stdout:
#
#   N=10000 ss_ms=... root_ms=... user_ms=... start_ms=... user_vs_root_ms=... user_vs_ss=...
#
# (medians of the wall times; root_ms the report as root; user_ms --all-owners as the user;
# start_ms the helper's start-up alone: a --close of a connection that does not exist, as the
# user; user_vs_root_ms = user_ms - root_ms, to compare with start_ms; user_vs_ss the ratio).
set -u -o pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" 2>/dev/null && pwd) || { echo "owners.sh: no build directory $1" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
LOADGEN=$build/bench/hl_loadgen
TIMECMD=$build/bench/hl_timecmd
SIZES=${HL_BENCH_SIZES:-10000 30000}
RUNS=${HL_BENCH_RUNS:-5}
PROCS=20
IDLE=300
LOAD_SECONDS=300
READY_TIMEOUT_S=60

log() { echo "owners.sh: $*" >&2; }
skip() { log "$*"; exit 1; }
for tool in "$LOADGEN" "$TIMECMD" "$build/tools/harborlight-report" "$build/tools/harborlight-helper"; do
    [ -x "$tool" ] || { log "missing $tool (build the default target first)"; exit 1; }
done

. "$source_dir/bench/load.sh"
. "$source_dir/tests/e2e/polkit_env.sh"
trap 'stop_load; rm -rf "$WORK"; hl_polkit_cleanup' EXIT
hl_polkit_start >&2
hl_polkit_rule YES

time_once() { "$TIMECMD" --timeout-ms 120000 -- "$@"; }
user_report() { echo runuser -u "$hl_user" -- "$hl_report"; }

for n in $SIZES; do
    start_load "$n" $((n / 10)) 0 || exit 1
    for f in ss root user start; do : >"$WORK/$f.ms"; done
    time_once ss -tuanp >/dev/null && time_once "$hl_report" >/dev/null &&
        time_once $(user_report) --all-owners >/dev/null || { log "a command failed"; exit 1; }
    for ((i = 0; i < RUNS; i++)); do
        time_once ss -tuanp >>"$WORK/ss.ms" || exit 1
        time_once "$hl_report" >>"$WORK/root.ms" || exit 1
        time_once $(user_report) --all-owners >>"$WORK/user.ms" || exit 1
        # Exits 3 (no such connection) once the helper has answered, and the time is still
        # written: the helper's start and one request.
        time_once $(user_report) --close 127.0.0.1:1 127.0.0.1:2 >>"$WORK/start.ms" 2>/dev/null

    done
    stop_load
    ss_ms=$(median <"$WORK/ss.ms") root_ms=$(median <"$WORK/root.ms")
    user_ms=$(median <"$WORK/user.ms") start_ms=$(median <"$WORK/start.ms")
    awk -v n="$n" -v s="$ss_ms" -v r="$root_ms" -v u="$user_ms" -v st="$start_ms" 'BEGIN {
        printf "N=%d ss_ms=%s root_ms=%s user_ms=%s start_ms=%s user_vs_root_ms=%.1f user_vs_ss=%.2f\n",
               n, s, r, u, st, u - r, u / s }'
done
