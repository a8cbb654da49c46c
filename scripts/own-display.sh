#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb, a 1280x1024 screen,
# no network) with the openbox window manager (scripts/in-x-session.sh), and
# ends the display with it. The test programs that show windows run this way,
# so several of them go on side by side, each with its own screen, pointer
# and keyboard focus. The server picks a free display number itself: programs
# started together never take the same one.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server=""
finish() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT

# No key repeats (-r): on a busy machine the release of a typed key can come
# late enough for the server to repeat the key, and "s" becomes "sss".
Xvfb -displayfd 3 -screen 0 1280x1024x24 -r -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
# It writes the number down once it takes connections: on a busy machine that
# can take a while, but not for ever.
deadline=$((SECONDS + 120))
until grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
  if ! kill -0 "$server" 2>/dev/null || (( SECONDS >= deadline )); then
    echo "own-display.sh: Xvfb did not start a display" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(cat "$work/display")" "$here/in-x-session.sh" "$@"
