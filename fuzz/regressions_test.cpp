// Replays the fuzz targets' seeds, and every input that fuzzing found to
// break a rule, through the same property checks as the fuzz targets: in
// every build, without libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/endian.h"
#include "fuzz/check_dol_properties.h"
#include "fuzz/patch_iso_properties.h"
#include "fuzz/seeds.h"
#include "image/boot_header_image.h"
#include "tests/support/dol_builder.h"
#include "tests/support/iso_builder.h"
#include "tests/support/temp_dir.h"
#if defined(VORLIN_FUZZ_APPLOADER_BOOT)
#include "fuzz/apploader_boot.h"
#include "fuzz/machine_shortcuts.h"
#include "tests/support/hand_apploader.h"
#include "tests/support/ppc_words.h"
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

// Found by fuzzing: the lengths of text segment 0 and data segment 0 took
// the values of their addresses, 0x80003100 and 0x80010000, whose sum wraps
// in 32 bits. The image was patched with a count for the wrapped 0x13200
// bytes; now it is refused as too large.
TEST(FuzzFindings, PatchIsoLengthsAddingUpPastFourGiB) {
  test::iso_spec spec;
  spec.dol = test::build_dol_header(test::dol_of({test::text_segment(0, 0x100, 0x80003100, 0x80003100),
                                                  test::data_segment(0, 0x200, 0x80010000, 0x80010000)}));
  spec.dol.resize(0x800);
  const std::vector<std::uint8_t> image = test::build_el_torito_iso(spec);
  input fuzz_input(image.size() + 1);
  std::copy(image.begin(), image.end(), fuzz_input.begin() + 1);
  EXPECT_EQ(patch_iso_on(fuzz_input), "");
  EXPECT_EQ(run_patch_iso(image, options_from_byte(0)).result, 0);
}

// Found by fuzzing: a disc patched before whose sector 17 is no boot record
// prints the line that says it is damaged, then the record's one line; the
// rule took that line for a failure only when nothing came before it.
TEST(FuzzFindings, PatchIsoDamagedBootRecordOfAPatchedDisc) {
  test::iso_spec spec;
  spec.dol = test::build_dol(test::laid_out_dol({test::text_segment(0, 0, 0x80003100, 0x100)}));
  std::vector<std::uint8_t> image = test::build_el_torito_iso(spec);
  std::copy(boot_header_image.begin(), boot_header_image.end(), image.begin());
  image[17 * 2048] = 8;
  input fuzz_input(image.size() + 1);
  std::copy(image.begin(), image.end(), fuzz_input.begin() + 1);
  EXPECT_EQ(patch_iso_on(fuzz_input), "");
  EXPECT_EQ(run_patch_iso(image, options_from_byte(0)).out,
            "This is a marrowby bootable image, but its boot structures are damaged:\n"
            "Unknown El Torito boot record id [8]\n");
}

// Found by fuzzing the rule: a standard block cut short inside its banner's
// description reads as a block of a shorter description, yet it is a stopped
// patch, which the job patches whole; the rule took it for a disc patched
// before.
TEST(FuzzFindings, PatchIsoStandardBlockCutInsideItsDescription) {
  test::iso_spec spec;
  spec.dol = test::build_dol(test::laid_out_dol({test::text_segment(0, 0, 0x80003100, 0x100)}));
  std::vector<std::uint8_t> image = test::build_el_torito_iso(spec);
  std::copy_n(boot_header_image.begin(), 0x4580 + 0x18E0 + 5, image.begin());
  input fuzz_input(image.size() + 1);
  std::copy(image.begin(), image.end(), fuzz_input.begin() + 1);
  EXPECT_EQ(patch_iso_on(fuzz_input), "");
  EXPECT_EQ(run_patch_iso(image, options_from_byte(0)).result, 1);
}

#if defined(VORLIN_FUZZ_APPLOADER_BOOT)
std::string apploader_boot_on(const input& fuzz_input) {
  const std::vector<std::uint8_t> disc = disc_for_input(fuzz_input);
  return apploader_boot_violation(disc, boot_disc(disc));
}

// Every hand-written apploader runs alike with the machine's shortcuts and
// without them; the seeds that rewrite their loops must really have
// changed what they ran.
TEST(FuzzSeeds, ShortcutsChangeNoRunOfAnySeed) {
  const std::vector<input> seeds = machine_shortcut_seeds();
  for (std::size_t i = 0; i < seeds.size(); ++i) EXPECT_EQ(shortcut_difference(seeds[i]), "") << "seed " << i;
}

// The machine that serves every input, reset between them, runs each seed as
// a machine made for it does, whatever ran before: here every seed after
// every other one.
TEST(FuzzSeeds, AResetMachineRunsEverySeedAsANewOneDoes) {
  const std::vector<input> seeds = apploader_boot_seeds();
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const std::vector<std::uint8_t> disc = disc_for_input(seeds[i]);
    const boot_run fresh = boot_disc_on_a_new_machine(disc);
    for (std::size_t before = 0; before < seeds.size(); before += 7) {
      boot_disc(disc_for_input(seeds[before]));
      EXPECT_EQ(run_difference(boot_disc(disc), fresh), "") << "seed " << i << " after seed " << before;
    }
  }
}

