// Benchmark harness for bench/bench-patch-iso.sh and bench/bench-pad-iso.sh:
// runs the patch job on one image with the padding way chosen on the command
// line, so that the appends can be timed on a file system that keeps holes.
// The tool itself always moves the end of the file first ("hole"). "sync" is
// that way with the wait for the disk before the commit that the tool leaves
// out.
//
//   patch_iso_bench hole|append|sync image.iso

#include <cstdio>
#include <cstring>

#include "iso/patch_iso.h"

int main(int argc, char** argv) {
  const bool append = argc == 3 && std::strcmp(argv[1], "append") == 0;
  const bool sync = argc == 3 && std::strcmp(argv[1], "sync") == 0;
  if (argc != 3 || (!append && !sync && std::strcmp(argv[1], "hole") != 0)) {
    std::fputs("usage: patch_iso_bench hole|append|sync image.iso\n", stdout);
    return 2;
  }
  const vorlin::patch_options options{.disc_size = vorlin::console_disc_size,
                                      .padding = append ? vorlin::padding_way::appended_zeros
                                                        : vorlin::padding_way::hole,
                                      .sync_before_commit = sync};
  return vorlin::patch_iso(argv[2], stdout, options) == 1 ? 0 : 1;
}
