// The disc built around a bare DOL is the one vorlin -f makes of an authored
// image: the same boot area, the same sector count, the DOL at the same place.

#include <gtest/gtest.h>

#include <span>

#include "boot/bare_dol_disc.h"
#include "image/boot_header_image.h"
#include "disc/el_torito.h"
#include "iso/tests/patch_test_support.h"
#include "tests/support/dol_builder.h"
#include "tests/support/iso_builder.h"
#include "tests/support/temp_dir.h"

namespace vorlin::test {
namespace {

iso_sector_bytes sector(const std::vector<std::uint8_t>& disc, std::uint32_t number) {
  return iso_sector_bytes(disc.data() + sector_offset(number), iso_sector_size);
}

TEST(BareDolDisc, MatchesWhatThePatcherMakesOfAnAuthoredImage) {
  struct size_case {
    const char* name;
    std::vector<std::uint8_t> dol;
    std::uint16_t sector_count;
  };
  const size_case cases[] = {
      // 256 + 0x700 bytes: exactly one sector.
      {"one whole sector", build_dol(laid_out_dol({text_segment(0, 0, 0x80003100, 0x700)})), 4},
      {"one byte more", build_dol(laid_out_dol({text_segment(0, 0, 0x80003100, 0x701)})), 8},
      {"text and data",
       build_dol(laid_out_dol({text_segment(0, 0, 0x80003100, 0x2000), data_segment(3, 0, 0x80100000, 0x1240)})),
       7 * 4},  // 0x3340 bytes
      // Where the furthest segment ends: 256 plus the lengths would be 4096
      // bytes, two sectors, but the data behind a gap of 32 bytes ends at 0x1020.
      {"gap between text and data",
       build_dol(dol_of({text_segment(0, 0x100, 0x80003100, 0xE00), data_segment(0, 0xF20, 0x80004000, 0x100)})),
       3 * 4},
      {"overlapping segments",
       build_dol(dol_of({text_segment(0, 0x100, 0x80003100, 0x800), data_segment(0, 0x100, 0x80010000, 0x800)})),
       2 * 4},
      // The count comes from the header, not from the file's size.
      {"file shorter than its header says", build_dol_header(dol_of({text_segment(0, 0x100, 0x80003100, 0x4000)})),
       9 * 4},
  };
  for (const size_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto built = build_bare_dol_disc(c.dol);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->sector_count, c.sector_count);
    const std::vector<std::uint8_t> patched = patched_image_of(c.dol);

    EXPECT_TRUE(std::equal(boot_header_image.begin(), boot_header_image.end(), built->bytes.begin()));

    const boot_record record = decode_boot_record(sector(built->bytes, 17));
    EXPECT_EQ(record.indicator, 0);
    EXPECT_EQ(record.standard_id, "CD001");
    EXPECT_EQ(record.version, 1);
    EXPECT_TRUE(record.names_el_torito);
    EXPECT_EQ(record.catalog_sector, bare_dol_catalog_sector);
    EXPECT_EQ(built->bytes[sector_offset(18)], 255) << "set terminator";

    const iso_sector_bytes catalog = sector(built->bytes, bare_dol_catalog_sector);
    const validation_entry validation = decode_validation_entry(catalog);
    EXPECT_EQ(validation.header_id, 1);
    EXPECT_TRUE(validation_keys_are_valid(validation));
    EXPECT_TRUE(validation_checksum_is_valid(catalog));
    const default_entry entry = decode_default_entry(catalog);
    const default_entry by_patcher = decode_default_entry(sector(patched, 19));
    EXPECT_EQ(entry.boot_indicator, bootable_indicator);
    EXPECT_EQ(entry.media_type, 0);
    EXPECT_EQ(entry.sector_count, by_patcher.sector_count);
    EXPECT_EQ(entry.load_rba, by_patcher.load_rba);

    ASSERT_EQ(built->bytes.size(), sector_offset(bare_dol_sector) + c.dol.size());
    EXPECT_TRUE(std::equal(c.dol.begin(), c.dol.end(), built->bytes.begin() + sector_offset(bare_dol_sector)));
  }
}

TEST(BareDolDisc, ADolTooLargeForTheCatalogIsRefusedAsThePatcherRefusesIt) {
  // 0xFFFC sectors of 512 bytes hold 0x1FFF800 bytes: the largest count.
  const auto largest = build_bare_dol_disc(build_dol_header(dol_of({text_segment(0, 0x100, 0x80003100, 0x1FFF700)})));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->sector_count, 0xFFFC);
  EXPECT_FALSE(build_bare_dol_disc(build_dol_header(dol_of({text_segment(0, 0x100, 0x80003100, 0x1FFF701)}))));
  // Lengths that add up past 2^32 are far too large, as the patcher finds
  // them, not the few bytes their 32-bit sum would wrap to.
  EXPECT_FALSE(build_bare_dol_disc(build_dol_header(
      dol_of({text_segment(0, 0x100, 0x80003100, 0xFFFFFF00), data_segment(0, 0x100, 0x80004000, 0x20)}))));
}

}  // namespace
}  // namespace vorlin::test
