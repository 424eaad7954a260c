#!/usr/bin/env bash
# Boots a console disc image (or a DOL) in Dolphin without a window and says
# what happened, from Dolphin's log and the frames it dumps:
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
#   booted: ...   exit status 0  the program has taken over: its line is in
#                                the log (our sample sends one), or a frame
#                                it showed holds a picture (not all one
#                                colour), or it showed frames at all
#   stopped: ...  exit status 1  the controller's rumble motor was switched
#                                on after the apploader reported, and no
#                                sign of a program followed
#   timeout: ...  exit status 2  no verdict within BOOT_IN_DOLPHIN_TIMEOUT
#   error: ...    exit status 2  Dolphin is missing, or ended without one
#
# The signs of a program, strongest first: its UART line; a dumped frame
# that is not of one colour; any dumped frame. The apploader never sets the
# video interface going, so a frame comes out only once the program has
# taken over after the apploader's last step and programmed the video
# interface. Dolphin 5.0 logs no video interface register writes in its
# release builds, so the frames are the one sign a silent program gives.
#
# Frames are rendered through Mesa's software Vulkan and dumped as PNG. When
# a frame holds a picture, the first such frame is kept: copied to OUT.png
# with --screenshot ("screenshot: OUT.png"). With --screenshot a boot also
# waits for that picture, and fails with status 2 when none comes.
#
# Every run gets a fresh Dolphin user directory, removed afterwards. Dolphin's
# exit status says nothing, so the log and the frames decide, and the
# emulator is killed by its process group as soon as the verdict is in.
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
# How long to watch after the first sign, so that a stronger one that comes
# right behind it (a program line after a rumble line or a frame, a picture
# after a frame of one colour) is not missed.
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

# Frames are a sign of the program, so they are always dumped.
printf '[Movie]\nDumpFrames = True\n' >>"$user_dir/Config/Dolphin.ini"
printf '[Settings]\nDumpFramesAsImages = True\n' >"$user_dir/Config/GFX.ini"

log=$user_dir/Logs/dolphin.log
frames=$user_dir/Dump/Frames

# setsid puts Dolphin into a process group of its own, led by the process
# whose id we keep, so that one kill ends it with every thread and child;
# timeout is the backstop should this script be killed first.
setsid timeout -s KILL "$((timeout_seconds + 10))" \
  "$dolphin" -u "$user_dir" -p headless -v Vulkan -e "$image" \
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

