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

CC=clang CXX=clang++ cmake -S . -B "$build" -DVORLIN_FUZZ=ON -DVORLIN_WERROR=ON >/dev/null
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

# The apploader targets run the emulator for every input, a few hundred times
# slower than the others; they get several processes where there are cores to
# spare. They share the corpus, each with a log of its own. Their emulated
# machine lives from input to input, so libFuzzer's check for memory an input
# leaked would scan the machine's memory after every input: it is off for them.
cores=$(nproc)
workers_of() {
  if [ "${1#apploader_}" != "$1" ]; then
    local spare=$((cores - 2))
    echo $((spare < 1 ? 1 : (spare > 4 ? 4 : spare)))
  else
    echo 1
  fi
}

runs=()  # "target log pid" for every process
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  leaks=1
  [ "${target#apploader_}" != "$target" ] && leaks=0
  for worker in $(seq 1 "$(workers_of "$target")"); do
    log="$build/logs/$target-$worker.log"
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -detect_leaks="$leaks" \
      -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
      "$build/corpus/$target" "$build/seeds/$target" >"$log" 2>&1 &
    runs+=("$target $log $!")
  done
done

declare -A executions found
for run in "${runs[@]}"; do
  read -r target log pid <<<"$run"
  status=0
  wait "$pid" || status=$?
  count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | head -1)
  executions[$target]=$((${executions[$target]:-0} + ${count:-0}))
  if [ "$status" -ne 0 ]; then
    found[$target]=1
    echo "fuzz: $target: FINDING (exit status $status); log $log:"
    grep -E 'broke a rule|ERROR: |SUMMARY: |Test unit written' "$log" | head -20 || true
  fi
done

failed=0
for target in "${targets[@]}"; do
  workers=$(workers_of "$target")
  processes="1 process"
  [ "$workers" -gt 1 ] && processes="$workers processes"
  if [ -n "${found[$target]:-}" ]; then
    failed=1
  else
    echo "fuzz: $target: ${executions[$target]} executions in ${seconds} s, $processes, no findings"
  fi
done
exit "$failed"
