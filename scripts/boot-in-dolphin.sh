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
# UART ("program: ..."), the rumble command of a stopped apploader
# ("rumble: ...") and the crash that Dolphin logged ("crash: ..."), then a
# verdict line:
#
#   booted: ...   exit status 0  the program has taken over: its line is in
#                                the log (our sample sends one), or a frame
#                                it showed holds a picture, or the video
#                                interface runs at all
#   crashed: ...  exit status 1  the program started after the apploader's
#                                last step, and Dolphin's log shows that it
#                                crashed, whatever it showed before
#   stopped: ...  exit status 1  the controller's rumble motor was switched
#                                on before the apploader's last step, and no
#                                sign of a program followed; or the
#                                apploader crashed
#   timeout: ...  exit status 2  no sign within BOOT_IN_DOLPHIN_TIMEOUT
#                                seconds (default 20)
#   error: ...    exit status 2  Dolphin, or Python's imaging library, is
#                                missing, or Dolphin ended without a verdict
#
# "booted" comes with status 0 and nothing else.
#
# The signs of a program, strongest first: its UART line; a dumped frame that
# holds a picture; any dumped frame. The apploader never sets the video
# interface going, so a frame comes out only once the program has taken over
# after the apploader's last step and programmed the video interface. Dolphin
# 5.0 logs no video interface register writes in its release builds, so the
# frames are the one sign a silent program gives.
#
# Programs often show a plain screen while they start and their picture a
# few seconds later. So once the first sign is in, the script watches on for
# BOOT_IN_DOLPHIN_WINDOW seconds (default 6) and the verdict names the
# strongest sign seen by then; only the UART line ends the watch at once,
# unless a screenshot is asked for (a crash after it is not waited for), and
# a crash ends it whatever came before.
#
# A crash is what Dolphin logs of one, under MMU emulation as here: an
# instruction it does not know ("IntCPU: Unknown instruction 00000000 at PC =
# 80003184"), as when a program jumps into memory of zeros. A program that
# ends in an exception handler of its own, as libogc's exception screen is,
# and an access to memory that is not there (a DSI), leave no line in the
# log: its frames are all there is to see of them.
#
# Frames are rendered through Mesa's software Vulkan and dumped as PNG; Dolphin
# dumps a frame when the picture changes. A frame holds a picture when its
# colours differ visibly (by 32 of 255 in some channel), leaving out the
# green (0, 135, 0) that a framebuffer of zero bytes shows as (YUV 0, 0, 0):
# a frame of one colour does not, nor does a near-black one of a few colours
# that differ by a step or two, nor one of black and rows of that green, the
# screen of a program whose framebuffer was never written, wholly or in
# part. Of the pictures seen, the one with the most colours is the best (the
# first of those, on a tie): with --screenshot it is copied to
# OUT.png ("screenshot: OUT.png"), or "screenshot: none: ..." says that no
# frame showed one or that OUT.png cannot be written. Either way the verdict
# stands: the screenshot is a by-product of the boot, not a sign of it.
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
window_seconds=${BOOT_IN_DOLPHIN_WINDOW:-6}
for setting in "BOOT_IN_DOLPHIN_TIMEOUT=$timeout_seconds" "BOOT_IN_DOLPHIN_WINDOW=$window_seconds"; do
  if ! [[ ${setting#*=} =~ ^[0-9]+$ ]]; then
    echo "error: ${setting%%=*} is not a whole number of seconds: ${setting#*=}"
    exit 2
  fi
done
# How long a stopped apploader's rumble line waits for a program's sign: a
# program that sets the rumble motor itself shows one right behind it.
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

# Debian's python3-pil serves Debian's own Python, which a Python earlier on
# the PATH may hide.
python=""
for candidate in /usr/bin/python3 "$(command -v python3 || true)"; do
  if [ -n "$candidate" ] && "$candidate" -c 'import PIL.Image' 2>/dev/null; then
    python=$candidate
    break
  fi
done
if [ -z "$python" ]; then
  echo "error: Python's imaging library is not installed (Debian package python3-pil)"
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
POWERPC = True
EOF

# Frames are a sign of the program, so they are always dumped.
printf '[Movie]\nDumpFrames = True\n' >>"$user_dir/Config/Dolphin.ini"
printf '[Settings]\nDumpFramesAsImages = True\n' >"$user_dir/Config/GFX.ini"

log=$user_dir/Logs/dolphin.log
frames=$user_dir/Dump/Frames

# setsid puts Dolphin into a process group of its own, led by the process
# whose id we keep, so that one kill ends it with every thread and child;
# timeout is the backstop should this script be killed first.
setsid timeout -s KILL "$((timeout_seconds + window_seconds + 10))" \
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
    -e 's/.*I\[SI\]: (PAD 0 set to mode 0).*/rumble: \1/p' \
    -e 's/^IntCPU: (Unknown instruction [0-9a-fA-F]+ at PC = [0-9a-fA-F]+).*/crash: \1/p' |
    # Dolphin logs a crash twice, as a notice and again as its alert.
    awk '!/^crash: / || !seen[$0]++'
}

# The first crash in the log lines $1 after the apploader's last step
# (program) or before it (apploader), without its "crash: ".
crash_of() {
  local whose=$1 lines=$2
  awk -v whose="$whose" '
    /^report: step 8$/ { if (whose == "apploader") exit; after_last_step = 1 }
    /^crash: / && (whose == "apploader" || after_last_step) { sub(/^crash: /, ""); print; exit }
  ' <<<"$lines"
}

# What the dumped frames show so far: "picture PATH" for the best picture,
# else "frames zeroed" when every frame showed a framebuffer of zeros, else
# "frames" once a whole frame has been dumped, else nothing. Each frame
# is judged once, in the order Dolphin wrote them, and its verdict kept in
# $judged; every frame but the best picture is then removed, so that a long
# watch over a moving picture keeps one frame on disk.
judged=$user_dir/judged-frames
frames_so_far() {
  [ -d "$frames" ] || return 0
  "$python" - "$frames" "$judged" <<'EOF'
import os, sys
from PIL import Image, ImageChops, ImageStat

VISIBLE_DIFFERENCE = 32  # of 255, in one channel at least
# What Dolphin shows of a framebuffer word of zeros (YUV 0, 0, 0), give or
# take a few steps in each channel.
ZEROED_GREEN = ((0, 8), (127, 143), (0, 8))

def zeroed_green_mask(rgb):
    """255 where a pixel is the green of zero bytes, else 0."""
    mask = None
    for band, (low, high) in zip(rgb.split(), ZEROED_GREEN):
        inside = band.point(lambda v, low=low, high=high: 255 if low <= v <= high else 0)
        mask = inside if mask is None else ImageChops.multiply(mask, inside)
    return mask

def judge_frame(path):
    """(colours, kind): the number of colours when the frame is a picture,
    else 0; kind is "picture", "zeroed" (nothing but the green of zero bytes
    and near black) or "plain"."""
    with Image.open(path) as frame:
        frame.load()  # fails while Dolphin is still writing it
        rgb = frame.convert("RGB")
    green = zeroed_green_mask(rgb)
    others = ImageChops.invert(green)
    if others.getbbox() is None:
        return 0, "zeroed"
    extrema = ImageStat.Stat(rgb, others).extrema
    if max(high - low for low, high in extrema) >= VISIBLE_DIFFERENCE:
        return len(rgb.getcolors(rgb.width * rgb.height)), "picture"
    if green.getbbox() is not None and max(high for _, high in extrema) < VISIBLE_DIFFERENCE:
        return 0, "zeroed"
    return 0, "plain"

frames, judged_path = sys.argv[1], sys.argv[2]
best_name, best_colours, any_judged = "", 0, False
# The kinds of frame seen: "zeroed" alone (broken frames aside) when every
# frame showed a framebuffer of zeros.
kinds = set()
judged = set()
if os.path.exists(judged_path):
    with open(judged_path) as f:
        for line in f:
            name, colours, kind = line.split()
            judged.add(name)
            any_judged = True
            kinds.add(kind)
            if int(colours) > best_colours:
                best_name, best_colours = name, int(colours)
names = sorted((n for n in os.listdir(frames) if n.endswith(".png")),
               key=lambda n: (len(n), n))
with open(judged_path, "a") as record:
    for index, name in enumerate(names):
        if name in judged:
            continue
        path = os.path.join(frames, name)
        try:
            colours, kind = judge_frame(path)
        except Exception:
            # The newest frame may be unfinished; one that Dolphin has
            # written another behind is as it stays, and shows nothing.
            if index == len(names) - 1:
                break
            colours, kind = 0, "broken"
        record.write(f"{name} {colours} {kind}\n")
        any_judged = True
        kinds.add(kind)
        previous_best = best_name
        if colours > best_colours:
            best_name, best_colours = name, colours
        for beaten in {previous_best, name} - {best_name, ""}:
            os.remove(os.path.join(frames, beaten))
if best_name:
    print("picture " + os.path.join(frames, best_name))
elif kinds - {"broken"} == {"zeroed"}:
    print("frames zeroed")
elif any_judged:
    print("frames")
EOF
}

now_ns() { date +%s%N; }

# The signs, by strength.
no_sign=0
frames_sign=1
picture_sign=2
line_sign=3

strongest=$no_sign
picture=""
zeroed_frames=""  # set while every frame showed a framebuffer of zeros
ended_by=""  # what ended a watch: crash, or without a sign: stop, dolphin or deadline
start=$(now_ns)
deadline=$((start + timeout_seconds * 1000000000))
window_ends=""
while :; do
  lines=$(relevant_lines)
  shown=$(frames_so_far)
  case "$shown" in "picture "*) picture=${shown#picture } ;; esac
  if [ "$shown" = "frames zeroed" ]; then zeroed_frames=yes; elif [ -n "$shown" ]; then zeroed_frames=""; fi
  # A crash is the end of the run, whatever came before it.
  if [ -n "$(crash_of program "$lines")$(crash_of apploader "$lines")" ]; then
    ended_by=crash
    break
  fi
  sign=$no_sign
  if grep -q '^program: ' <<<"$lines"; then
    sign=$line_sign
  elif [ -n "$picture" ]; then
    sign=$picture_sign
  elif [ -n "$shown" ]; then
    sign=$frames_sign
  fi
  [ "$sign" -le "$strongest" ] || strongest=$sign
  if [ "$strongest" -ne "$no_sign" ]; then
    [ -n "$window_ends" ] || window_ends=$(($(now_ns) + window_seconds * 1000000000))
    # Only a crash outranks the program's line, and a program that says
    # it runs is taken at its word; only a better picture can follow.
    if [ "$strongest" -eq "$line_sign" ] && [ -z "$screenshot" ]; then break; fi
    if [ "$(now_ns)" -ge "$window_ends" ]; then break; fi
  elif grep -q '^report: ' <<<"$lines" && grep -q '^rumble: ' <<<"$lines" &&
    ! grep -q '^report: step 8$' <<<"$lines"; then
    # The apploader's fatal stop comes before its last step; a program
    # that sets the rumble motor itself comes after it.
    sleep "$settle_seconds"
    lines=$(relevant_lines)
    if ! grep -q '^program: ' <<<"$lines" && [ -z "$(frames_so_far)" ]; then
      ended_by=stop
      break
    fi
  fi
  if ! kill -0 "$dolphin_pid" 2>/dev/null; then
    ended_by=dolphin
    break
  fi
  if [ "$strongest" -eq "$no_sign" ] && [ "$(now_ns)" -ge "$deadline" ]; then
    ended_by=deadline
    break
  fi
  sleep 0.05
done
elapsed_ms=$((($(now_ns) - start) / 1000000))
# Keep the best picture before Dolphin's folder goes.
screenshot_line=""
if [ -n "$screenshot" ]; then
  if [ -z "$picture" ]; then
    screenshot_line="screenshot: none: no frame showed a picture"
  elif cp "$picture" "$screenshot" 2>/dev/null; then
    screenshot_line="screenshot: $screenshot"
  else
    screenshot_line="screenshot: none: cannot write $screenshot"
  fi
fi

stop_dolphin
# Dolphin that ended on its own has written all it will, its line too.
if [ "$ended_by" = dolphin ]; then
  lines=$(relevant_lines)
  if grep -q '^program: ' <<<"$lines"; then strongest=$line_sign; fi
fi
program_crash=$(crash_of program "$lines")
apploader_crash=$(crash_of apploader "$lines")

# The verdict from the strongest sign, unless a crash outranks them all.
verdict_of_signs() {
  case $strongest in
    "$line_sign") verdict="booted: the program's line is in Dolphin's log" status=0 ;;
    "$picture_sign") verdict="booted: a frame from the program shows a picture" status=0 ;;
    "$frames_sign")
      if [ -n "$zeroed_frames" ]; then
        verdict="booted: the program set the video interface going, but no frame showed more than black and the green of a framebuffer left at zero bytes"
      else
        verdict="booted: the program set the video interface going; no frame showed a picture"
      fi
      status=0
      ;;
    *)
      if [ "$ended_by" = stop ]; then
        verdict="stopped: the apploader switched the rumble motor on and no program line followed"
        status=1
      elif [ "$ended_by" = dolphin ]; then
        verdict="error: Dolphin ended without a verdict"
      elif grep -q '^report: step 8$' <<<"$lines"; then
        verdict="timeout: the apploader finished, but the program gave no sign within $timeout_seconds s"
      else
        verdict="timeout: no verdict within $timeout_seconds s"
      fi
      ;;
  esac
}

status=2
if [ -n "$program_crash" ]; then
  verdict="crashed: the program started, and Dolphin's log shows it crashed: $program_crash" status=1
elif [ -n "$apploader_crash" ]; then
  verdict="stopped: the apploader crashed before its last step: $apploader_crash" status=1
else
  verdict_of_signs
fi

[ -z "$lines" ] || printf '%s\n' "$lines"
[ -z "$screenshot_line" ] || echo "$screenshot_line"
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
