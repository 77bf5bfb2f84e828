#!/usr/bin/env bash
# Thumbnails of a library of small models: one `vorlan-model thumbnail` process per file (as a file manager runs
# the thumbnailer) against one process for all of them (`thumbnail -s SIZE FOLDER -o OUT`), in the same run.
# ROUNDS rounds (3 by default), the two ways taken in turn (A, B, A, B ...), after one round of each that is not
# counted (it fills the file cache). Prints files a second for each way and the ratio batch / one-per-file of each
# round, then the ratio's median with its smallest and largest.
# MODELS (100) models of a few hundred triangles each; SIZE (128) pixels a side. BUILD_DIR chooses the build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${ROUNDS:-3}"
models="${MODELS:-100}"
size="${SIZE:-128}"
# shellcheck source=bench-common.sh
. "$root/bench/bench-common.sh"
mkdir -p "$work/models" "$work/single" "$work/batch"
# Tori of different sizes (64 to 690 triangles), so that no two files are alike.
for ((i = 0; i < models; i++)); do
  "$generator" "$work/models/torus-$i.bod" --rings $((4 + i % 20)) --sides $((8 + i % 7)) >/dev/null
done

now() { date +%s.%N; }
one_per_file() {
  local start file
  start=$(now)
  for file in "$work"/models/*.bod; do
    "$tool" thumbnail -s "$size" -- "$file" "$work/single/$(basename "$file" .bod).png"
  done
  awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }'
}
batch() {
  local start
  start=$(now)
  "$tool" thumbnail -s "$size" "$work/models" -o "$work/batch" >/dev/null
  awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }'
}

one_per_file >/dev/null
batch >/dev/null
# The two ways must draw the same pictures, or the comparison means nothing.
for file in "$work"/single/*.png; do
  cmp -s "$file" "$work/batch/$(basename "$file")" || { echo "the batch drew $(basename "$file") differently" >&2; exit 1; }
done

printf '%-6s %22s %22s %8s\n' round "one per file, files/s" "one process, files/s" ratio
ratios=()
for ((round = 1; round <= rounds; round++)); do
  single=$(one_per_file)
  together=$(batch)
  single_rate=$(awk -v n="$models" -v t="$single" 'BEGIN { print n / t }')
  batch_rate=$(awk -v n="$models" -v t="$together" 'BEGIN { print n / t }')
  ratio=$(awk -v a="$batch_rate" -v b="$single_rate" 'BEGIN { print a / b }')
  ratios+=("$ratio")
  printf '%-6d %22.1f %22.1f %8.2f\n' "$round" "$single_rate" "$batch_rate" "$ratio"
done
printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 }
  END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "one process against one per file: median %.2fx (%.2f .. %.2f, %d rounds)\n", m, v[1], v[NR], NR }'
