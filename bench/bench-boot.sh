#!/usr/bin/env bash
# Measures vorlin-boot on bare DOLs: a small one that boots, one that the
# apploader refuses (the stop is found when the processor loops on itself,
# so a refusal should cost no more than a boot), and a 16 MiB one that boots,
# whose segments are read and compared byte for byte. Prints the cost per run.
#
#   bench/bench-boot.sh [path/to/vorlin-boot] [runs]
#
# Without a path it builds the program in build-bench-boot/.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-}
runs=${2:-20}
if [ -z "$program" ]; then
  cmake -S . -B build-bench-boot -DCMAKE_BUILD_TYPE=Release -DVORLIN_TESTS=OFF >/dev/null
  cmake --build build-bench-boot --target vorlin-boot -j "$(nproc)" >/dev/null
  program=build-bench-boot/vorlin-boot
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PYTHON'
import struct, sys

def write_dol(path, text_length, data_address=0x81100000, data_length=0x40, entry=0x80003100):
    offsets, addresses, lengths = [0] * 18, [0] * 18, [0] * 18
    offsets[0], addresses[0], lengths[0] = 256, 0x80003100, text_length
    offsets[7], addresses[7], lengths[7] = 256 + text_length, data_address, data_length
    header = struct.pack(">64I", *offsets, *addresses, *lengths, 0x81100040, 0x1000, entry, *([0] * 7))
    body = bytes((i * 7 + 1) & 0xFF for i in range(text_length + data_length))
    with open(path, "wb") as f:
        f.write(header + body)

work = sys.argv[1]
write_dol(work + "/small.dol", 0x2000)
write_dol(work + "/refused.dol", 0x2000, data_address=0x81200020)
write_dol(work + "/large.dol", 0x1000000 - 0x200)
PYTHON

measure() {
  local name=$1 file=$2 expected=$3
  local status=0
  "$program" "$file" >/dev/null || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "$name: exit status $status, expected $expected" >&2
    exit 1
  fi
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$program" "$file" >/dev/null || true; done
  end=$(date +%s%N)
  printf '%-28s %8.1f ms per run (%d runs)\n' "$name" "$(echo "($end - $start) / $runs / 1000000" | bc -l)" "$runs"
}

measure "small DOL, boots" "$work/small.dol" 0
measure "DOL refused by the apploader" "$work/refused.dol" 1
measure "16 MiB DOL, boots" "$work/large.dol" 0
