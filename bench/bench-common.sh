# Sourced by the benchmark scripts once they have set $root: the build folder (BUILD_DIR, default build/), the
# two programs they run from it, checked to be there, and $work, a scratch folder removed when the script ends.
build="${BUILD_DIR:-$root/build}"
tool="$build/src/app/vorlan-model"
generator="$build/bench/vorlan-gen-model"
for program in "$tool" "$generator"; do
  [ -x "$program" ] || { echo "$program is missing: build it first" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
