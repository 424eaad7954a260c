#!/usr/bin/env bash
# A disc from a homebrew project's own build, as its developer gets it:
# installs this build into a fresh prefix, copies the sample's sources into a
# project of the given kind, and builds it:
#   cmake  the project in cmake_project/, which finds the installed package
#          with find_package(vorlin) through CMAKE_PREFIX_PATH;
#   make   the Makefile in make_project/, with the README's rule and the
#          installed vorlin-mkdisc on PATH.
# The disc must be judged "would start" by the installed vorlin-boot, a build
# with nothing changed must leave it alone, and each change of an input in the
# table below must make it again, holding the inputs as they are then.
#
#   disc-from-build-test.sh cmake|make BUILD_DIR SOURCE_DIR WORK_DIR PPC_GCC PPC_LD
set -euo pipefail
kind=$1 build=$2 source=$3 work=$4 ppc_gcc=$5 ppc_ld=$6

fail() {
  echo "disc-from-build-test ($kind): FAILED: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"

project=$work/project
cp -R "$source/tests/build_systems/${kind}_project" "$project"
sample=$work/sample
mkdir -p "$sample"
cp "$source"/samples/{start.S,sample.c,sample.ld,registers.h,exi_uart.h,video.h} "$sample"
printf 'Made by the build-system test.\n' >"$project/readme.txt"
mkdir -p "$project/data/levels"
printf 'hello, disc\n' >"$project/data/hello.txt"
printf 'level one\n' >"$project/data/levels/one.txt"

log=$work/build.log
case $kind in
cmake)
  disc=$work/build/game_disc.iso
  cmake -S "$project" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_TOOLCHAIN_FILE="$project/powerpc-gnu.cmake" -DVORLIN_TEST_PPC_GCC="$ppc_gcc" \
    -DSAMPLE_DIR="$sample" >"$log" 2>&1 || fail "configuring the project: $(cat "$log")"
  build_project() { cmake --build "$work/build" >"$log" 2>&1; }
  ;;
make)
  disc=$project/game.iso
  build_project() {
    PATH="$prefix/bin:$PATH" make -C "$project" SAMPLE_DIR="$sample" CC="$ppc_gcc" LD="$ppc_ld" >"$log" 2>&1
  }
  ;;
*) fail "unknown kind of project $kind" ;;
esac

# A disc made again is a new file renamed onto the old one.
disc_stamp() { stat -c '%i %y' "$disc"; }

# What the disc holds beside the program, as the project's inputs are now.
disc_inputs() {
  isoinfo -R -f -i "$disc" | grep -v -x -e /game.dol -e /boot.catalog | sort
}
project_inputs() {
  (cd "$project" && find readme.txt data) | sed 's|^|/|' | sort
}

check_disc() {
  local case=$1 verdict
  verdict=$("$prefix/bin/vorlin-boot" "$disc" 2>&1) || fail "$case: vorlin-boot exits $?: $verdict"
  [ "$(tail -n 1 <<<"$verdict")" = "The console would start this program at 80003100." ] ||
    fail "$case: vorlin-boot says: $verdict"
  [ "$(disc_inputs)" = "$(project_inputs)" ] ||
    fail "$case: the disc holds
$(disc_inputs)
instead of
$(project_inputs)"
  cmp -s <(isoinfo -R -i "$disc" -x /data/levels/one.txt) "$project/data/levels/one.txt" ||
    fail "$case: data/levels/one.txt on the disc is not the project's"
}

build_project || fail "the first build: $(cat "$log")"
[ -f "$disc" ] || fail "the first build made no disc at $disc"
check_disc "the first build"

# Each case: what it is, the change in the project's folder, and what the
# build must do: leave the disc alone (same), make it again (new), or fail
# with vorlin-mkdisc's verdict and leave the disc as it was (fails).
cases=(
  "nothing changed|:|same"
  "a file in a subfolder written|echo 'level one, again' >>data/levels/one.txt|new"
  "a file added in a subfolder|echo 'level two' >data/levels/two.txt|new"
  "a file removed|rm data/hello.txt|new"
  "an empty folder added|mkdir data/empty|new"
  "a link to a file added in a folder|ln -s levels/one.txt data/one-link.txt|new"
  "a link that points nowhere added in a folder|ln -s missing.txt data/levels/dangling.txt|new"
  "a file given by name written|echo 'more' >>readme.txt|new"
  "the program's source touched|touch '$sample/sample.c'|new"
  "the program linked where the console cannot load it|sed -i 's/: 0x80003100;/: 0x81300000;/' '$sample/sample.ld'|fails"
  "the program linked back where it belongs|sed -i 's/: 0x81300000;/: 0x80003100;/' '$sample/sample.ld'|new"
  "nothing changed after all that|:|same"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r case change expected <<<"$entry"
  before=$(disc_stamp)
  (cd "$project" && eval "$change")
  if [ "$expected" = fails ]; then
    ! build_project || fail "$case: the build succeeds: $(cat "$log")"
    grep -q 'the console would not start this program ("segment above 0x81200000"); no disc was written' "$log" ||
      fail "$case: the build fails without vorlin-mkdisc's verdict: $(cat "$log")"
  else
    build_project || fail "$case: the build fails: $(cat "$log")"
  fi
  after=$(disc_stamp)
  if [ "$expected" != new ] && [ "$after" != "$before" ]; then
    fail "$case: the disc was made again"
  elif [ "$expected" = new ] && [ "$after" = "$before" ]; then
    fail "$case: the disc was not made again"
  fi
  check_disc "$case"
done
echo "disc-from-build-test ($kind): ${#cases[@]} changes, each with the disc as expected"
