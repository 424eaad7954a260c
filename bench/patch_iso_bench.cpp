// Benchmark harness for bench/bench-patch-iso.sh: runs the patch job on one
// image with the padding path chosen on the command line, so that the path of
// appends can be timed on a file system that offers allocation. The tool
// itself always tries allocation first. "sync" is the allocation path with
// the wait for the disk before the commit that the tool leaves out.
//
//   patch_iso_bench allocate|append|sync image.iso

#include <cstdio>
#include <cstring>

#include "iso/patch_iso.h"

int main(int argc, char** argv) {
  const bool append = argc == 3 && std::strcmp(argv[1], "append") == 0;
  const bool sync = argc == 3 && std::strcmp(argv[1], "sync") == 0;
  if (argc != 3 || (!append && !sync && std::strcmp(argv[1], "allocate") != 0)) {
    std::fputs("usage: patch_iso_bench allocate|append|sync image.iso\n", stdout);
    return 2;
  }
  const vorlin::patch_options options{.disc_size = vorlin::console_disc_size,
                                      .allow_allocation = !append,
                                      .sync_before_commit = sync};
  return vorlin::patch_iso(argv[2], stdout, options) == 1 ? 0 : 1;
}
