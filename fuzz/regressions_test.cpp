// Replays the fuzz targets' seeds, and every input that fuzzing found to
// break a rule, through the same property checks as the fuzz targets: in
// every build, without libFuzzer.
#include <gtest/gtest.h>

#include "fuzz/check_dol_properties.h"
#include "fuzz/patch_iso_properties.h"
#include "fuzz/seeds.h"

namespace vorlin::fuzz {
namespace {

std::string check_dol_on(const input& file) {
  return check_dol_violation(file, run_check_dol(file));
}

std::string patch_iso_on(const input& fuzz_input) {
  const patch_options options = options_from_byte(fuzz_input.at(0));
  const std::span<const std::uint8_t> image(fuzz_input.data() + 1, fuzz_input.size() - 1);
  return patch_iso_violation(image, options, run_patch_iso(image, options));
}

TEST(FuzzSeeds, CheckDolKeepsItsRulesOnEverySeed) {
  const std::vector<input> seeds = check_dol_seeds();
  for (std::size_t i = 0; i < seeds.size(); ++i) EXPECT_EQ(check_dol_on(seeds[i]), "") << "seed " << i;
}

TEST(FuzzSeeds, PatchIsoKeepsItsRulesOnEverySeed) {
  const std::vector<input> seeds = patch_iso_seeds();
  for (std::size_t i = 0; i < seeds.size(); ++i) EXPECT_EQ(patch_iso_on(seeds[i]), "") << "seed " << i;
}

}  // namespace
}  // namespace vorlin::fuzz
