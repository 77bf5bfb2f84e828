#!/usr/bin/env bash
# The whole `vorlan-model render` of a torus, from start to written picture, against f3d writing a picture of the
# same mesh as OBJ, in the same run, for each size of SIZES ("1M 8M" by default: triangles of the torus). For each
# size: one run of each that is not counted (it fills the file cache), then ROUNDS pairs (5 by default), each a
# run of vorlan-model followed by a run of f3d, so that a load on the machine that comes and goes falls on both.
# Prints each pair's wall and CPU (user + system) times and peak resident memory, their ratios vorlan / f3d, then
# each ratio's median with the smallest and the largest.
#
# Needs f3d and GNU time (WITH_F3D=1 scripts/setup.sh installs both) and an X server for f3d: without DISPLAY
# the script runs itself again under xvfb-run. BUILD_DIR chooses the build folder (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${ROUNDS:-5}"
sizes="${SIZES:-1M 8M}"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
if ! command -v f3d >/dev/null; then
  echo "f3d is not installed (WITH_F3D=1 scripts/setup.sh installs it)" >&2
  exit 1
fi
if [ ! -x /usr/bin/time ]; then
  echo "GNU time is not installed (WITH_F3D=1 scripts/setup.sh installs it)" >&2
  exit 1
fi
# shellcheck source=bench-common.sh
. "$root/bench/bench-common.sh"

# "wall cpu peak_MiB" of one run of the command.
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f %.1f\n", $1, $2 + $3, $4 / 1024 }' "$work/time"
}

# Median, smallest and largest of an awk expression over the rounds' lines.
summary() {
  awk "{ print $2 }" "$work/rounds" | sort -g | awk -v label="$1" '
    { v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "  %-34s median %8.3f   (%.3f .. %.3f, %d pairs)\n", label, m, v[1], v[NR], NR }'
}

for size in $sizes; do
  case "$size" in
    1M) shape=(--rings 1000 --sides 500) ;;
    8M) shape=(--rings 4000 --sides 1000) ;;
    *) echo "unknown size $size (1M or 8M)" >&2; exit 1 ;;
  esac
  "$generator" "$work/torus.bod" --obj "$work/torus.obj" "${shape[@]}"
  # Programs, not shell functions: GNU time runs them itself.
  vorlan=("$tool" render "$work/torus.bod" -o "$work/vorlan.png" --size 800x600)
  f3d_render=(f3d "$work/torus.obj" --output "$work/f3d.png" --resolution 800,600)

  "${vorlan[@]}" >/dev/null 2>&1
  "${f3d_render[@]}" >/dev/null 2>&1
  [ -s "$work/vorlan.png" ] || { echo "vorlan-model wrote no picture" >&2; exit 1; }
  [ -s "$work/f3d.png" ] || { echo "f3d wrote no picture" >&2; exit 1; }

  echo "torus of $size triangles"
  printf '%-6s %30s %30s %24s\n' pair "vorlan wall / cpu s / MiB" "f3d wall / cpu s / MiB" "ratio cpu / memory"
  : >"$work/rounds"
  for ((i = 1; i <= rounds; i++)); do
    read -r vw vc vm < <(measure "${vorlan[@]}")
    read -r fw fc fm < <(measure "${f3d_render[@]}")
    echo "$vw $vc $vm $fw $fc $fm" >>"$work/rounds"
    awk -v i="$i" '{ printf "%-6d %8.3f / %7.3f / %8.1f %8.3f / %7.3f / %8.1f %10.2f / %-7.2f\n",
                     i, $1, $2, $3, $4, $5, $6, $2 / $5, $3 / $6 }' <<<"$vw $vc $vm $fw $fc $fm"
  done
  echo
  summary "vorlan-model render, cpu s" '$2'
  summary "vorlan-model render, peak MiB" '$3'
  summary "f3d, cpu s" '$5'
  summary "f3d, peak MiB" '$6'
  summary "vorlan / f3d, wall" '$1 / $4'
  summary "vorlan / f3d, cpu" '$2 / $5'
  summary "vorlan / f3d, peak memory" '$3 / $6'
  echo "  (targets: cpu at most 0.4, peak memory at most 0.6)"
  echo
done
