// Test program: the -f job of the tool, with the tool's handling of signals,
// padding to a disc size given on the command line, so that tests can stop
// and rerun whole processes on small images. With "appended" the padding is
// written as zeros even where the file system keeps holes, so that a run can
// be stopped in the middle of it. Prints only the job's report.
//
//   patch_at_disc_size DISC_SIZE image.iso [appended]

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/write_failure_signals.h"
#include "iso/patch_iso.h"

int main(int argc, char** argv) {
  vorlin::let_write_failures_reach_the_checks();
  const bool appended = argc == 4 && std::strcmp(argv[3], "appended") == 0;
  if (argc != 3 && !appended) {
    std::fputs("usage: patch_at_disc_size DISC_SIZE image.iso [appended]\n", stdout);
    return 2;
  }
  const vorlin::patch_options options{
      .disc_size = std::strtoll(argv[1], nullptr, 10),
      .padding = appended ? vorlin::padding_way::appended_zeros : vorlin::padding_way::hole};
  return vorlin::patch_iso(argv[2], stdout, options) == 1 ? 0 : 1;
}
