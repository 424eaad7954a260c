#!/usr/bin/env bash
# Measures the judge: vorlin-boot on bare DOLs of 2 KiB (the sample), 1, 4
# and 16 MiB and the largest a boot catalog entry covers, and on the disc
# vorlin-mkdisc makes of each; one DOL the apploader refuses (the stop is
# found when the processor loops on itself, so a refusal should cost no more
# than a boot); vorlin-mkdisc on the sample. Every input runs once per round,
# in turn, so that all of them see the same machine; the figures are the
# medians over the rounds: wall time, peak RSS, the time against the
# sample's in the same run, and against Dolphin booting the same disc up to
# the apploader's last step ("step 8" in its log).
#
#   bench/bench-boot.sh [build-dir] [rounds] [dolphin-rounds]
#
# Without a build directory it makes a Release build in build-bench-boot/.
# Dolphin is /usr/games/dolphin-emu-nogui (or on the PATH); without it the
# Dolphin columns stay empty.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-}
rounds=${2:-9}
dolphin_rounds=${3:-3}
if [ -z "$build" ]; then
  build=build-bench-boot
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLIN_TESTS=OFF >/dev/null
  cmake --build "$build" --target vorlin-boot vorlin-mkdisc sample_dols -j 4 >/dev/null
fi
dolphin=$(PATH="$PATH:/usr/games" command -v dolphin-emu-nogui || true)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs are made by one process and measured by another: a child's peak
# RSS starts from its parent's, so the measuring process must stay small.
python3 - "$build" "$work" <<'PYTHON'
import os, shutil, struct, subprocess, sys

build, work = sys.argv[1], sys.argv[2]
mkdisc = os.path.join(build, "vorlin-mkdisc")
sample = os.path.join(build, "samples", "sample.dol")

MiB = 1 << 20
# A catalog entry counts at most 0xFFFC sectors of 512 bytes.
largest = 0xFFFC * 512

def write_dol(path, segments, entry=0x80003100, bss=(0x81100040, 0x1000)):
    """segments: (file offset, address, length) for text 0 and data 0; the
    file is as long as the furthest segment end."""
    offsets, addresses, lengths = [0] * 18, [0] * 18, [0] * 18
    for slot, (offset, address, length) in zip((0, 7), segments):
        offsets[slot], addresses[slot], lengths[slot] = offset, address, length
    header = struct.pack(">64I", *offsets, *addresses, *lengths, *bss, entry, *([0] * 7))
    end = max(o + l for o, _, l in segments)
    body = bytearray(end - 256)
    pattern = bytes((i * 7 + 1) & 0xFF for i in range(4096))
    for offset, _, length in segments:
        for at in range(offset, offset + length, 4096):
            n = min(4096, offset + length - at)
            body[at - 256:at - 256 + n] = pattern[:n]
    with open(path, "wb") as f:
        f.write(header + body)

def booting_dol(path, size):
    """A DOL of `size` bytes: text 0 and 64 bytes of data 0 behind it."""
    text = size - 256 - 0x40
    write_dol(path, [(256, 0x80003100, text), (256 + text, 0x81100000, 0x40)])

def largest_dol(path):
    """As long as a catalog entry covers. Segments end at 0x81200000, so the
    file holds more than memory can: 17 MiB of text at its start, 1 MiB of
    data at its end, nothing between."""
    data = 0x100000
    text = 0x81100000 - 0x80003100
    write_dol(path, [(256, 0x80003100, text), (largest - data, 0x81100000, data)], bss=(0, 0))

