# Sourced by the helper's end-to-end test and its benchmark: a normal user whom polkit lets
# run harborlight-helper through pkexec, on a system bus and polkitd started here when none
# runs. The sourcing script is root, sets `build` and `source_dir`, defines skip() (exit 77)
# and calls hl_polkit_cleanup on exit. Everything made here is removed by hl_polkit_cleanup.

hl_action_file=/usr/share/polkit-1/actions/org.example.Harborlight.policy
hl_user=hle2e$$
hl_rule=/etc/polkit-1/rules.d/10-harborlight-e2e-$$.rules
hl_work=$(mktemp -d /tmp/harborlight-e2e.XXXXXX)
hl_bus_pid= hl_polkit_pid= hl_user_added=0 hl_action_added=0

hl_polkit_cleanup() {
  rm -f "$hl_rule"
  [ $hl_action_added = 1 ] && rm -f "$hl_action_file"
  [ $hl_user_added = 1 ] && userdel "$hl_user" 2>/dev/null
  [ -n "$hl_polkit_pid" ] && { kill "$hl_polkit_pid"; wait "$hl_polkit_pid" 2>/dev/null; }
  [ -n "$hl_bus_pid" ] && { kill "$hl_bus_pid"; wait "$hl_bus_pid" 2>/dev/null; rm -f /run/dbus/system_bus_socket; }
  rm -rf "$hl_work"
  return 0
}

# Waits up to 30 s for the command to succeed.
hl_wait_for() {
  local i
  for i in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

hl_bus_up() {
  dbus-send --system --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId
}
hl_polkit_up() {
  dbus-send --system --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 | grep -q 'boolean true'
}
# 0 when polkit now lets the user run the helper.
hl_user_allowed() {
  runuser -u "$hl_user" -- sh -c 'exec /usr/bin/pkcheck -a org.example.Harborlight.manage -p $$'
}

# Skips unless the machine has what it takes; then installs the report and the helper under
# $hl_work/prefix (the report as $hl_report), the action naming that helper, a system bus,
# polkitd and the user.
hl_polkit_start() {
  [ "$(id -u)" = 0 ] || skip "needs root: adds a user and a polkit rule, and may start polkitd"
  local f
  for f in /usr/bin/pkexec /usr/bin/pkcheck /usr/lib/polkit-1/polkitd /usr/bin/dbus-daemon \
           /usr/bin/dbus-send /usr/sbin/useradd /usr/sbin/userdel /usr/sbin/runuser; do
    [ -x "$f" ] || skip "$f is missing (make deps installs dbus, polkitd and pkexec)"
  done
  [ ! -e "$hl_action_file" ] ||
    skip "$hl_action_file exists (an installed package?); this test leaves it alone"
  [ -d /etc/polkit-1/rules.d ] || skip "/etc/polkit-1/rules.d is missing"

  # Installed as a package has them: the helper under libexec, the action naming it.
  local prefix=$hl_work/prefix
  install -d -m 755 "$hl_work" "$prefix/bin" "$prefix/libexec/harborlight"
  install -m 755 "$build/tools/harborlight-report" "$prefix/bin/"
  install -m 755 "$build/tools/harborlight-helper" "$prefix/libexec/harborlight/"
  hl_action_added=1
  sed "s#@HL_HELPER_PATH@#$prefix/libexec/harborlight/harborlight-helper#" \
    "$source_dir/tools/org.example.Harborlight.policy.in" >"$hl_action_file"
  hl_report=$prefix/bin/harborlight-report

  if ! hl_bus_up >/dev/null 2>&1; then
    mkdir -p /run/dbus
    # Not forked into the background: this script is its parent and reaps it.
    dbus-daemon --system --nofork --nopidfile >"$hl_work/bus.log" 2>&1 &
    hl_bus_pid=$!
    hl_wait_for hl_bus_up || { cat "$hl_work/bus.log"; echo "FAIL: the system bus did not start"; exit 1; }
    echo "started a system bus (pid $hl_bus_pid)"
  fi
  if ! hl_polkit_up; then
    /usr/lib/polkit-1/polkitd --no-debug >"$hl_work/polkitd.log" 2>&1 &
    hl_polkit_pid=$!
    hl_wait_for hl_polkit_up || { cat "$hl_work/polkitd.log"; echo "FAIL: polkitd did not start"; exit 1; }
    echo "started polkitd (pid $hl_polkit_pid)"
  fi
  useradd --no-create-home --shell /usr/sbin/nologin "$hl_user"
  hl_user_added=1
}

# A rule that answers YES or NO for the user and the action, waited for until polkitd uses it.
hl_polkit_rule() {
  cat >"$hl_rule" <<RULE
polkit.addRule(function(action, subject) {
    if (action.id == "org.example.Harborlight.manage" && subject.user == "$hl_user") {
        return polkit.Result.$1;
    }
});
RULE
  if [ "$1" = YES ]; then
    hl_wait_for hl_user_allowed
  else
    hl_wait_for sh -c "! runuser -u $hl_user -- sh -c 'exec /usr/bin/pkcheck -a org.example.Harborlight.manage -p \$\$'"
  fi || { echo "FAIL: polkitd did not take up the rule $1"; exit 1; }
}