// Our own apploader on every disc seed, with the shortcuts and without:
// the same run. Without them a stop spins to the end of the budget, so the
// budget is small; both runs have the same one.
TEST(FuzzSeeds, ShortcutsChangeNoBootOfAnyDiscSeed) {
  const std::vector<input> seeds = apploader_boot_seeds();
  for (std::size_t i = 0; i < seeds.size(); ++i)
    EXPECT_EQ(shortcut_difference_on_disc(disc_for_input(seeds[i]), 20'000'000), "") << "seed " << i;
}

// A corpus that fuzzing kept, replayed through the apploader properties and
// the shortcut comparison when VORLIN_APPLOADER_CORPUS names its folder.
TEST(FuzzCorpus, AKeptApploaderCorpusKeepsEveryRule) {
  const char* folder = std::getenv("VORLIN_APPLOADER_CORPUS");
  if (!folder) GTEST_SKIP() << "VORLIN_APPLOADER_CORPUS names no corpus";
  std::size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const input fuzz_input = test::read_file(entry.path().string());
    const std::vector<std::uint8_t> disc = disc_for_input(fuzz_input);
    EXPECT_EQ(apploader_boot_violation(disc, boot_disc(disc)), "") << entry.path();
    EXPECT_EQ(shortcut_difference_on_disc(disc, 20'000'000), "") << entry.path();
    ++replayed;
  }
  std::printf("replayed %zu inputs\n", replayed);
}

// Found by fuzzing the shortcuts: a store to unmapped memory ends the call,
// but the engine runs on to the end of the block first, through the hook of
// a cache loop there, which recorded and skipped the loop's passes; the
// run then reported 30,000 instructions that never ran.
TEST(FuzzFindings, AFaultingStoreBeforeACacheLoopInItsBlock) {
  namespace ppc = test::ppc;
  const std::uint32_t store_multiple_r9_at_0 = 0xBD200000;  // stmw r9,0(0)
  test::hand_apploader loader{.main = {ppc::lis(3, 0x8010), store_multiple_r9_at_0, ppc::li(9, 10000), ppc::mtctr(9),
                                       ppc::dcbf(3), ppc::addi(3, 3, 32), ppc::bdnz_back(2), ppc::li(3, 0), ppc::blr},
                              .close = test::entry_close()};
  const std::vector<std::uint8_t> body = test::hand_apploader_body(loader);
  EXPECT_EQ(shortcut_difference(body), "");
  const boot_run run = boot_with_shortcuts(disc_for_apploader(body), true);
  EXPECT_EQ(run.outcome, boot_outcome::failed);
  EXPECT_TRUE(run.cache_ops.empty());
}

TEST(FuzzSeeds, ApploaderKeepsItsRulesOnEverySeed) {
  const std::vector<input> seeds = apploader_boot_seeds();
  for (std::size_t i = 0; i < seeds.size(); ++i) EXPECT_EQ(apploader_boot_on(seeds[i]), "") << "seed " << i;
}

// The host's judgement of the DOL header, as vorlin -f makes it, agrees with
// the emulated apploader's on every seed: the same stop text, or a start.
TEST(FuzzSeeds, HostAndApploaderJudgeEverySeedAlike) {
  const std::vector<input> seeds = apploader_boot_seeds();
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const std::vector<std::uint8_t> disc = disc_for_input(seeds[i]);
    EXPECT_EQ(host_verdict_disagreement(disc, boot_disc(disc)), "") << "seed " << i;
  }
}

// The two cases that real discs brought: a header rewritten by
// -boot-info-table, and an entry point in a data segment. Both stop the
// console, and the host says so with the same text.
TEST(FuzzSeeds, HostAndApploaderRefuseRealFaultsWithOneText) {
  struct refusal {
    const char* name;
    input fuzz_input;
    const char* text;
  };
  input entry_in_data = base_input();
  store_be32(&entry_in_data[boot_record_bytes + catalog_bytes + 0xE0], 0x80010000);
  const refusal cases[] = {
      {"-boot-info-table", boot_info_table_input(), "segment past DOL file size\n"},
      {"entry point in a data segment", entry_in_data, "entry point out of text segment\n"},
  };
  for (const refusal& c : cases) {
    const std::vector<std::uint8_t> disc = disc_for_input(c.fuzz_input);
    const boot_run run = boot_disc(disc);
    EXPECT_EQ(run.outcome, boot_outcome::stopped) << c.name;
    EXPECT_EQ(run.stop_text, c.text) << c.name;
    EXPECT_EQ(host_verdict_disagreement(disc, run), "") << c.name;
  }
}

// Found by fuzzing: a load RBA of 0x00600005, whose byte offset wraps in 32
// bits to 0x2800, inside the apploader. The harness laid the fuzzed DOL
// header over the apploader there, and the emulated processor ran into the
// bytes; now nothing is laid over the boot area, and the apploader reads
// its own code as the DOL header. Once with the validation entry's key
// bytes moved by two (as found: the boot stops at the catalog), once with
// a sound catalog (the boot goes on to judge that header).
TEST(FuzzFindings, LoadRbaWrappingIntoTheApploader) {
  for (const bool sound_catalog : {false, true}) {
    input fuzz_input = base_input();
    std::uint8_t* catalog = &fuzz_input[boot_record_bytes];
    if (!sound_catalog) {
      std::copy_backward(catalog + 0x1E, catalog + 0x23, catalog + 0x25);
      catalog[0x1E] = catalog[0x1F] = 0;
    }
    store_le32(catalog + 0x28, 0x00600005);
    EXPECT_EQ(apploader_boot_on(fuzz_input), "") << "sound catalog " << sound_catalog;
  }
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
