#!/usr/bin/env bash
# The padding of `vorlin -f` on a small image (a 370 KiB ISO, padded to the
# console disc size): time and disk use of the tool against `truncate -s`
# (a hole) and `fallocate -l` (allocated space) growing a copy of the same
# image to the same size, and of the padding written as appended zeros
# (patch_iso_bench append, the way taken where the end of a file cannot be
# moved). On the work directory's file system, and, as root, on a tmpfs
# mounted for the run, where allocated zeros take memory. Prints the median
# time of the runs and the disk use (st_blocks) of each result.
#
#   bench/bench-pad-iso.sh [build-dir] [work-dir] [runs]
#
# Needs about 1.5 GB free on the work directory's file system (default: a
# new folder under /var/tmp) and, for the tmpfs, as much free memory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
work_parent=${2:-/var/tmp}
runs=${3:-5}
disc_size=1459978240

for tool in xorriso truncate fallocate; do
  command -v "$tool" >/dev/null || { echo "bench-pad-iso: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 3 --target vorlin patch_iso_bench >/dev/null
vorlin=$build/vorlin
harness=$build/bench/patch_iso_bench

work=$(mktemp -d "$work_parent/bench-pad-iso-XXXXXX")
tmpfs=""
cleanup() {
  [ -n "$tmpfs" ] && umount "$tmpfs" 2>/dev/null && rmdir "$tmpfs"
  rm -rf "$work"
}
trap cleanup EXIT

# A DOL of one 256-byte text segment (offset 0x100, address and entry point
# 0x80003100) alone: with xorriso's 300 KiB of padding, a 370 KiB ISO.
mkdir -p "$work/src"
dol=$work/src/boot.dol
head -c 512 /dev/zero >"$dol"
put() { printf "$2" | dd of="$dol" bs=1 seek=$(($1)) conv=notrunc status=none; }
put 0x00 '\x00\x00\x01\x00'
put 0x48 '\x80\x00\x31\x00'
put 0x90 '\x00\x00\x01\x00'
put 0xE0 '\x80\x00\x31\x00'
xorriso -as mkisofs -quiet -R -b boot.dol -no-emul-boot -o "$work/base.iso" "$work/src" 2>/dev/null
rm -rf "$work/src"
base_size=$(stat -c %s "$work/base.iso")

median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

# One run on a fresh copy of the image in folder $1: "<nanoseconds> <KiB on the disk>".
run_once() {
  local dir=$1
  shift
  local copy=$dir/run.iso start end
  rm -f "$copy"
  cp "$work/base.iso" "$copy"
  sync
  start=$(date +%s%N)
  "$@" "$copy" >"$work/out.txt"
  end=$(date +%s%N)
  [ "$(stat -c %s "$copy")" -eq "$disc_size" ] || { echo "bench-pad-iso: $* left the wrong size"; cat "$work/out.txt"; exit 1; }
  echo "$((end - start)) $(($(stat -c '%b * %B' "$copy") / 1024))"
  rm -f "$copy"
}

grow_with_truncate() { truncate -s "$disc_size" "$1"; }
grow_with_fallocate() { fallocate -o "$base_size" -l $((disc_size - base_size)) "$1"; }

# Prints one line per way on the file system of folder $1.
measure_on() {
  local dir=$1 label times kib line ns
  printf '%s (%s): image %s bytes, padded to %s; median of %s runs\n' "$dir" "$(stat -f -c %T "$dir")" \
    "$base_size" "$disc_size" "$runs"
  printf '  %-34s %12s %16s %10s\n' "" "time" "on the disk" "vs truncate"
  local truncate_ns=""
  for label in "truncate -s" "vorlin -f" "fallocate -l" "patch_iso_bench append"; do
    times=()
    kib=0
    for _ in $(seq "$runs"); do
      case $label in
        "truncate -s") line=$(run_once "$dir" grow_with_truncate) ;;
        "fallocate -l") line=$(run_once "$dir" grow_with_fallocate) ;;
        "vorlin -f") line=$(run_once "$dir" "$vorlin" -f) ;;
        *) line=$(run_once "$dir" "$harness" append) ;;
      esac
      times+=("${line% *}")
      kib=${line#* }
    done
    ns=$(printf '%s\n' "${times[@]}" | median)
    [ -n "$truncate_ns" ] || truncate_ns=$ns
    printf '  %-34s %9.2f ms %12s KiB %9.1fx\n' "$label" "$(awk -v n="$ns" 'BEGIN { print n / 1e6 }')" "$kib" \
      "$(awk -v a="$ns" -v b="$truncate_ns" 'BEGIN { print a / b }')"
  done
}

measure_on "$work"
if [ "$(id -u)" -eq 0 ]; then
  tmpfs=$(mktemp -d /tmp/bench-pad-iso-tmpfs-XXXXXX)
  if mount -t tmpfs -o size=2g tmpfs "$tmpfs" 2>/dev/null; then
    measure_on "$tmpfs"
  else
    echo "bench-pad-iso: no tmpfs could be mounted; only the work directory was measured"
  fi
else
  echo "bench-pad-iso: not root, so no tmpfs is mounted; only the work directory was measured"
fi
