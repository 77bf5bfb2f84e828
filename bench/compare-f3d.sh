#!/usr/bin/env bash
# The whole `vorlan-model render` of the 1M-triangle torus, from start to written picture, against f3d writing a
# picture of the same mesh as OBJ, in the same run: ROUNDS rounds (5 by default) of each, taken in turn, after one
# round of each that is not counted (it fills the file cache). Prints the wall and CPU (user + system) times and
# the ratio vorlan / f3d of each round, then the medians with the smallest and the largest.
#
# Needs f3d (WITH_F3D=1 scripts/setup.sh installs it) and an X server for it: without DISPLAY the script runs
# itself again under xvfb-run. BUILD_DIR chooses the build folder (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
rounds="${ROUNDS:-5}"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
if ! command -v f3d >/dev/null; then
  echo "f3d is not installed (WITH_F3D=1 scripts/setup.sh installs it)" >&2
  exit 1
fi
tool="$build/src/app/vorlan-model"
generator="$build/bench/vorlan-gen-model"
for program in "$tool" "$generator"; do
  [ -x "$program" ] || { echo "$program is missing: build it first" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$generator" "$work/torus.bod" --obj "$work/torus.obj"

# "wall cpu" in seconds of one run of the command.
measure() {
  local TIMEFORMAT='%R %U %S' times
  times="$({ time "$@" >/dev/null 2>&1; } 2>&1)"
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$times"
}
vorlan() { "$tool" render "$work/torus.bod" -o "$work/vorlan.png" --size 800x600; }
f3d_render() { f3d "$work/torus.obj" --output "$work/f3d.png" --resolution 800,600; }

vorlan >/dev/null 2>&1
f3d_render >/dev/null 2>&1
[ -s "$work/vorlan.png" ] || { echo "vorlan-model wrote no picture" >&2; exit 1; }
[ -s "$work/f3d.png" ] || { echo "f3d wrote no picture" >&2; exit 1; }

printf '%-6s %22s %22s %18s\n' round "vorlan wall / cpu s" "f3d wall / cpu s" "ratio wall / cpu"
: >"$work/rounds"
for ((i = 1; i <= rounds; i++)); do
  read -r vw vc < <(measure vorlan)
  read -r fw fc < <(measure f3d_render)
  echo "$vw $vc $fw $fc" >>"$work/rounds"
  awk -v i="$i" '{ printf "%-6d %10.3f / %-9.3f %10.3f / %-9.3f %8.2f / %-7.2f\n", i, $1, $2, $3, $4, $1 / $3, $2 / $4 }' \
    <<<"$vw $vc $fw $fc"
done

# Median, smallest and largest of column (an awk expression over one round's line).
summary() {
  awk "{ print $2 }" "$work/rounds" | sort -g | awk -v label="$1" '
    { v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "  %-30s median %7.3f   (%.3f .. %.3f, %d rounds)\n", label, m, v[1], v[NR], NR }'
}
echo
summary "vorlan-model render, wall s" '$1'
summary "vorlan-model render, cpu s" '$2'
summary "f3d, wall s" '$3'
summary "f3d, cpu s" '$4'
summary "vorlan / f3d, wall" '$1 / $3'
summary "vorlan / f3d, cpu" '$2 / $4'
echo "  (target: vorlan / f3d at most 0.5)"
