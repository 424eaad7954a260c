#!/usr/bin/env bash
# Builds vorlin.exe for 64-bit Windows with mingw-w64 and runs the command
# line, DOL and ISO tests under wine. Installs nothing (scripts/install-deps.sh
# does); where the cross compiler or wine is missing or wine cannot start, it
# says why and exits 0.
#
#   scripts/test-windows.sh [native-build-dir]
#
# The boot header image is assembled by host tools, so a native build
# directory (default: build) provides it; it is configured here if needed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
native_dir=$(realpath -m "${1:-build}")
windows_dir=$root/build-windows
jobs=$(nproc)

skip() {
  echo "test-windows: SKIPPED: $*"
  exit 0
}

command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  skip "the mingw-w64 cross compiler (x86_64-w64-mingw32-g++-posix) is not installed"
command -v wine >/dev/null || skip "wine is not installed"
command -v wineserver >/dev/null || skip "wine is installed without wineserver"

# The same prefix and settings as CMAKE_CROSSCOMPILING_EMULATOR in the toolchain file.
export WINEPREFIX=$windows_dir/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
mkdir -p "$WINEPREFIX"  # the wine server needs the directory before wineboot fills it

# A fresh prefix takes a while to set up; do it once, before any test program
# runs. One wine server and the prefix's services then stay up for the whole
# run, started here with their output in a log: a service started later by a
# test program would inherit the program's output pipe, and ctest would wait
# for that pipe to close until the service ends.
echo "== Windows: preparing the wine prefix"
wineserver --kill 2>/dev/null || true  # what an interrupted run left behind
wineserver --persistent >"$windows_dir/wineserver.log" 2>&1 ||
  skip "the wine server does not start here (see $windows_dir/wineserver.log)"
trap 'wineserver --kill 2>/dev/null || true' EXIT
timeout 300 wineboot --init >"$windows_dir/wineboot.log" 2>&1 </dev/null ||
  skip "wine cannot set up a prefix here (see $windows_dir/wineboot.log)"

echo "== Windows: boot header image from the native build in $native_dir"
if [ ! -f "$native_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$native_dir" >/dev/null
fi
cmake --build "$native_dir" -j "$jobs" --target boot_header_image_bin

echo "== Windows: cross build in $windows_dir"
cmake -S . -B "$windows_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DVORLIN_NATIVE_BUILD_DIR="$native_dir" -DVORLIN_WERROR=ON >/dev/null
cmake --build "$windows_dir" -j "$jobs"

# The tests capture a job's output in a file of a temporary folder of their
# own (tests/support/capture_output), never in wine's tmpfile(), whose names
# collided when test programs ran side by side; so they run in parallel.
echo "== Windows: tests under wine"
ctest --test-dir "$windows_dir" --output-on-failure -j "$jobs"

echo "== Windows: the zip"
rm -rf "$windows_dir/packages"
(cd "$windows_dir" && cpack -B packages >/dev/null)
zip=$(ls "$windows_dir"/packages/vorlin-*-win64.zip)
listed=$(cmake -E tar tf "$zip" | grep -v "/$" | sort | tr '\n' ' ')
top=$(basename "$zip" .zip)
if [ "$listed" != "$top/README.txt $top/vorlin.exe " ]; then
  echo "test-windows: $zip holds $listed instead of README.txt and vorlin.exe" >&2
  exit 1
fi
echo "   $zip: vorlin.exe and README.txt"
