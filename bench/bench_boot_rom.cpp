// Prints how long the emulated boot ROM takes to load patched discs: a small
// DOL, and DOLs with large segments and a large BSS, the cases whose
// instruction counts the budget must allow for.

#include <chrono>
#include <cstdio>

#include "apploader/apploader_fixture.h"

namespace {

using namespace vorlin;
using namespace vorlin::test;

void measure(const char* name, std::uint32_t text_length, std::uint32_t bss_length) {
  dol_spec spec;
  spec.segments = {text_segment(0, 0x100, 0x80003100, text_length)};
  spec.bss_address = 0x80003100 + text_length;
  spec.bss_length = bss_length;
  iso_spec iso;
  iso.dol = build_dol(spec);
  const std::vector<std::uint8_t> disc = patched_disc(iso);
  const auto start = std::chrono::steady_clock::now();
  const boot_run run = boot(disc);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-28s text 0x%08X bss 0x%08X: %-8s %8.3f s\n", name, text_length, bss_length,
              run.outcome == boot_outcome::started ? "started" : "not", seconds);
}

}  // namespace

int main() {
  measure("small DOL", 0x200, 0);
  measure("1 MiB text", 0x100000, 0);
  measure("1 MiB BSS", 0x200, 0x100000);
  measure("8 MiB BSS", 0x200, 0x800000);
  return 0;
}
