#!/usr/bin/env bash
# Robustness checks: clang-tidy over every source of the compile database, the tests of every library that has no
# Qt (the renderer and the thumbnailer included) under AddressSanitizer and UndefinedBehaviorSanitizer, a short
# soak of the loader, then every libFuzzer target for a bounded time from its seed corpus.
#
#   FUZZ_SECONDS   seconds per fuzz target (default 60; 0 leaves fuzzing out, and says so)
#   ASAN_BUILD_DIR sanitizer build (default build-asan/), FUZZ_BUILD_DIR clang fuzz build (default build-fuzz/)
#   TIDY_BUILD_DIR compile database for clang-tidy (default build-tidy/)
#   SOAK_FILES     distinct files of the short soak (default 300)
#
# Every step runs; one whose program or file is missing fails. A fuzz finding is saved under
# fuzz/artifacts/<target>/ and fails the run. The last line reads "N passed, N failed".
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
asan_build="${ASAN_BUILD_DIR:-$root/build-asan}"
fuzz_build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
tidy_build="${TIDY_BUILD_DIR:-$root/build-tidy}"
fuzz_seconds="${FUZZ_SECONDS:-60}"
soak_files="${SOAK_FILES:-300}"
jobs="$(nproc)"

passed=0
failed=0
failures=()
step() {  # step NAME COMMAND...: runs one check and tallies it
  local name="$1"
  shift
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
    echo "--- $name: passed ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "--- $name: FAILED ($((SECONDS - start)) s)"
  fi
}

WITH_FUZZ=1 "$root/scripts/setup.sh" || exit 1

# Leaks are errors; Mesa's own allocations that live until the process ends are listed in the suppressions.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# --- clang-tidy ---------------------------------------------------------------------------------------------------
# A clang configuration of the whole tree (viewer, benchmarks and fuzz targets included) gives the compile
# database; nothing is built. The root's .clang-tidy makes every finding an error.
tidy() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$tidy_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORLAN_FUZZ=ON -DVORLAN_GUI=ON -DVORLAN_BENCH=ON >/dev/null || return 1
  # The project's own sources, each once (the test support is in every test program); generated files stay out.
  local files log="$tidy_build/clang-tidy.log"
  files="$(grep -o '"file": "[^"]*"' "$tidy_build/compile_commands.json" | sed 's/^"file": "//; s/"$//' |
    grep -E "^$root/(src|tests|fuzz|tools|bench)/" | sort -u)"
  [ -n "$files" ] || { echo "no sources in $tidy_build/compile_commands.json"; return 1; }
  echo "$(echo "$files" | wc -l) files"
  # Findings go to the output; clang-tidy's own chatter ("N warnings generated") to a log, shown on failure.
  if ! echo "$files" | xargs -P "$jobs" -n 1 clang-tidy-16 -p "$tidy_build" --quiet \
    --header-filter="^$root/(src|tests|fuzz|tools|bench)/" 2>"$log"; then
    grep -v 'warnings\? generated\.$' "$log" | head -40
    return 1
  fi
}
step "clang-tidy" tidy

# --- clang-format: the tree keeps the one style of .clang-format -----------------------------------------------
format_check() {
  local files
  files="$(cd "$root" && git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'tools/*.cpp' \
    'tools/*.h' 'bench/*.cpp' 'bench/*.h')"
  [ -n "$files" ] || { echo "no sources listed by git"; return 1; }
  (cd "$root" && echo "$files" | xargs clang-format-16 --dry-run --Werror 2>&1 | head -40; exit "${PIPESTATUS[1]}")
}
step "clang-format" format_check

# --- Sanitizer build and its tests ------------------------------------------------------------------------------
sanitizer_programs=(test_platform test_model test_gl test_scene test_shell test_tool test_render test_convert)
build_sanitized() {
  cmake -S "$root" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_SANITIZE=ON \
    -DVORLAN_GUI=OFF -DVORLAN_BENCH=OFF >/dev/null &&
    cmake --build "$asan_build" --parallel "$jobs" --target "${sanitizer_programs[@]}" vorlan-soak \
      vorlan-model-manual debian-changelog  # made at build time; the shell test installs them
}
step "sanitizer build" build_sanitized

