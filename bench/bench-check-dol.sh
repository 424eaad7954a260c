#!/usr/bin/env bash
# Measures `vorlin -c` on a 1 MiB and a 30 MiB DOL and prints the cost per
# run of each side by side. The check reads the 256-byte header and only
# positions the file after that, so the two figures should agree within noise.
#
#   bench/bench-check-dol.sh [path/to/vorlin] [runs]
#
# Without a path it builds the tool in build-bench/. Uses hyperfine when it
# is installed, otherwise a timed loop.
set -euo pipefail
cd "$(dirname "$0")/.."

vorlin=${1:-}
runs=${2:-1000}
if [ -z "$vorlin" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORLIN_TESTS=OFF >/dev/null
  cmake --build build-bench --target vorlin -j "$(nproc)" >/dev/null
  vorlin=build-bench/vorlin
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two valid DOLs with the same eight segments (five text, three data), so
# that both runs make the same number of positionings; only the lengths,
# and with them the file sizes, differ. Segments may overlap in memory, which
# is how 30 MiB fit into the 4 MiB load window.
python3 - "$work" <<'EOF'
import struct, sys

def write_dol(path, size):
    segments = 8
    body = size - 256
    length = body // segments  # a multiple of 32 for both sizes
    assert length % 32 == 0 and length * segments == body
    assert 0x80003100 + length <= 0x80400000
    offsets, addresses, lengths = [0] * 18, [0] * 18, [0] * 18
    for n, k in enumerate([0, 1, 2, 3, 4, 7, 8, 9]):
        offsets[k] = 256 + n * length
        addresses[k] = 0x80003100
        lengths[k] = length
    header = struct.pack(">18I18I18IIII", *offsets, *addresses, *lengths,
                         0x80400000 - 0x100, 0x100, 0x80003100)
    header += bytes(256 - len(header))
    with open(path, "wb") as f:
        f.write(header)
        chunk = bytes(range(256)) * 4096  # 1 MiB of real bytes, not a sparse hole
        left = body
        while left:
            f.write(chunk[:min(left, len(chunk))])
            left -= min(left, len(chunk))

write_dol(sys.argv[1] + "/small.dol", 1 << 20)
write_dol(sys.argv[1] + "/large.dol", 30 << 20)
EOF

for name in small large; do
  if ! "$vorlin" -c "$work/$name.dol" | grep -q "This DOL should boot OK!"; then
    echo "bench-check-dol: $name.dol is not judged bootable; the benchmark is meaningless" >&2
    exit 1
  fi
done

printf 'vorlin -c, %d runs each (%s)\n' "$runs" "$(command -v hyperfine >/dev/null && echo hyperfine || echo timed loop)"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 50 --runs "$runs" --style none --export-json "$work/result.json" \
    --command-name "1 MiB" "$vorlin -c $work/small.dol" \
    --command-name "30 MiB" "$vorlin -c $work/large.dol" >/dev/null
  python3 - "$work/result.json" <<'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
us = lambda seconds: seconds * 1e6
for r in results:
    print(f"  {r['command']:>6}: mean {us(r['mean']):8.1f} us  +- {us(r['stddev']):6.1f} us"
          f"  median {us(r['median']):8.1f} us  min {us(r['min']):8.1f} us")
small, large = results
print(f"  30 MiB / 1 MiB: mean {large['mean'] / small['mean']:.3f}, median {large['median'] / small['median']:.3f}")
EOF
else
  declare -A per_run
  for name in small large; do
    for _ in $(seq 50); do "$vorlin" -c "$work/$name.dol" >/dev/null; done  # warm up
    start=$(date +%s%N)
    for _ in $(seq "$runs"); do "$vorlin" -c "$work/$name.dol" >/dev/null; done
    end=$(date +%s%N)
    per_run[$name]=$(( (end - start) / runs / 1000 ))
  done
  printf '   1 MiB: %6d us per run\n  30 MiB: %6d us per run\n' "${per_run[small]}" "${per_run[large]}"
fi