dols = []
shutil.copy(sample, os.path.join(work, "sample.dol"))
dols.append(("sample, %d bytes" % os.path.getsize(sample), os.path.join(work, "sample.dol")))
for size in (1 * MiB, 4 * MiB, 16 * MiB):
    path = os.path.join(work, "dol-%d.dol" % (size // MiB))
    booting_dol(path, size)
    dols.append(("%d MiB" % (size // MiB), path))
largest_path = os.path.join(work, "largest.dol")
largest_dol(largest_path)
dols.append(("largest, %d bytes" % largest, largest_path))
refused = os.path.join(work, "refused.dol")
write_dol(refused, [(256, 0x80003100, 0x2000), (256 + 0x2000, 0x81200020, 0x40)])

with open(os.path.join(work, "inputs"), "w") as inputs:
    for name, path in dols:
        disc = path[:-4] + ".iso"
        result = subprocess.run([mkdisc, "-o", disc, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if result.returncode != 0:
            sys.exit("vorlin-mkdisc refused %s: %s" % (name, result.stderr.decode()))
        inputs.write("%s\t%s\t%s\n" % (name, path, disc))
PYTHON

python3 - "$build" "$work" "$rounds" "$dolphin_rounds" "$dolphin" <<'PYTHON'
import os, re, shutil, signal, statistics, subprocess, sys, time

build, work, rounds, dolphin_rounds, dolphin = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
boot = os.path.join(build, "vorlin-boot")
mkdisc = os.path.join(build, "vorlin-mkdisc")
refused = os.path.join(work, "refused.dol")
dols, discs = [], {}
with open(os.path.join(work, "inputs")) as inputs:
    for line in inputs:
        name, path, disc = line.rstrip("\n").split("\t")
        dols.append((name, path))
        discs[name] = disc

def run_once(command):
    """Wall time in seconds, peak RSS in KiB, exit status."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status)

# (row name, command, expected status)
cases = []
for name, path in dols:
    cases.append(("DOL " + name, [boot, path], 0))
for name, path in dols:
    cases.append(("disc of " + name, [boot, discs[name]], 0))
cases.append(("DOL refused by the apploader", [boot, refused], 1))
mkdisc_out = os.path.join(work, "mkdisc-out.iso")
cases.append(("vorlin-mkdisc on the sample", [mkdisc, "-o", mkdisc_out, dols[0][1]], 0))

figures = {name: [] for name, _, _ in cases}
for _ in range(rounds):
    for name, command, expected in cases:
        if command[0] == mkdisc and os.path.exists(mkdisc_out):
            os.remove(mkdisc_out)
        wall, rss, status = run_once(command)
        if status != expected:
            sys.exit("%s: exit status %d, expected %d" % (name, status, expected))
        figures[name].append((wall, rss))

def dolphin_to_last_step(disc):
    """Seconds from Dolphin's start until its log holds the apploader's
    "step 8", or None."""
    user = os.path.join(work, "dolphin-user")
    shutil.rmtree(user, ignore_errors=True)
    os.makedirs(os.path.join(user, "Logs"))
    os.makedirs(os.path.join(user, "Config"))
    # As scripts/boot-in-dolphin.sh runs it, without dumping frames.
    with open(os.path.join(user, "Config", "Dolphin.ini"), "w") as f:
        f.write("[Core]\nMMU = True\n[DSP]\nBackend = No Audio Output\n"
                "[Analytics]\nEnabled = False\nPermissionAsked = True\n")
    with open(os.path.join(user, "Config", "Logger.ini"), "w") as f:
        f.write("[Options]\nVerbosity = 4\nWriteToFile = True\nWriteToConsole = False\n"
                "[Logs]\nBOOT = True\nOSREPORT = True\nOSREPORT_HLE = True\n")
    log = os.path.join(user, "Logs", "dolphin.log")
    last_step = re.compile(rb"N\[OSREPORT_HLE\]: [^|\n]*\| ?step 8\s*$", re.M)
    start = time.perf_counter()
    process = subprocess.Popen([dolphin, "-u", user, "-p", "headless", "-v", "Vulkan", "-e", disc],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    found = None
    try:
        while time.perf_counter() - start < 60 and process.poll() is None:
            try:
                with open(log, "rb") as f:
                    if last_step.search(f.read()):
                        found = time.perf_counter() - start
                        break
            except FileNotFoundError:
                pass
            time.sleep(0.005)
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    return found

dolphin_times = {}
if dolphin:
    for name, _ in dols:
        times = [dolphin_to_last_step(discs[name]) for _ in range(dolphin_rounds)]
        times = [t for t in times if t is not None]
        if times:
            dolphin_times[name] = statistics.median(times)

def median(name, i):
    return statistics.median(f[i] for f in figures[name])

sample_wall = median(cases[0][0], 0)
print("vorlin-boot and vorlin-mkdisc, medians of %d rounds; Dolphin up to \"step 8\", median of %d"
      % (rounds, dolphin_rounds))
print()
print("| input | wall | peak RSS | × the sample | Dolphin to step 8 | Dolphin ÷ vorlin-boot |")
print("|---|---|---|---|---|---|")
for name, command, _ in cases:
    wall, rss = median(name, 0), median(name, 1)
    dolphin_cell, ratio_cell = "", ""
    disc_name = name[len("disc of "):] if name.startswith("disc of ") else None
    if disc_name in dolphin_times:
        dolphin_cell = "%.2f s" % dolphin_times[disc_name]
        ratio_cell = "%.0f×" % (dolphin_times[disc_name] / wall)
    print("| %s | %.3f s | %.1f MiB | %.2f | %s | %s |"
          % (name, wall, rss / 1024, wall / sample_wall, dolphin_cell, ratio_cell))
PYTHON
