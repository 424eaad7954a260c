// libFuzzer target: the apploader in the emulated boot ROM, on discs whose
// boot record, catalog entries and DOL header come from the fuzz input; and
// the host's judgement of the DOL header (vorlin -f's) against it.
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "fuzz/apploader_boot.h"

namespace {

// libFuzzer sees the coverage of the host code only, not of the PowerPC
// program it emulates. These counters, which libFuzzer reads as coverage,
// tell it how far a boot got and with which refusal it stopped, so that an
// input reaching a new step or a new refusal is kept.
constexpr std::size_t progress_counters = 32;
constexpr std::size_t stop_counters = 64;
__attribute__((section("__libfuzzer_extra_counters")))
std::uint8_t extra_counters[progress_counters + stop_counters];

void count_behaviour(const vorlin::boot_run& run) {
  const std::size_t steps = std::min(run.requests.size(), progress_counters - 1);
  ++extra_counters[steps];
  if (run.outcome == vorlin::boot_outcome::stopped)
    ++extra_counters[progress_counters + std::hash<std::string>{}(run.stop_text) % stop_counters];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t>& disc =
      vorlin::fuzz::disc_in_place_for_input(std::span<const std::uint8_t>(data, size));
  const vorlin::boot_run run = vorlin::fuzz::boot_disc(disc);
  count_behaviour(run);
  const std::string violation = vorlin::fuzz::apploader_boot_violation(disc, run);
  if (!violation.empty()) {
    std::fprintf(stderr, "the apploader broke a rule: %s\n", violation.c_str());
    std::abort();
  }
  const std::string disagreement = vorlin::fuzz::host_verdict_disagreement(disc, run);
  if (!disagreement.empty()) {
    std::fprintf(stderr, "the apploader broke a rule: host and console disagree: %s\n", disagreement.c_str());
    std::abort();
  }
  return 0;
}