# What the dumped frames show so far: "picture PATH" for the first frame that
# is not all of one colour, else "frames" once a whole frame has been dumped,
# else nothing. Frames found to be of one colour are listed in $judged, so
# that each is decoded once.
judged=$user_dir/frames-of-one-colour
frames_so_far() {
  [ -d "$frames" ] || return 0
  python3 - "$frames" "$judged" <<'EOF'
import os, struct, sys, zlib

class Unfinished(Exception):
    """The frame is still being written."""

def pixel_rows(path):
    """Bytes per pixel and the frame's unfiltered rows, one by one."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Unfinished
    pos, idat, width, height, channels, ended = 8, b"", 0, 0, 3, False
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour, 3)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            ended = True
            break
        pos += 12 + length
    if not ended:
        raise Unfinished
    try:
        raw = zlib.decompress(idat)
    except zlib.error:
        raise Unfinished
    if width == 0 or len(raw) < height * (width * channels + 1):
        raise Unfinished
    return channels, unfiltered(raw, width, height, channels)

def unfiltered(raw, width, height, channels):
    stride = width * channels
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        # The quick ways through frames of one colour, as Dolphin writes
        # them: a first row that repeats its first pixel (Sub), then rows
        # equal to the one above (Up, all zero).
        if kind == 0:
            pass
        elif kind == 2 and not any(line):
            line = bytearray(previous)
        elif kind == 1 and not any(line[channels:]):
            line = bytearray(bytes(line[:channels]) * width)
        elif not any(line) and not any(previous):
            pass
        else:
            line = slowly_unfiltered(kind, line, previous, channels)
        yield line
        previous = line

def slowly_unfiltered(kind, line, previous, channels):
    for i in range(len(line)):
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
    return line

def shows_picture(path):
    """Whether any pixel differs from the first; stops at the first that does."""
    channels, rows = pixel_rows(path)
    one_colour = None
    for line in rows:
        if one_colour is None:
            one_colour = bytes(line[:channels]) * (len(line) // channels)
        if line != one_colour:
            return True
    return False

frames, judged_path = sys.argv[1], sys.argv[2]
try:
    with open(judged_path) as f:
        judged = set(f.read().split())
except FileNotFoundError:
    judged = set()
names = sorted((n for n in os.listdir(frames) if n.endswith(".png")),
               key=lambda n: (len(n), n))
whole = bool(judged)
for name in names:
    if name in judged:
        continue
    path = os.path.join(frames, name)
    try:
        picture = shows_picture(path)
    except (Unfinished, OSError):
        break  # the frames behind it are newer still
    whole = True
    if picture:
        print("picture " + path)
        sys.exit(0)
    with open(judged_path, "a") as f:
        f.write(name + "\n")
if whole:
    print("frames")
EOF
}

now_ns() { date +%s%N; }

program_verdict="booted: the program's line is in Dolphin's log"
verdict=""
status=2
picture=""
shown=""
first_frame_at=""
settle_ns=$(python3 -c "print(int($settle_seconds * 1e9))")
start=$(now_ns)
deadline=$((start + timeout_seconds * 1000000000))
while :; do
  lines=$(relevant_lines)
  if [ -z "$picture" ]; then
    shown=$(frames_so_far)
    case "$shown" in "picture "*) picture=${shown#picture } ;; esac
  fi
  if [ -z "$verdict" ]; then
    if grep -q '^program: ' <<<"$lines"; then
      verdict=$program_verdict
      status=0
    elif [ -n "$shown" ]; then
      # A frame: the program runs. Its line, or a picture, may follow.
      [ -n "$first_frame_at" ] || first_frame_at=$(now_ns)
      if [ "$(now_ns)" -ge "$((first_frame_at + settle_ns))" ]; then
        if [ -n "$picture" ]; then
          verdict="booted: a frame from the program shows a picture"
        else
          verdict="booted: the program set the video interface going; its frames are of one colour"
        fi
        status=0
      fi
    elif grep -q '^report: ' <<<"$lines" && grep -q '^rumble: ' <<<"$lines" &&
      ! grep -q '^report: step 8$' <<<"$lines"; then
      # The apploader's fatal stop comes before its last step; a program
      # that sets the rumble motor itself comes after it.
      sleep "$settle_seconds"
      lines=$(relevant_lines)
      if grep -q '^program: ' <<<"$lines"; then
        verdict=$program_verdict
        status=0
      elif [ -z "$(frames_so_far)" ]; then
        verdict="stopped: the apploader switched the rumble motor on and no program line followed"
        status=1
      fi
    fi
  fi
  if [ -n "$verdict" ]; then
    if [ -z "$screenshot" ] || [ "$status" -ne 0 ] || [ -n "$picture" ]; then break; fi
  fi
  if ! kill -0 "$dolphin_pid" 2>/dev/null; then
    [ -n "$verdict" ] || verdict="error: Dolphin ended without a verdict"
    break
  fi
  if [ "$(now_ns)" -ge "$deadline" ]; then
    if [ -z "$verdict" ]; then
      if grep -q '^report: step 8$' <<<"$lines"; then
        verdict="timeout: the apploader finished, but the program gave no sign within $timeout_seconds s"
      else
        verdict="timeout: no verdict within $timeout_seconds s"
      fi
    else
      verdict="timeout: $verdict, but no frame showed a picture within $timeout_seconds s"
    fi
    status=2
    break
  fi
  sleep 0.05
done
elapsed_ms=$((($(now_ns) - start) / 1000000))

stop_dolphin

[ -z "$lines" ] || printf '%s\n' "$lines"
# Whenever a picture showed, it is kept.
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
