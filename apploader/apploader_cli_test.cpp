// A disc patched by the vorlin program itself, as a user patches it, then
// booted from the image file by the emulated boot ROM.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/apploader_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin::test {
namespace {

TEST(ApploaderCli, DiscPatchedByVorlinBootsItsDol) {
  dol_spec spec;
  spec.segments = {text_segment(0, 0x100, 0x80003100, 0x1000),
                   data_segment(0, 0x1100, 0x80010000, 0x2000)};
  spec.bss_address = 0x80012000;
  spec.bss_length = 0x4000;
  const std::vector<std::uint8_t> dol = build_dol(spec);
  iso_spec iso;
  iso.dol = dol;
  temp_dir dir;
  const std::string path = dir.write_file("game.iso", build_el_torito_iso(iso));
  // Sparse up to 64 KiB short of the console disc size, so that the padding
  // vorlin allocates is small (the full padding is tested in iso/).
  std::filesystem::resize_file(path, 1'459'978'240 - 65'536);

  const run_result patch = run_program({VORLIN_PROGRAM, "-f", path});
  ASSERT_EQ(patch.exit_status, 0);
  ASSERT_EQ(patch.err, "");

  auto disc = file_disc_reader::open(path);
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->size(), 1'459'978'240u);
  boot_options options;
  options.fatal_stop_address = apploader_symbols().address_of("fatal_stop");
  const boot_run run = run_boot_rom(*disc, options);
  ASSERT_EQ(run.outcome, boot_outcome::started) << patch.out << run.failure << run.stop_text;
  EXPECT_EQ(run.entry_point, 0x80003100u);

  // 0x3100 bytes of DOL: the patcher's sector count covers them in whole
  // sectors, and each segment arrives whole.
  const std::uint32_t buffer = apploader_symbols().address_of("sector_buffer");
  const std::vector<read_request> expected = {
      {0, buffer, 0x60, 0x8800},           {1, buffer, 0x800, 19 * 2048},
      {2, buffer, 0x100, 20 * 2048},       {3, 0x80003100, 0x1000, 20 * 2048 + 0x100},
      {4, 0x80010000, 0x2000, 20 * 2048 + 0x1100}, {5, buffer, 0x460, 0},
      {6, 0x817FFFC0, 0x40, 0x4540},       {7, 0x817FDFC0, 0x2000, 0x440}};
  EXPECT_EQ(run.requests, expected);
  for (const auto& s : spec.segments)
    EXPECT_EQ(run.bytes_at(s.address, s.length),
              std::vector<std::uint8_t>(dol.begin() + s.offset, dol.begin() + s.offset + s.length));
  EXPECT_EQ(run.bytes_at(0x80012000, 0x4000), std::vector<std::uint8_t>(0x4000, 0));
  EXPECT_EQ(run.word_at(0x8000003C), 0x24u);
}

}  // namespace
}  // namespace vorlin::test
