// Test program: the -f job of the tool, with the tool's handling of signals,
// padding to a disc size given on the command line, so that tests can stop
// and rerun whole processes on small images. Prints only the job's report.
//
//   patch_at_disc_size DISC_SIZE image.iso

#include <cstdio>
#include <cstdlib>

#include "base/write_failure_signals.h"
#include "iso/patch_iso.h"

int main(int argc, char** argv) {
  vorlin::let_write_failures_reach_the_checks();
  if (argc != 3) {
    std::fputs("usage: patch_at_disc_size DISC_SIZE image.iso\n", stdout);
    return 2;
  }
  const vorlin::patch_options options{.disc_size = std::strtoll(argv[1], nullptr, 10)};
  return vorlin::patch_iso(argv[2], stdout, options) == 1 ? 0 : 1;
}
