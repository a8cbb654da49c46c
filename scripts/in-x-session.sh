#!/usr/bin/env bash
# Runs a command on the current X display with the openbox window manager, as
# a person's desktop has one: windows get frames, are maximised and focused by
# the window manager. Used under xvfb-run by the test command.
set -euo pipefail
: "${DISPLAY:?needs an X display}"
wm_log=$(mktemp)
wm=""
trap '[[ -n "$wm" ]] && kill "$wm" 2>/dev/null; rm -f "$wm_log"' EXIT

# True once openbox (still running) has taken the screen: it points
# _NET_SUPPORTING_WM_CHECK of the root window at a window of its own, not at
# the one it named before (another window manager's, or none).
wm_check() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null || true; }
before=$(wm_check)
wm_has_display() {
  local now
  kill -0 "$wm" 2>/dev/null && now=$(wm_check) && [[ "$now" == *"window id"* && "$now" != "$before" ]]
}

# On a busy machine openbox can take a while to start, and now and then it
# ends before it has taken the screen: it is started again, three times at
# the most, each given 30 seconds.
for _ in 1 2 3; do
  openbox --sm-disable >"$wm_log" 2>&1 &
  wm=$!
  deadline=$((SECONDS + 30))
  while (( SECONDS < deadline )) && kill -0 "$wm" 2>/dev/null && ! wm_has_display; do
    sleep 0.05
  done
  wm_has_display && break
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  sleep 1
done
# Without it every window test would fail for that reason alone; so would a
# display that another window manager (another session) already has.
if ! wm_has_display; then
  echo "in-x-session.sh: openbox did not take the display $DISPLAY" >&2
  grep -v 'Unable to find a valid menu file' "$wm_log" >&2 || true
  exit 1
fi
"$@"
