#!/usr/bin/env bash
# The viewer's entry before any window: --help and --version answer with no display at all (help2man and a
# package check run them so), and the display check names what it could not reach, Wayland and X alike.
# Usage: viewer-entry-test.sh VIEWER VERSION
set -u
viewer="$1"
version="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/runtime" "$scratch/home"
failures=0

# name | environment (space-separated NAME=value) | arguments | status | stream | the whole text expected
cases=(
  "version without display||--version|0|out|vorlan-viewer $version"
  "help without display||--help|0|out|Usage: vorlan-viewer [MODEL-FILE]"
  "help among other arguments||model.bod -h|0|out|Usage: vorlan-viewer [MODEL-FILE]"
  "nothing set|||1|err|vorlan-viewer: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"
  "X socket missing|DISPLAY=:4099||1|err|vorlan-viewer: cannot connect to the display :4099"
  "Wayland socket missing|WAYLAND_DISPLAY=wayland-gone XDG_RUNTIME_DIR=$scratch/runtime||1|err|vorlan-viewer: cannot connect to the Wayland display wayland-gone"
  "Wayland name without runtime folder|WAYLAND_DISPLAY=wayland-0||1|err|vorlan-viewer: cannot connect to the Wayland display wayland-0"
  "Wayland path missing|WAYLAND_DISPLAY=$scratch/runtime/none||1|err|vorlan-viewer: cannot connect to the Wayland display $scratch/runtime/none"
  "neither reachable|WAYLAND_DISPLAY=wayland-gone XDG_RUNTIME_DIR=$scratch/runtime DISPLAY=:4099||1|err|vorlan-viewer: cannot connect to the Wayland display wayland-gone nor to the display :4099"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r name environment arguments status stream expected <<<"$entry"
  # shellcheck disable=SC2086  # the environment and arguments are word lists on purpose
  env -i HOME="$scratch/home" PATH=/usr/bin:/bin $environment "$viewer" $arguments \
    >"$scratch/out" 2>"$scratch/err" </dev/null
  actual_status=$?
  actual="$(head -n 1 "$scratch/$stream")"
  if [ "$actual_status" != "$status" ] || [ "$actual" != "$expected" ]; then
    echo "FAIL $name: status $actual_status (want $status), first line of std$stream:"
    echo "  got:  $actual"
    echo "  want: $expected"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done

[ "$failures" = 0 ]
