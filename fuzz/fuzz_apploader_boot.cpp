// libFuzzer target: the apploader in the emulated boot ROM, on discs whose
// boot record, catalog entries and DOL header come from the fuzz input.
#include <cstdio>
#include <cstdlib>

#include "fuzz/apploader_boot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> disc =
      vorlin::fuzz::disc_for_input(std::span<const std::uint8_t>(data, size));
  const vorlin::boot_run run = vorlin::fuzz::boot_disc(disc);
  const std::string violation = vorlin::fuzz::apploader_boot_violation(disc, run);
  if (!violation.empty()) {
    std::fprintf(stderr, "the apploader broke a rule: %s\n", violation.c_str());
    std::abort();
  }
  return 0;
}
