#!/usr/bin/env bash
# Boots a console disc image (or a DOL) in Dolphin without a window and says
# what happened, from Dolphin's log:
#
#   scripts/boot-in-dolphin.sh IMAGE [--screenshot OUT.png]
#
# It prints, in the order Dolphin logged them, the apploader's report lines
# ("report: ..."), the disc reads that Dolphin performed for it
# ("read: offset 0x... memory 0x... length N", offset and address in
# hexadecimal, the length in decimal), the line the program sent over the EXI
# UART ("program: ...") and the rumble command of a stopped apploader
# ("rumble: ..."), then a verdict line:
#
#   booted: ...   exit status 0  the program's line is in the log
#   stopped: ...  exit status 1  the controller's rumble motor was switched
#                                on after the apploader reported, and no
#                                program line followed
#   timeout: ...  exit status 2  no verdict within BOOT_IN_DOLPHIN_TIMEOUT
#   error: ...    exit status 2  Dolphin is missing, or ended without one
#
# With --screenshot it renders through Mesa's software Vulkan, dumps frames,
# and copies the first frame that is not all black to OUT.png (it then waits
# for that frame too, and fails with status 2 when none comes).
#
# Every run gets a fresh Dolphin user directory, removed afterwards. Dolphin's
# exit status says nothing, so the log decides, and the emulator is killed by
# its process group as soon as the verdict is in.
set -uo pipefail

usage() {
  echo "usage: boot-in-dolphin.sh IMAGE [--screenshot OUT.png]" >&2
  exit 2
}

image=""
screenshot=""
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshot)
      [ $# -ge 2 ] || usage
      screenshot=$2
      shift 2
      ;;
    -*) usage ;;
    *)
      [ -z "$image" ] || usage
      image=$1
      shift
      ;;
  esac
done
[ -n "$image" ] || usage

timeout_seconds=${BOOT_IN_DOLPHIN_TIMEOUT:-20}
# How long to watch after the rumble line, so that a program line that comes
# anyway is not missed.
settle_seconds=0.5

if [ ! -f "$image" ]; then
  echo "error: no such image: $image"
  exit 2
fi

dolphin=$(PATH="$PATH:/usr/games" command -v dolphin-emu-nogui || true)
if [ -z "$dolphin" ]; then
  echo "error: dolphin-emu-nogui is not installed (Debian package dolphin-emu)"
  exit 2
fi

user_dir=$(mktemp -d "${TMPDIR:-/tmp}/boot-in-dolphin.XXXXXX")
dolphin_pid=""
stop_dolphin() {
  kill -KILL -- "-$dolphin_pid" 2>/dev/null
  for _ in $(seq 100); do
    kill -0 "$dolphin_pid" 2>/dev/null || break
    sleep 0.02
  done
  dolphin_pid=""
}
cleanup() {
  [ -z "$dolphin_pid" ] || stop_dolphin
  rm -rf "$user_dir"
}
trap cleanup EXIT

mkdir -p "$user_dir/Logs" "$user_dir/Config"
# Without the MMU the apploader's report lines come out garbled.
cat >"$user_dir/Config/Dolphin.ini" <<'EOF'
[Core]
MMU = True
[DSP]
Backend = No Audio Output
[Analytics]
Enabled = False
PermissionAsked = True
EOF
cat >"$user_dir/Config/Logger.ini" <<'EOF'
[Options]
Verbosity = 4
WriteToFile = True
WriteToConsole = False
[Logs]
BOOT = True
OSREPORT = True
OSREPORT_HLE = True
SI = True
MI = True
EOF

video=Null
if [ -n "$screenshot" ]; then
  video=Vulkan
  printf '[Movie]\nDumpFrames = True\n' >>"$user_dir/Config/Dolphin.ini"
  printf '[Settings]\nDumpFramesAsImages = True\n' >"$user_dir/Config/GFX.ini"
fi

log=$user_dir/Logs/dolphin.log
frames=$user_dir/Dump/Frames

# setsid puts Dolphin into a process group of its own, led by the process
# whose id we keep, so that one kill ends it with every thread and child;
# timeout is the backstop should this script be killed first.
setsid timeout -s KILL "$((timeout_seconds + 10))" \
  "$dolphin" -u "$user_dir" -p headless -v "$video" -e "$image" \
  >"$user_dir/dolphin.out" 2>&1 </dev/null &
dolphin_pid=$!
# Out of the job table, so that bash reaps it without a word when killed.
disown "$dolphin_pid"

