#!/usr/bin/env bash
# Runs a command on the current X display with the openbox window manager, as
# a person's desktop has one: windows get frames, are maximised and focused by
# the window manager. Used under xvfb-run by the test command.
set -euo pipefail
: "${DISPLAY:?needs an X display}"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# Wait until openbox has taken the screen (it sets _NET_SUPPORTING_WM_CHECK);
# on a busy machine that can take a while.
for _ in $(seq 1 600); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
  sleep 0.05
done
# Without it every window test would fail for that reason alone; so would a
# display that another window manager (another session) already has.
if ! kill -0 "$wm" 2>/dev/null || ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "in-x-session.sh: openbox did not take the display $DISPLAY" >&2
  exit 1
fi
"$@"
