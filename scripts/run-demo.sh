#!/usr/bin/env bash
# Builds the program and the simulated interface unit (those two only) and
# starts the program against the simulator, with a throw-away settings store
# whose serial port is the simulator's pty and whose options show the
# Configuration and Engineering tabs, the abandon warning and the message log.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program is a desktop window: without a graphical session Qt can only
# abort, after the build. Say so before anything else.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'EOF'
run-demo.sh: the demo opens a window and needs a graphical session, but
neither DISPLAY nor WAYLAND_DISPLAY is set. Start it from a terminal of your
desktop (or over ssh -X). On a machine without a screen, a virtual one does:
    Xvfb :99 & DISPLAY=:99 scripts/run-demo.sh
EOF
  exit 1
fi

# Qt draws on X (DISPLAY); a Wayland session without X needs Qt's Wayland platform.
extra=()
if [ -z "${DISPLAY:-}" ]; then
  extra+=(qt6-wayland)
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-wayland}"
fi
scripts/install-deps.sh "${extra[@]}"

app=build/app/kvt-config
sim=build/tests/sim/kvt-sim
echo "run-demo.sh: building the program and the simulator in build/ (the first time, a few minutes) ..."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target kvt-config kvt-sim

work=$(mktemp -d)
link="$work/interface-unit"
# (The simulator may have ended already, stopped by hand to see a lost link.)
cleanup() { if [ -n "${sim_pid:-}" ]; then kill "$sim_pid" 2>/dev/null || true; fi; rm -rf "$work"; }
trap cleanup EXIT

# Qt wants a runtime folder of this user's own (as root, or over sudo, there
# is often none, or another user's): give it a private one.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ] || [ ! -O "$XDG_RUNTIME_DIR" ]; then
  # A Wayland socket named relative to the old folder keeps its place.
  if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
  fi
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
fi

echo "run-demo.sh: starting the simulated interface unit with three repeaters, then the program ..."
"$sim" --link "$link" --repeaters 9247,12345678,4194305 >/dev/null &
sim_pid=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done

# The settings of a first run with the simulator's pty as the port: the key
# must be whole, since the settings load stops at the first value it misses.
# The options a user sets in Setup > Options: "Delay" (administrator) 11 =
# Configuration tab, chirp-triggered transmissions and the abandon warning;
# "Split" (distributor) 3 = Engineering tab and message log.
mkdir -p "$work/config/kvt-config-tool"
sed -e "s|@PORT@|$link|" \
    -e 's|^"Delay"=dword:.*|"Delay"=dword:0000000b|' \
    -e 's|^"Split"=dword:.*|"Split"=dword:00000003|' \
    tests/support/startup-settings.reg > "$work/config/kvt-config-tool/registry.txt"
grep -q '^"Delay"=dword:0000000b' "$work/config/kvt-config-tool/registry.txt"
grep -q '^"Split"=dword:00000003' "$work/config/kvt-config-tool/registry.txt"
XDG_CONFIG_HOME="$work/config" "$app"
