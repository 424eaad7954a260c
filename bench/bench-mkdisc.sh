#!/usr/bin/env bash
# Measures vorlin-mkdisc against the two programs a user would compare it
# with on the same tree: cp -r (copying the bytes once, the physical limit
# of writing a disc of them) and xorriso (authoring a plain ISO of them).
# vorlin-mkdisc syncs its disc before it renames it, and cp does not: so cp
# is timed a second time followed by sync -f (the copy's file system synced),
# which includes the wait for the disk that vorlin-mkdisc's sync has.
# Three trees: one large file, many small files and a mixed tree of about
# 1 GB; each on the disk of the work folder and in a tmpfs. In every round
# each program runs once on each tree, in turn, so that all of them see the
# same machine; the figures are the medians over the rounds of wall time and
# peak RSS, with vorlin-mkdisc's time against the other two, and its time
# against cp's in their fastest rounds (on a machine whose disk others use
# too, the medians carry their waits). The caches are
# warm: every tree is read once before the first round, and the output of
# each run is removed, and the removal synced, before the next run starts.
#
#   bench/bench-mkdisc.sh [build-dir] [rounds] [work-dir]
#
# Without a build directory it makes a Release build in build-bench-mkdisc/.
# The work folder (default: a new one under /tmp) needs some 4 GB; as root
# the tmpfs runs need as much memory (a tmpfs of 4 GiB is mounted in it), as
# another user they are left out. SKIP_MIXED=1 leaves out the mixed tree.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-}
rounds=${2:-5}
base=${3:-/tmp}
if [ -z "$build" ]; then
  build=build-bench-mkdisc
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLIN_TESTS=OFF >/dev/null
  cmake --build "$build" --target vorlin-mkdisc sample_dols -j 3 >/dev/null
fi
command -v xorriso >/dev/null || { echo "bench-mkdisc: xorriso is needed (apt-get install xorriso)" >&2; exit 1; }

work=$(mktemp -d "$base/bench-mkdisc.XXXXXX")
memory="$work/tmpfs"
cleanup() {
  if mountpoint -q "$memory" 2>/dev/null; then umount "$memory"; fi
  rm -rf "$work"
}
trap cleanup EXIT
places=("$work/disk")
mkdir -p "$work/disk"
if [ "$(id -u)" = 0 ]; then
  mkdir -p "$memory"
  mount -t tmpfs -o size=4g tmpfs "$memory"
  places+=("$memory")
fi

python3 - "$build" "$rounds" "${SKIP_MIXED:-0}" "${places[@]}" <<'PYTHON'
import os, random, shutil, statistics, subprocess, sys, time

build, rounds, skip_mixed, places = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4:]
mkdisc = os.path.join(build, "vorlin-mkdisc")
dol = os.path.join(build, "samples", "sample.dol")
KiB, MiB = 1 << 10, 1 << 20

def file_type(path):
    out = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", path], capture_output=True, text=True).stdout.strip()
    return out or "?"

def write_bytes(path, size, rng):
    with open(path, "wb") as f:
        left = size
        block = rng.randbytes(min(size, 4 * MiB)) if size else b""
        while left > 0:
            n = min(left, len(block))
            f.write(block[:n])
            left -= n

def large_tree(root, rng):
    os.makedirs(root)
    write_bytes(os.path.join(root, "movie.bin"), 300 * 1000 * 1000, rng)

def small_tree(root, rng):
    # 13,000 files of 100 bytes to 16 KiB in 130 folders.
    for d in range(130):
        folder = os.path.join(root, "d%03d" % d)
        os.makedirs(folder)
        for i in range(100):
            write_bytes(os.path.join(folder, "f%03d.dat" % i), rng.randint(100, 16 * KiB), rng)

