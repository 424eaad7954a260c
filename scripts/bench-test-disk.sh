#!/usr/bin/env bash
# Peak disk use of the test suite: runs ctest with every temporary file in a
# directory of its own (TMPDIR) and samples the space allocated there every
# 0.2 s. Prints the peak and the time for each level of parallelism.
#
#   scripts/bench-test-disk.sh [build-dir] [jobs ...]    (default: build 8 15)
#
# Extra ctest options go in CTEST_ARGS, for example CTEST_ARGS="-LE dolphin".
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(8 15)
[ -f "$build/CTestTestfile.cmake" ] || { echo "bench-test-disk: build $build first" >&2; exit 1; }

for jobs in "${levels[@]}"; do
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/test-disk.XXXXXX")
  peak_file=$scratch.peak
  echo 0 >"$peak_file"
  (
    peak=0
    while [ -d "$scratch" ]; do
      used=$(du -sk "$scratch" 2>/dev/null | cut -f1 || true)
      if [ -n "$used" ] && [ "$used" -gt "$peak" ]; then
        peak=$used
        echo "$peak" >"$peak_file"
      fi
      sleep 0.2
    done
  ) &
  sampler=$!
  start=$(date +%s.%N)
  status=0
  # shellcheck disable=SC2086  # CTEST_ARGS is a list of options
  TMPDIR=$scratch ctest --test-dir "$build" -j "$jobs" ${CTEST_ARGS:-} >"$scratch.log" 2>&1 || status=$?
  end=$(date +%s.%N)
  rm -rf "$scratch"
  wait "$sampler" || true
  peak_kib=$(cat "$peak_file")
  printf 'ctest -j %-3s peak %7.1f MiB in TMPDIR   %6.1f s   %s\n' "$jobs" \
    "$(echo "$peak_kib / 1024" | bc -l)" "$(echo "$end - $start" | bc -l)" \
    "$(grep -E "tests passed|tests failed" "$scratch.log" || echo "ctest status $status")"
  rm -f "$peak_file" "$scratch.log"
done
