#!/usr/bin/env bash
# Disk use of the test suite: runs ctest with every temporary file in a
# directory of its own (TMPDIR) and samples the space allocated there every
# 0.2 s, for each level of parallelism. Sampling misses an allocation that
# lives for milliseconds (a fallocate'd image checked and removed at once),
# so as root, with LIMIT_MIB=N, that directory is a tmpfs of N MiB instead:
# the suite passes only if its temporary files never need more than that.
#
#   bench/bench-test-disk.sh [build-dir] [jobs ...]    (default: build 8 15)
#   LIMIT_MIB=1450 bench/bench-test-disk.sh build 15 40
#
# Extra ctest options go in CTEST_ARGS, for example CTEST_ARGS="-LE full_size".
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(8 15)
[ -f "$build/CTestTestfile.cmake" ] || { echo "bench-test-disk: build $build first" >&2; exit 1; }

for jobs in "${levels[@]}"; do
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/test-disk.XXXXXX")
  if [ -n "${LIMIT_MIB:-}" ]; then
    mount -t tmpfs -o "size=${LIMIT_MIB}M" tmpfs "$scratch"
  fi
  peak_file=$scratch.peak
  echo 0 >"$peak_file"
  (
    peak=0
    while [ -e "$peak_file" ]; do
      used=$(du -sk "$scratch" 2>/dev/null | cut -f1 || true)
      if [ -n "$used" ] && [ "$used" -gt "$peak" ]; then
        peak=$used
        echo "$peak" >"$peak_file.new" && mv "$peak_file.new" "$peak_file"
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
  peak_kib=$(cat "$peak_file")
  rm -f "$peak_file"
  wait "$sampler" || true
  if [ -n "${LIMIT_MIB:-}" ]; then
    umount "$scratch"
  fi
  rm -rf "$scratch"
  printf 'ctest -j %-3s sampled peak %7.1f MiB%s   %6.1f s   %s\n' "$jobs" \
    "$(echo "$peak_kib / 1024" | bc -l)" "${LIMIT_MIB:+ (in a ${LIMIT_MIB} MiB tmpfs)}" \
    "$(echo "$end - $start" | bc -l)" \
    "$(grep -E "tests passed|tests failed" "$scratch.log" || echo "ctest status $status")"
  grep -E '^\s+[0-9]+ - ' "$scratch.log" | sed 's/  # GetParam.*//' || true
  rm -f "$scratch.log"
done
