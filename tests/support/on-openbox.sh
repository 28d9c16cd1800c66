#!/usr/bin/env bash
# Runs a test program on an X server of its own (Xvfb on a free display, a
# 1024 x 768 screen) with openbox as its window manager, through Qt's xcb
# platform: for what only a window manager does to a window (frame, place,
# maximize and restore it). Usage: on-openbox.sh program [arguments...]
set -euo pipefail

work=$(mktemp -d)
xvfb_pid='' wm_pid=''
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 30 s for a condition, checked every 50 ms.
wait_for() {
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  echo "on-openbox.sh: gave up waiting for: $*" >&2
  exit 1
}

# Xvfb writes the number of the display it took once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The manager has taken the screen once the root window names it.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for wm_ready

QT_QPA_PLATFORM=xcb "$@"
