#!/usr/bin/env bash
# The whole story on the built-in sample: install what is missing, build,
# author an El Torito ISO around the sample console program, check the DOL,
# patch the ISO into a console disc, judge it with the emulated boot ROM and,
# where Dolphin is installed, boot it and save a screenshot. Then the same in
# one command with vorlin-mkdisc, with a title and a banner of the disc's own.
# Everything it makes lands in out/sample/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

work=out/sample
rm -rf "$work"
mkdir -p "$work/files"
cp build/samples/sample.dol "$work/files/sample.dol"
printf 'Made by the marrowby demo: an ordinary file beside the boot image.\n' >"$work/files/readme.txt"
printf 'hello, disc\n' >"$work/files/hello.txt"

# Headings in bold on a terminal only, so that a log or a pipe gets plain
# text, and never when NO_COLOR is set to anything.
bold='' plain=''
if [ -t 1 ] && [ -z "${NO_COLOR:-}" ]; then
  bold=$'\033[1m' plain=$'\033[0m'
fi
step() { printf '\n%s== %s%s\n' "$bold" "$*" "$plain"; }

step "Author an El Torito ISO with the sample DOL as its no-emulation boot image"
if ! xorriso -as mkisofs -quiet -V MARROWBY_SAMPLE -J -R -o "$work/sample.iso" \
  -b sample.dol -no-emul-boot "$work/files" 2>"$work/xorriso.log"; then
  cat "$work/xorriso.log"
  exit 1
fi
ls -l "$work/sample.iso"

step "vorlin -c: does the DOL keep to the header rules? (vorlin-boot gives the console's own answer)"
build/vorlin -c "$work/files/sample.dol"

step "vorlin -f: patch the ISO in place into a console disc"
build/vorlin -f "$work/sample.iso"

step "vorlin-boot: run the disc's own apploader in the emulated boot ROM"
build/vorlin-boot "$work/sample.iso"

step "Dolphin: boot the disc and take a screenshot"
if command -v dolphin-emu-nogui >/dev/null || [ -x /usr/games/dolphin-emu-nogui ]; then
  scripts/boot-in-dolphin.sh "$work/sample.iso" --screenshot "$work/screenshot.png"
else
  echo "dolphin-emu is not installed: skipped"
fi

step "vorlin-mkdisc: one command from the sample's ELF and two files to a judged disc of its own"
build/vorlin-mkdisc --title "Tile Garden" --game-id GTGE --maker 7Q --region ntsc-u \
  --banner samples/sample-banner.png --description $'A garden of tiles,\nbooted from El Torito' \
  -o "$work/tiles.iso" build/samples/sample.elf "$work/files/readme.txt" "$work/files/hello.txt"

step "vorlin-boot and vorlin -f on the disc vorlin-mkdisc made"
build/vorlin-boot "$work/tiles.iso" | sed -n 1,3p
build/vorlin -f "$work/tiles.iso" | tail -n 1

step "The menu banner it made, and the program booted from it in Dolphin"
build/vorlin-banner-png --scale 4 "$work/tiles.iso" "$work/tiles-banner.png"
ls -l "$work/tiles-banner.png"
if command -v dolphin-emu-nogui >/dev/null || [ -x /usr/games/dolphin-emu-nogui ]; then
  scripts/boot-in-dolphin.sh "$work/tiles.iso" --screenshot "$work/tiles-screenshot.png"
else
  echo "dolphin-emu is not installed: skipped"
fi
