#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a bounded time, all at
# once, on its seed corpus and on the corpus kept from earlier runs.
#
#   scripts/fuzz.sh [seconds-per-target]      (default 60)
#
# Prints the executions per target; exits non-zero when a target found an
# input that breaks a rule. The input is kept in build-fuzz/findings/ and
# belongs in fuzz/regressions_test.cpp once the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz

command -v clang++ >/dev/null || { echo "fuzz: SKIPPED: clang++ is not installed"; exit 0; }

CC=clang CXX=clang++ cmake -S . -B "$build" -DVORLIN_FUZZ=ON >/dev/null
# The apploader target is there where the emulator is built.
read -r -a targets <<<"$(sed -n 's/^VORLIN_FUZZ_TARGETS:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' ' ')"
if ! cmake --build "$build" -j "$(nproc)" --target fuzz_all \
     >"$build/build.log" 2>&1; then
  tail -40 "$build/build.log"
  exit 1
fi

rm -rf "$build/seeds"
"$build/fuzz/write_seeds" "$build/seeds"
mkdir -p "$build/findings" "$build/logs"

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "$build/seeds/$target" >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log")
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ${runs:-?} executions in ${seconds} s, no findings"
  else
    failed=1
    echo "fuzz: $target: FINDING (exit status $status); log $build/logs/$target.log:"
    grep -E 'broke a rule|ERROR: |SUMMARY: |Test unit written' "$build/logs/$target.log" | head -20 || true
  fi
done
exit "$failed"
