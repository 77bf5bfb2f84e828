#!/usr/bin/env bash
# Robustness checks: the platform and model libraries' tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# a short soak of the loader, then every libFuzzer target for a bounded time from its seed corpus.
#
#   FUZZ_SECONDS   seconds per fuzz target (default 60; 0 skips fuzzing)
#   ASAN_BUILD_DIR sanitizer build (default build-asan/), FUZZ_BUILD_DIR clang fuzz build (default build-fuzz/)
#   SOAK_FILES     distinct files of the short soak (default 300)
#
# A finding is saved under fuzz/artifacts/<target>/ and fails the run. The last line reads "N passed, N failed".
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
asan_build="${ASAN_BUILD_DIR:-$root/build-asan}"
fuzz_build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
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

# --- Sanitizer build and its tests ------------------------------------------------------------------------------
sanitizer_programs=(test_platform test_model test_scene test_shell test_tool)
soak_target=()
if [ -f "$root/tests/soak/CMakeLists.txt" ]; then soak_target=(vorlan-soak); fi
build_sanitized() {
  cmake -S "$root" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_SANITIZE=ON \
    -DVORLAN_GUI=OFF -DVORLAN_BENCH=OFF >/dev/null &&
    cmake --build "$asan_build" --parallel "$jobs" --target "${sanitizer_programs[@]}" "${soak_target[@]}"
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
if [ ${#soak_target[@]} -gt 0 ]; then step "soak ($soak_files files, address, undefined)" soak; fi

# --- Fuzzing ------------------------------------------------------------------------------------------------------
fuzz_targets=(fuzz_bod_text fuzz_bod_text_large fuzz_pbd fuzz_texture fuzz_ini)
if [ "$fuzz_seconds" -gt 0 ]; then
  build_fuzzers() {
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVORLAN_FUZZ=ON -DVORLAN_GUI=OFF -DVORLAN_BENCH=OFF >/dev/null &&
      cmake --build "$fuzz_build" --parallel "$jobs" --target "${fuzz_targets[@]}"
  }
  step "fuzz build (clang)" build_fuzzers

  fuzz() {  # fuzz TARGET: bounded run; new inputs go to a scratch corpus, the committed seeds are only read
    local target="$1" scratch="$fuzz_build/corpus/$1" artifacts="$root/fuzz/artifacts/$1" seeds="$root/fuzz/corpus/$1"
    # The large-text variant starts from the text target's seeds.
    [ -d "$seeds" ] || seeds="$root/fuzz/corpus/${1%_large}"
    mkdir -p "$scratch" "$artifacts"
    local log="$fuzz_build/$target.log"
    "$fuzz_build/fuzz/$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=1024 -timeout=30 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch" "$seeds" >"$log" 2>&1
    local rc=$?
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
    if [ $rc -ne 0 ]; then
      grep -E 'ERROR|SUMMARY|^fuzz_|Test unit written' "$log" | head -20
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
