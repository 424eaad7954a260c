// libFuzzer target: the emulated boot ROM with its shortcuts and without
// them, on apploaders that are the fuzz input itself. Any difference in what
// the two runs did is a finding.
#include <cstdio>
#include <cstdlib>

#include "fuzz/machine_shortcuts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string difference = vorlin::fuzz::shortcut_difference(std::span<const std::uint8_t>(data, size));
  if (!difference.empty()) {
    std::fprintf(stderr, "the shortcuts changed a run: %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
