#!/usr/bin/env bash
# End to end, as a desktop user meets it: a normal user runs harborlight-report, which starts
# harborlight-helper through pkexec under the polkit action org.example.Harborlight.manage.
# A polkit rule first lets the user through: a root-owned loopback connection is closed (its
# peer reset, its neighbour untouched) and --all-owners shows root's pids. Then a rule says
# no: the close fails and changes nothing.
# Starts a system bus and polkitd when none runs; removes the user, the rules, the action and
# every daemon it started. Runs as root only; answers 77 (skipped) otherwise.
# Usage: helper_e2e.sh <build dir> <source dir>
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)

skip() { echo "SKIPPED: $*"; exit 77; }
source "$source_dir/tests/e2e/polkit_env.sh"
holder_pid=
cleanup() {
  set +e
  [ -n "$holder_pid" ] && { exec 3>&- 4<&-; kill "$holder_pid" 2>/dev/null; wait "$holder_pid" 2>/dev/null; }
  hl_polkit_cleanup
}
trap cleanup EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

hl_polkit_start
user=$hl_user
report=$hl_report
work=$hl_work

# A root-owned loopback connection pair: A to close, B its neighbour.
coproc HOLDER { exec "$build/tests/e2e/hl_conn_pair"; }
holder_pid=$HOLDER_PID
exec 3>&"${HOLDER[1]}" 4<&"${HOLDER[0]}"
read -r -t 20 a_local a_remote b_local b_remote <&4 || { echo "FAIL: no connections"; exit 1; }
check() { echo check >&3; read -r -t 20 states <&4; echo "$states"; }
[ "$(check)" = "A=open B=open" ] || fail "the connections are not open to start with"
echo "root's connections: A $a_local -> $a_remote, B $b_local -> $b_remote (pid $holder_pid)"

# --- A rule that lets the user through ---
hl_polkit_rule YES

rc=0
out=$(runuser -u "$user" -- "$report" --close "$a_local" "$a_remote" 2>&1) || rc=$?
echo "allowed: --close A as $user: exit $rc ${out:+($out)}"
[ $rc = 0 ] || fail "--close exited $rc: $out"
states=$(check)
echo "allowed: after the close: $states"
[ "$states" = "A=reset B=open" ] || fail "expected A reset and B open, got $states"

# Without the helper the user sees pid 0 on root's sockets; with --all-owners root's pid.
b_port=${b_local##*:}
row_pid() { awk -F, -v p="$b_port" '$1=="TCP" && $5==p && $4=="127.0.0.1" {print $2; exit}'; }
plain_all=$(runuser -u "$user" -- "$report")
plain=$(row_pid <<<"$plain_all")
plain_owned=$(awk -F, 'NR>1 && $2!="0"' <<<"$plain_all" | wc -l)
t0=$(date +%s%N)
rc=0
all=$(runuser -u "$user" -- "$report" --all-owners 2>"$work/all.err") || rc=$?
t1=$(date +%s%N)
owned=$(awk -F, 'NR>1 && $2!="0"' <<<"$all" | wc -l)
rows=$(awk 'NR>1' <<<"$all" | wc -l)
echo "allowed: --all-owners as $user: exit $rc, $owned of $rows rows with an owner," \
     "B's pid $(row_pid <<<"$all") (without it: $plain_owned rows with an owner, B's pid $plain)," \
     "$(( (t1 - t0) / 1000000 )) ms"
[ $rc = 0 ] || fail "--all-owners exited $rc: $(cat "$work/all.err")"
[ "$plain" = 0 ] || fail "the user saw root's pid without the helper ($plain)"
[ "$(row_pid <<<"$all")" = "$holder_pid" ] || fail "--all-owners did not show root's pid $holder_pid"
[ "$owned" -gt "$plain_owned" ] || fail "--all-owners showed no more owners than the user sees alone"

# --- A rule that says no ---
hl_polkit_rule NO
rc=0
out=$(runuser -u "$user" -- "$report" --close "$b_local" "$b_remote" 2>&1) || rc=$?
echo "refused: --close B as $user: exit $rc ($out)"
[ $rc = 5 ] || fail "--close exited $rc instead of 5 (refused)"
grep -q 'refused by polkit' <<<"$out" || fail "the reason does not say polkit refused: $out"
states=$(check)
echo "refused: after the close: $states"
[ "$states" = "A=closed B=open" ] || fail "the refused close changed something: $states"
rc=0
runuser -u "$user" -- "$report" --all-owners >/dev/null 2>"$work/all.err" || rc=$?
echo "refused: --all-owners as $user: exit $rc ($(cat "$work/all.err"))"
[ $rc = 5 ] || fail "--all-owners exited $rc instead of 5"

[ $status = 0 ] && echo "end to end OK"
exit $status
