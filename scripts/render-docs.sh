#!/usr/bin/env bash
# Redraws the pictures of the user guide (docs/*.png) and the program's icons with `vorlan-model render`,
# so that they always show what the program itself draws. Builds the tool first (into build/ or $BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target vorlan-model >/dev/null
tool="$build/src/app/vorlan-model"
samples="$root/samples"
docs="$root/docs"
mkdir -p "$docs"

render() {  # OUTPUT.png [FILE] [OPTIONS...]
    local out="$1"
    shift
    "$tool" render -o "$docs/$out" --size 400x300 "$@"
}

render builtin.png
render builtin-lines.png --mode lines
render cube.png "$samples/cube.bod" --texture --turn -50,30
render pyramid.png "$samples/pyramid.bod" --texture --transparency
render house.png "$samples/house.bod" --texture --transparency --turn 60,10
render house-inside.png "$samples/house.bod" --texture --inside --turn -300,60
render ship.png "$samples/ship.pbd" --texture --transparency --turn -30,20
render ship-glow.png "$samples/ship.pbd" --glow --background 0x000000 --distance 14

# The status bar with the statistics field, taken from the window itself on a virtual display.
cmake --build "$build" --target vorlan-viewer-shots >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/vorlan-viewer-shots" "$docs" "$samples" >/dev/null

# The program's icon: the built-in model on a transparent background.
"$tool" render -o "$root/data/icons/vorlan-viewer-256.png" --size 256x256 --alpha --turn 30,25
"$tool" render -o "$root/data/icons/vorlan-viewer-48.png" --size 48x48 --alpha --turn 30,25
echo "pictures written to $docs and $root/data/icons"
