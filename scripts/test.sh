#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: once in a plain
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer. Every
# build here treats warnings as errors (VORLIN_WERROR); a Release build, as
# packagers make it, is built too and runs the tests that need no Dolphin.
# The demo runs on the plain build, as a new user runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DVORLIN_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== plain build"
run_suite build
echo "== the demo, on the plain build"
scripts/demo.sh
echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite build-sanitize -DVORLIN_SANITIZE=ON
echo "== Release build (-O3), the tests without Dolphin"
cmake -S . -B build-release -DVORLIN_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$jobs"
ctest --test-dir build-release --output-on-failure -j "$jobs" -LE dolphin
echo "== the .deb package"
scripts/test-package.sh
echo "== Windows: cross build, tests under wine"
scripts/test-windows.sh build
echo "== fuzzing, ${VORLIN_FUZZ_SECONDS:-60} s per target"
scripts/fuzz.sh "${VORLIN_FUZZ_SECONDS:-60}"
