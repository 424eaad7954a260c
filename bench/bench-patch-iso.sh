#!/usr/bin/env bash
# Times `vorlin -f` on a 700 MB image against dd writing the same padding
# (bs=64k, zeros), for both padding ways: the end of the file moved, a hole
# where the file system keeps holes (the tool's way), and the appends from
# the 64 KiB zero block (forced through the patch_iso_bench harness). Prints
# the median of three runs of each and the peak memory of the tool.
# (bench/bench-pad-iso.sh sets the padding against truncate and fallocate.)
#
# Then what it would cost to wait for the disk (fdatasync) before the commit
# write, which the tool leaves out: on an image already on the disk, and on a
# freshly written one whose bytes are still in the page cache, unwritten, as
# they are right after the authoring tool has made the image.
#
#   bench/bench-patch-iso.sh [build-dir] [work-dir]
#
# The work directory (default: a new one under /var/tmp) needs about 2.3 GB
# free; the padding is timed on its file system.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
work_parent=${2:-/var/tmp}
runs=3
disc_size=1459978240
image_size=700000000

for tool in xorriso /usr/bin/time dd; do
  command -v "$tool" >/dev/null || { echo "bench-patch-iso: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 3 --target vorlin patch_iso_bench >/dev/null
vorlin=$build/vorlin
harness=$build/bench/patch_iso_bench

work=$(mktemp -d "$work_parent/bench-patch-iso-XXXXXX")
trap 'rm -rf "$work"' EXIT

# A DOL of one 256-byte text segment: offset 0x100, address and entry point 0x80003100.
mkdir -p "$work/src"
dol=$work/src/boot.dol
head -c 512 /dev/zero >"$dol"
put() { printf "$2" | dd of="$dol" bs=1 seek=$(($1)) conv=notrunc status=none; }
put 0x00 '\x00\x00\x01\x00'
put 0x48 '\x80\x00\x31\x00'
put 0x90 '\x00\x00\x01\x00'
put 0xE0 '\x80\x00\x31\x00'

# Fill the image to 700 MB with one large file of real (non-sparse) data.
head -c $((image_size - 380000)) /dev/urandom >"$work/src/filler.bin"
xorriso -as mkisofs -quiet -R -b boot.dol -no-emul-boot -o "$work/base.iso" "$work/src" 2>/dev/null
rm -rf "$work/src"
base_size=$(stat -c %s "$work/base.iso")
padding=$((disc_size - base_size))

# Runs a command under /usr/bin/time -v and prints "<nanoseconds> <max RSS KiB>".
# Everything is on the disk first, unless fresh=1: then the image's copy is
# left in the page cache as it was written.
fresh=0
measure() {
  [ "$fresh" = 1 ] || sync
  local start end
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt"
  end=$(date +%s%N)
  echo "$((end - start)) $(awk -F: '/Maximum resident set size/ {print $2 + 0}' "$work/time.txt")"
}

median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

# dd writing the padding, whole 64 KiB blocks and then the rest: appended to
# a fresh copy of the image (the same work as the tool's, and the baseline of
# the ratios), and into a new file of its own.
dd_padding() {  # file, then dd's output flags
  local file=$1
  shift
  echo "dd if=/dev/zero of='$file' bs=64k count=$((padding / 65536)) status=none $* &&
    dd if=/dev/zero of='$file' bs=$((padding % 65536)) count=1 oflag=append conv=notrunc status=none"
}

run_dd_append() {
  rm -f "$work/run.iso"
  cp "$work/base.iso" "$work/run.iso"
  measure sh -c "$(dd_padding "$work/run.iso" oflag=append conv=notrunc)"
  [ "$(stat -c %s "$work/run.iso")" -eq "$disc_size" ] || { echo "bench-patch-iso: dd wrote the wrong size"; exit 1; }
  rm -f "$work/run.iso"
}

run_dd_new_file() {
  rm -f "$work/pad.bin"
  measure sh -c "$(dd_padding "$work/pad.bin")"
  [ "$(stat -c %s "$work/pad.bin")" -eq "$padding" ] || { echo "bench-patch-iso: dd wrote the wrong size"; exit 1; }
  rm -f "$work/pad.bin"
}

# One patch of a fresh copy of the image; checks that it succeeded.
run_patch() {
  rm -f "$work/run.iso"
  cp "$work/base.iso" "$work/run.iso"
  measure "$@" "$work/run.iso"
  grep -q '^Padding with .* bytes \.\.\.Done\.$' "$work/out.txt" ||
    { echo "bench-patch-iso: the patch failed:"; cat "$work/out.txt"; exit 1; }
  [ "$(stat -c %s "$work/run.iso")" -eq "$disc_size" ] || { echo "bench-patch-iso: wrong size"; exit 1; }
  rm -f "$work/run.iso"
}

collect() {  # label, function and arguments; prints "<median ns> <max RSS>"
  local label=$1
  shift
  local times=() rss=0 line
  for _ in $(seq $runs); do
    line=$("$@")
    times+=("${line% *}")
    [ "${line#* }" -gt "$rss" ] && rss=${line#* }
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $rss"
}

read -r dd_ns dd_rss < <(collect dd run_dd_append)
read -r dd_new_ns dd_new_rss < <(collect dd run_dd_new_file)
read -r hole_ns hole_rss < <(collect hole run_patch "$vorlin" -f)
read -r append_ns append_rss < <(collect append run_patch "$harness" append)
read -r sync_ns sync_rss < <(collect sync run_patch "$harness" sync)
fresh=1
read -r fresh_hole_ns fresh_hole_rss < <(collect hole run_patch "$vorlin" -f)
read -r fresh_sync_ns fresh_sync_rss < <(collect sync run_patch "$harness" sync)
fresh=0

seconds() { awk -v ns="$1" 'BEGIN { printf "%.4f s", ns / 1e9 }'; }
fs_type=$(stat -f -c %T "$work")
echo "Image $base_size bytes on $fs_type; padding $padding bytes to $disc_size; median of $runs runs"
# The ratios are against the first dd line: the same appends the tool makes.
printf '%-44s %12s %14s\n' "" "time" "peak RSS"
printf '%-44s %12s %10s KiB\n' "dd bs=64k appending the padding to the image" "$(seconds "$dd_ns")" "$dd_rss"
printf '%-44s %12s %10s KiB\n' "dd bs=64k writing the padding to a new file" "$(seconds "$dd_new_ns")" "$dd_new_rss"
printf '%-44s %12s %10s KiB   %s\n' "vorlin -f (a hole)" "$(seconds "$hole_ns")" "$hole_rss" \
  "$(awk -v a="$dd_ns" -v b="$hole_ns" 'BEGIN { printf "%.0fx faster than dd (target >= 20x)", a / b }')"
printf '%-44s %12s %10s KiB   %s\n' "patch_iso, appends forced (fallback path)" "$(seconds "$append_ns")" \
  "$append_rss" "$(awk -v a="$dd_ns" -v b="$append_ns" 'BEGIN { printf "%.2fx the time of dd (target <= 1.1x)", b / a }')"
extra() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f ms for the wait", (b - a) / 1e6 }'; }
echo "Waiting for the disk (fdatasync) before the commit write:"
printf '%-44s %12s %10s KiB\n' "vorlin -f, image on the disk" "$(seconds "$hole_ns")" "$hole_rss"
printf '%-44s %12s %10s KiB   %s\n' "patch_iso with fdatasync, image on the disk" "$(seconds "$sync_ns")" \
  "$sync_rss" "$(extra "$hole_ns" "$sync_ns")"
printf '%-44s %12s %10s KiB\n' "vorlin -f, image just written" "$(seconds "$fresh_hole_ns")" "$fresh_hole_rss"
printf '%-44s %12s %10s KiB   %s\n' "patch_iso with fdatasync, image just written" "$(seconds "$fresh_sync_ns")" \
  "$fresh_sync_rss" "$(extra "$fresh_hole_ns" "$fresh_sync_ns")"
