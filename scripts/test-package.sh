#!/usr/bin/env bash
# Makes the .deb from a Release build and checks it: the files it holds, that
# its programs are stripped, that dpkg-shlibdeps named their libraries, that
# lintian finds no error in it. Given
# the root directory of a Debian 12 system (for example a fresh debootstrap),
# it then installs the package there as a user would, dpkg -i and apt-get -f
# install for the dependencies, and runs the installed tools in it.
#
#   scripts/test-package.sh [DEBIAN-ROOT]      (needs root for the chroot)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-package
root_dir=${1:-}

fail() {
  echo "test-package: FAILED: $*" >&2
  exit 1
}

echo "== package: Release build in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLIN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -rf "$build/packages"
mkdir -p "$build/packages"
(cd "$build" && cpack -B packages >packages/cpack.log 2>&1) || fail "cpack (see $build/packages/cpack.log)"
deb=$(ls "$build"/packages/vorlin_*.deb)
echo "== package: $deb"

expected_files="./usr/bin/vorlin
./usr/bin/vorlin-banner-png
./usr/bin/vorlin-boot
./usr/bin/vorlin-mkdisc
./usr/share/cmake/vorlin/vorlin-config-version.cmake
./usr/share/cmake/vorlin/vorlin-config.cmake
./usr/share/cmake/vorlin/vorlin_add_disc.cmake
./usr/share/doc/vorlin/changelog.gz
./usr/share/doc/vorlin/copyright
./usr/share/man/man1/vorlin-banner-png.1.gz
./usr/share/man/man1/vorlin-boot.1.gz
./usr/share/man/man1/vorlin-mkdisc.1.gz
./usr/share/man/man1/vorlin.1.gz"
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected_files" ] || fail "the package holds
$files
instead of
$expected_files"

unpacked=$build/packages/unpacked
dpkg-deb --extract "$deb" "$unpacked"
for program in vorlin vorlin-boot vorlin-mkdisc vorlin-banner-png; do
  if readelf --section-headers "$unpacked/usr/bin/$program" | grep -q -E '\.symtab|\.debug_'; then
    fail "$program is not stripped"
  fi
done
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6 libpng16-16 libisofs6 libunicorn2; do
  case ", $depends," in
    *", $library "* | *", $library,"*) ;;
    *) fail "the package does not depend on $library: Depends: $depends" ;;
  esac
done
echo "   files, stripped programs and Depends ($depends) as expected"

# Debian's own checks of a package: an error fails the test, warnings are shown.
lintian_log=$build/packages/lintian.log
lintian --fail-on error "$deb" >"$lintian_log" 2>&1 || fail "lintian finds errors in the package:
$(grep '^E:' "$lintian_log" || cat "$lintian_log")"
grep '^W:' "$lintian_log" || true
echo "   lintian: no errors"

[ -n "$root_dir" ] || exit 0

echo "== package: installing into the Debian root $root_dir"
[ -x "$root_dir/usr/bin/dpkg" ] || fail "$root_dir is not the root of a Debian system"
in_root() { chroot "$root_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
mounted=()
for fs in proc dev; do
  if ! mountpoint -q "$root_dir/$fs"; then
    mount --bind "/$fs" "$root_dir/$fs"
    mounted+=("$root_dir/$fs")
  fi
done
trap 'for m in "${mounted[@]}"; do umount "$m"; done' EXIT

work=/tmp/vorlin-package-test
rm -rf "${root_dir:?}$work"
mkdir -p "$root_dir$work"
cp "$deb" "$root_dir$work/"
cp "$build/samples/sample.dol" "$root_dir$work/sample.dol"
deb_in_root=$work/$(basename "$deb")
# dpkg -i leaves the package unconfigured where a dependency is missing;
# apt-get -f install then brings the dependencies and finishes it.
if ! in_root dpkg -i "$deb_in_root" >"$build/packages/dpkg.log" 2>&1; then
  echo "   dpkg -i wants dependencies; apt-get -f install"
  in_root apt-get update -q >/dev/null
  in_root env DEBIAN_FRONTEND=noninteractive apt-get -f install -y -q >"$build/packages/apt.log" 2>&1 ||
    fail "apt-get -f install (see $build/packages/apt.log)"
fi
status=$(in_root dpkg-query -W -f='${Status}' vorlin)
[ "$status" = "install ok installed" ] || fail "vorlin is \"$status\" after the installation"

# The installed tools, by their names on the PATH.
expect() {
  local what=$1 expected=$2
  shift 2
  local got
  got=$(in_root "$@" 2>&1) || true
  [ "$got" = "$expected" ] || fail "$what printed
$got
instead of
$expected"
  echo "   $what: ok"
}
banner="Tesk marrowby Bootable Disc Helper Utility 0.1"
expect "vorlin" "$banner

To test a dol file for booting use : vorlin -c dolfile.dol
To patch a Tesk ISO image use      : vorlin -f file.iso" vorlin
expect "vorlin -c" "$banner

DOL : $work/sample.dol
-------------------------------------------------------------
BSS Address : 80003460
BSS Length  : 00000100
Entry Point : 80003100
TS 00       : 00000100  80003100  000002C0
DS 00       : 000003E0  800033C0  000000A0

This DOL should boot OK!" vorlin -c "$work/sample.dol"
expect "vorlin-boot --version" "vorlin-boot (marrowby) 0.1" vorlin-boot --version
in_root vorlin-boot "$work/sample.dol" >"$build/packages/vorlin-boot.out" ||
  fail "vorlin-boot does not boot the sample DOL (see $build/packages/vorlin-boot.out)"
[ "$(tail -n 1 "$build/packages/vorlin-boot.out")" = "The console would start this program at 80003100." ] ||
  fail "vorlin-boot's verdict on the sample DOL (see $build/packages/vorlin-boot.out)"
echo "   vorlin-boot sample.dol: boots"
# A whole disc of the sample, judged by the installed tool; sparse, so small.
expect "vorlin-mkdisc" "Program    : sample.dol, $(stat -c %s "$build/samples/sample.dol") bytes, catalog count 0x0004
Title      : GAMECUBE \"EL TORITO\" BOOTLOADER
Game ID    : GBLPQV  region NTSC-U (country code 1)
Disc       : $work/disc.iso, 1459978240 bytes
The console would start this program at 80003100." vorlin-mkdisc -o "$work/disc.iso" "$work/sample.dol"
expect "vorlin-banner-png --version" "vorlin-banner-png (marrowby) 0.1" vorlin-banner-png --version
in_root test -s /usr/share/man/man1/vorlin.1.gz || fail "the man page vorlin.1.gz is missing"
rm -rf "${root_dir:?}$work"
echo "test-package: the package installs and its tools run in $root_dir"
