#!/usr/bin/env bash
# Runs one program as the client of a headless Wayland compositor of its own (Debian weston, headless back end),
# with a private runtime folder and socket, and no X display to fall back to. The compositor has no seat, so it
# never activates a window. Mesa gives its clients GL through shared-memory buffers (llvmpipe).
# Usage: run-under-weston.sh PROGRAM [ARGUMENTS...]; the program's exit status is this script's.
set -u
runtime="$(mktemp -d /tmp/vorlan-weston.XXXXXX)"  # /tmp: a socket path has at most 107 bytes
chmod 700 "$runtime"
socket=wayland-vorlan-test
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --width=1280 --height=1024 --no-config \
  --log="$runtime/weston.log" &
weston_pid=$!
trap 'kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; rm -rf "$runtime"' EXIT

for _ in $(seq 100); do
  [ -S "$runtime/$socket" ] && break
  if ! kill -0 "$weston_pid" 2>/dev/null; then
    echo "run-under-weston: weston ended before it opened its socket:"
    cat "$runtime/weston.log"
    exit 1
  fi
  sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
  echo "run-under-weston: weston opened no socket in 10 s:"
  cat "$runtime/weston.log"
  exit 1
fi

env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" "$@"
status=$?
if [ "$status" != 0 ]; then
  echo "run-under-weston: the compositor's log:"
  cat "$runtime/weston.log"
fi
exit "$status"