def mixed_tree(root, rng):
    # About 1 GB as a game's files lie: a few large archives and videos,
    # middling files, and many small ones.
    sizes = [("video", 2, 150 * MiB, 150 * MiB), ("archive", 20, 8 * MiB, 12 * MiB),
             ("level", 150, 1 * MiB, 2 * MiB), ("texture", 1000, 100 * KiB, 400 * KiB),
             ("script", 5000, 100, 16 * KiB)]
    for kind, count, low, high in sizes:
        for i in range(count):
            folder = os.path.join(root, kind, "%02d" % (i % 50))
            os.makedirs(folder, exist_ok=True)
            write_bytes(os.path.join(folder, "%s%04d.bin" % (kind, i)), rng.randint(low, high), rng)

def tree_bytes(root):
    total = 0
    for folder, _, files in os.walk(root):
        total += sum(os.path.getsize(os.path.join(folder, f)) for f in files)
    return total

def warm(root):
    for folder, _, files in os.walk(root):
        for f in files:
            with open(os.path.join(folder, f), "rb") as handle:
                while handle.read(8 * MiB):
                    pass

def run(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    err = process.stderr.read().decode()
    process.stderr.close()
    if status != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), err))
    return wall, usage.ru_maxrss / 1024

def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)
    os.sync()

trees = [("one file of 300 MB", large_tree), ("13,000 small files", small_tree)]
if not skip_mixed:
    trees.append(("mixed tree of 1 GB", mixed_tree))

def commands(tree, out):
    return [("cp -r", ["cp", "-r", tree, out]),
            ("cp -r, sync", ["sh", "-c", 'cp -r "$1" "$2" && sync -f "$2"', "sh", tree, out]),
            ("vorlin-mkdisc", [mkdisc, "-o", out, dol, tree]),
            ("xorriso", ["xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-o", out, "-b", "sample.dol",
                         "-no-emul-boot", "-graft-points", "sample.dol=" + dol,
                         os.path.basename(tree) + "=" + tree])]

print("vorlin-mkdisc against cp -r and xorriso, medians of %d interleaved rounds, warm cache" % rounds)
print("machine: %d cores, %s" % (os.cpu_count(), subprocess.run(
    ["sh", "-c", "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"], capture_output=True,
    text=True).stdout.strip()))
print()
print("| file system | tree | cp -r | cp -r, sync | vorlin-mkdisc | xorriso | mkdisc ÷ cp | mkdisc ÷ (cp, sync) "
      "| mkdisc ÷ xorriso | fastest mkdisc ÷ fastest cp | mkdisc peak RSS |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for place in places:
    rng = random.Random(26)
    made = []
    for name, make in trees:
        root = os.path.join(place, "tree%d" % len(made))
        make(os.path.join(root, "files"), rng)
        warm(os.path.join(root, "files"))
        made.append((name, os.path.join(root, "files"), os.path.join(root, "out")))
    figures = {}
    for _ in range(rounds):
        for name, tree, out in made:
            for program, command in commands(tree, out):
                figures.setdefault((name, program), []).append(run(command))
                remove(out)
    for name, tree, _ in made:
        wall = {p: statistics.median(f[0] for f in figures[(name, p)])
                for p in ("cp -r", "cp -r, sync", "vorlin-mkdisc", "xorriso")}
        fastest = {p: min(f[0] for f in figures[(name, p)]) for p in ("cp -r", "vorlin-mkdisc")}
        rss = statistics.median(f[1] for f in figures[(name, "vorlin-mkdisc")])
        ours = wall["vorlin-mkdisc"]
        print("| %s | %s, %.0f MB | %.3f s | %.3f s | %.3f s | %.3f s | %.2f | %.2f | %.2f | %.2f | %.1f MiB |"
              % (file_type(place), name, tree_bytes(tree) / 1e6, wall["cp -r"], wall["cp -r, sync"], ours,
                 wall["xorriso"], ours / wall["cp -r"], ours / wall["cp -r, sync"], ours / wall["xorriso"],
                 fastest["vorlin-mkdisc"] / fastest["cp -r"], rss))
        sys.stdout.flush()
    for _, tree, _ in made:
        shutil.rmtree(os.path.dirname(tree))
PYTHON
