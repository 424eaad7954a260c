// Prints how long the emulated boot ROM takes to load patched discs: a small
// DOL, and DOLs with large segments and a large BSS, the cases whose
// instruction counts the budget must allow for. Then the apploaders that
// push the boot ROM to its limits: one that spins in every call until the
// run's budget is gone, one that flushes all of memory 165 times, one that
// waits on the time base; each with the judge's settings, and the spinning
// one also without the shortcuts. The peak RSS is the process's so far.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "apploader/apploader_fixture.h"
#include "tests/support/hand_apploader.h"
#include "tests/support/ppc_words.h"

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

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void measure_hand_written(const char* name, const hand_apploader& loader, bool shortcuts = true) {
  memory_disc_reader disc(hand_apploader_disc(loader));
  boot_options options;
  options.machine.record_cache_ops = false;  // as the judge runs it
  options.machine.shortcuts = shortcuts;
  const auto start = std::chrono::steady_clock::now();
  const boot_run run = run_boot_rom(disc, options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-40s %-8s %10.0f M instructions %8.3f s, %6.1f M/s, peak RSS %6.1f MiB\n", name,
              run.outcome == boot_outcome::started ? "started" : "not",
              static_cast<double>(run.instructions) / 1e6, seconds,
              static_cast<double>(run.instructions) / 1e6 / seconds, peak_rss_mib());
}

}  // namespace

int main() {
  measure("small DOL", 0x200, 0);
  measure("1 MiB text", 0x100000, 0);
  measure("1 MiB BSS", 0x200, 0x100000);
  measure("8 MiB BSS", 0x200, 0x800000);
  measure_hand_written("spins 100 M in every call", {.main = spinning_main(100'000'000), .close = entry_close()});
  measure_hand_written("spins 1 M in every call", {.main = spinning_main(1'000'000), .close = entry_close()});
  measure_hand_written("spins 1 M, without shortcuts", {.main = spinning_main(1'000'000), .close = entry_close()},
                       false);
  measure_hand_written("flushes all memory 165 times", {.main = flushing_main(165), .close = entry_close()});
  measure_hand_written("waits 2 M ticks on the time base", {.main = waiting_main(2'000'000), .close = entry_close()});
  measure_hand_written("rewrites its own loop, 20 M passes",
                       {.main = self_rewriting_main(20'000'000), .close = entry_close()});
  measure_hand_written("reads the time base in a loop, forever",
                       {.main = {test::ppc::mftb(3), 0x4BFFFFFC /* b back to it */}, .close = entry_close()});
  return 0;
}
