// Replays the fuzz targets' seeds, and every input that fuzzing found to
// break a rule, through the same property checks as the fuzz targets: in
// every build, without libFuzzer.
#include <gtest/gtest.h>

#include "fuzz/check_dol_properties.h"
#include "fuzz/patch_iso_properties.h"
#include "fuzz/seeds.h"
#if defined(VORLIN_FUZZ_APPLOADER_BOOT)
#include "fuzz/apploader_boot.h"
#endif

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

#if defined(VORLIN_FUZZ_APPLOADER_BOOT)
std::string apploader_boot_on(const input& fuzz_input) {
  const std::vector<std::uint8_t> disc = disc_for_input(fuzz_input);
  return apploader_boot_violation(disc, boot_disc(disc));
}

TEST(FuzzSeeds, ApploaderKeepsItsRulesOnEverySeed) {
  const std::vector<input> seeds = apploader_boot_seeds();
  for (std::size_t i = 0; i < seeds.size(); ++i) EXPECT_EQ(apploader_boot_on(seeds[i]), "") << "seed " << i;
}

// The input that leaves the patched disc as it is boots its DOL.
TEST(FuzzSeeds, BaseDiscStartsItsProgram) {
  const std::vector<std::uint8_t> disc = disc_for_input(base_input());
  const boot_run run = boot_disc(disc);
  EXPECT_EQ(run.outcome, boot_outcome::started) << run.failure << run.stop_text;
  EXPECT_EQ(run.entry_point, 0x80003100u);
}
#endif

}  // namespace
}  // namespace vorlin::fuzz
