// libFuzzer target: the DOL boot check on arbitrary bytes. Besides the
// sanitizers' checks of every access, each run's whole report, its result
// and the untouched file are compared with what the bytes call for.
#include <cstdio>
#include <cstdlib>

#include "fuzz/check_dol_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const vorlin::fuzz::job_run run = vorlin::fuzz::run_check_dol(file);
  const std::string violation = vorlin::fuzz::check_dol_violation(file, run);
  if (!violation.empty()) {
    std::fprintf(stderr, "check_dol broke a rule: %s\n", violation.c_str());
    std::abort();
  }
  return 0;
}
