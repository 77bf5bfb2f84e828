#!/usr/bin/env bash
# The viewer started as on a Wayland session (WAYLAND_DISPLAY set, QT_QPA_PLATFORM not): it must pass its display
# check, choose Qt's Wayland plug-in rather than X, and stay up with its window. Run inside run-under-weston.sh.
# Usage: viewer-on-wayland.sh VIEWER MODEL-FILE
set -u
viewer="$1"
model="$2"
scratch="$(mktemp -d)"
# A copy of the program keeps the settings file that it writes beside itself out of the build.
cp "$viewer" "$scratch/vorlan-viewer"
env -u QT_QPA_PLATFORM HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  "$scratch/vorlan-viewer" "$model" >"$scratch/log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT

plugin=""
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  plugin="$(grep -o 'plugins/platforms/libq[a-z-]*\.so' "/proc/$pid/maps" 2>/dev/null | sort -u | tr '\n' ' ')"
  [ -n "$plugin" ] && break
  sleep 0.1
done
sleep 1  # the window's first frames
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "FAIL the viewer ended with status $?:"
  cat "$scratch/log"
  exit 1
fi
if [ "$plugin" != "plugins/platforms/libqwayland-generic.so " ]; then
  echo "FAIL the viewer's platform plug-ins: \"$plugin\", not Wayland's alone"
  cat "$scratch/log"
  exit 1
fi
echo "ok   the viewer runs as a Wayland client ($plugin)"