run_sanitized() {  # run_sanitized PROGRAM: one test program under the sanitizers, from the build folder
  local program="$asan_build/tests/$1"
  [ -x "$program" ] || { echo "$program was not built"; return 1; }
  (cd "$asan_build/tests" && "$program" --gtest_brief=1)
}
for program in "${sanitizer_programs[@]}"; do
  step "$program (address, undefined)" run_sanitized "$program"
done

# --- Soak: a few hundred files in one process, memory and GL objects must not grow -----------------------------
soak() {
  local program="$asan_build/tests/soak/vorlan-soak"
  [ -x "$program" ] || { echo "$program was not built"; return 1; }
  # ASan's quarantine keeps freed blocks resident on purpose; without it the resident size means what it says.
  ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=0:thread_local_quarantine_size_kb=0" \
    "$program" --files "$soak_files" --rounds 4
}
step "soak ($soak_files files, address, undefined)" soak

# --- Fuzzing ------------------------------------------------------------------------------------------------------
fuzz_targets=(fuzz_bod_text fuzz_bod_text_large fuzz_pbd fuzz_texture fuzz_ini fuzz_render fuzz_import)
# Tokens for the mutator: fuzz_render's name the edges of 32-bit numbers and the parts of a model line.
declare -A fuzz_dictionaries=([fuzz_render]=fuzz_render.dict)
if [ "$fuzz_seconds" -eq 0 ]; then
  echo "=== fuzzing left out (FUZZ_SECONDS=0)"
else
  build_fuzzers() {
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVORLAN_FUZZ=ON -DVORLAN_GUI=OFF -DVORLAN_BENCH=OFF >/dev/null &&
      cmake --build "$fuzz_build" --parallel "$jobs" --target "${fuzz_targets[@]}"
  }
  step "fuzz build (clang)" build_fuzzers

  fuzz() {  # fuzz TARGET: bounded run; new inputs go to a scratch corpus, the committed seeds are only read
    local target="$1" scratch="$fuzz_build/corpus/$1" artifacts="$root/fuzz/artifacts/$1"
    local seeds="$root/fuzz/corpus/$target" dictionary=()
    # The large-text variant starts from the text target's seeds.
    [ -d "$seeds" ] || [ "$target" = "${target%_large}" ] || seeds="$root/fuzz/corpus/${target%_large}"
    [ -x "$fuzz_build/fuzz/$target" ] || { echo "$fuzz_build/fuzz/$target was not built"; return 1; }
    [ -d "$seeds" ] || { echo "no seed corpus $seeds"; return 1; }
    if [ -n "${fuzz_dictionaries[$target]:-}" ]; then dictionary=(-dict="$root/fuzz/${fuzz_dictionaries[$target]}"); fi
    mkdir -p "$scratch" "$artifacts"
    local log="$fuzz_build/$target.log"
    "$fuzz_build/fuzz/$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=1024 -timeout=30 \
      -print_final_stats=1 "${dictionary[@]}" -artifact_prefix="$artifacts/" "$scratch" "$seeds" >"$log" 2>&1
    local rc=$?
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
    if [ $rc -ne 0 ]; then
      # Enough to reproduce from the CI log alone: the reason, our frames of the stack, and the input itself.
      grep -E 'ERROR|SUMMARY|^fuzz_|Test unit written|terminate called|what\(\)|^ *#[0-9]+ .* in (vorlan|LLVMFuzzer)|^Base64:' \
        "$log" | head -40
      echo "full log: $log"
    fi
    return $rc
  }
  for target in "${fuzz_targets[@]}"; do
    step "$target (${fuzz_seconds} s)" fuzz "$target"
  done
fi

echo
for name in "${failures[@]}"; do echo "failed: $name"; done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