# The log lines that matter, each turned into one line of our own.
relevant_lines() {
  [ -f "$log" ] || return 0
  # The UART line keeps the program's carriage return; drop it.
  sed 's/\r$//' "$log" | sed -n -E \
    -e 's/.*N\[OSREPORT_HLE\]: [^|]*\| ?(.*)$/report: \1/p' \
    -e 's/.*I\[BOOT\]: DVDRead: offset: ([0-9a-fA-F]+) +memOffset: ([0-9a-fA-F]+) +length: ([0-9]+).*/read: offset 0x\1 memory 0x\2 length \3/p' \
    -e 's/.*N\[OSREPORT\]: (.*)$/program: \1/p' \
    -e 's/.*I\[SI\]: (PAD 0 set to mode 0).*/rumble: \1/p'
}

# A PNG is all black when every byte of its unfiltered pixel rows is small.
first_picture_frame() {
  [ -d "$frames" ] || return 0
  python3 - "$frames" <<'EOF'
import os, struct, sys, zlib

def rows(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, width, height, channels = 8, b"", 0, 0, 3
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour, 3)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    try:
        raw = zlib.decompress(idat)
    except zlib.error:
        return None  # still being written
    stride = width * channels
    if len(raw) < height * (stride + 1):
        return None
    previous = bytearray(stride)
    previous_is_zero = True
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        # Zero bytes behind a zero row stay zero under every filter: the
        # quick way through black frames.
        line_is_zero = not any(line)
        if line_is_zero and previous_is_zero:
            yield line
            previous = line
            continue
        previous_is_zero = False
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1: line[i] = (line[i] + a) & 0xFF
            elif kind == 2: line[i] = (line[i] + b) & 0xFF
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + predictor) & 0xFF
        yield line
        previous = line

def shows_picture(path):
    lines = rows(path)
    if lines is None:
        return False
    try:
        return any(max(line) > 40 for line in lines)
    except TypeError:
        return False

names = sorted((n for n in os.listdir(sys.argv[1]) if n.endswith(".png")),
               key=lambda n: (len(n), n))
for name in names:
    if shows_picture(os.path.join(sys.argv[1], name)):
        print(os.path.join(sys.argv[1], name))
        break
EOF
}

verdict=""
status=2
picture=""
start=$(date +%s%N)
deadline=$((start + timeout_seconds * 1000000000))
while :; do
  lines=$(relevant_lines)
  if [ -z "$verdict" ]; then
    if grep -q '^program: ' <<<"$lines"; then
      verdict="booted: the program's line is in Dolphin's log"
      status=0
    elif grep -q '^report: ' <<<"$lines" && grep -q '^rumble: ' <<<"$lines"; then
      sleep "$settle_seconds"
      lines=$(relevant_lines)
      if grep -q '^program: ' <<<"$lines"; then
        verdict="booted: the program's line is in Dolphin's log"
        status=0
      else
        verdict="stopped: the apploader switched the rumble motor on and no program line followed"
        status=1
      fi
    fi
  fi
  if [ -n "$verdict" ]; then
    if [ -z "$screenshot" ] || [ "$status" -ne 0 ]; then break; fi
    picture=$(first_picture_frame)
    [ -z "$picture" ] || break
  fi
  if ! kill -0 "$dolphin_pid" 2>/dev/null; then
    [ -n "$verdict" ] || verdict="error: Dolphin ended without a verdict"
    break
  fi
  if [ "$(date +%s%N)" -ge "$deadline" ]; then
    if [ -z "$verdict" ]; then
      verdict="timeout: no verdict within $timeout_seconds s"
    else
      verdict="timeout: $verdict, but no frame showed a picture within $timeout_seconds s"
    fi
    status=2
    break
  fi
  sleep 0.05
done
elapsed_ms=$((($(date +%s%N) - start) / 1000000))

stop_dolphin

[ -z "$lines" ] || printf '%s\n' "$lines"
if [ -n "$screenshot" ] && [ -n "$picture" ]; then
  cp "$picture" "$screenshot"
  echo "screenshot: $screenshot"
fi
if [ "$status" -eq 2 ]; then
  if [ -s "$log" ]; then
    echo "last lines of Dolphin's log:"
    tail -n 15 "$log"
  fi
  if [ -s "$user_dir/dolphin.out" ]; then
    echo "last lines of Dolphin's output:"
    tail -n 15 "$user_dir/dolphin.out"
  fi
fi
echo "$verdict (after $elapsed_ms ms)"
exit "$status"
