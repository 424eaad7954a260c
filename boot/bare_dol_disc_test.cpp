// The disc built around a bare DOL is the one vorlin -f makes of an authored
// image: the same boot area, the same sector count, the DOL at the same place.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <span>

#include "boot/bare_dol_disc.h"
#include "disc/el_torito.h"
#include "image/boot_header_image.h"
#include "tests/support/dol_builder.h"
#include "tests/support/iso_builder.h"
#include "tests/support/patch_test_support.h"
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

    EXPECT_TRUE(std::equal(boot_header_image.begin(), boot_header_image.end(), built->head.begin()));

    const boot_record record = decode_boot_record(sector(built->head, 17));
    EXPECT_EQ(record.indicator, 0);
    EXPECT_EQ(record.standard_id, "CD001");
    EXPECT_EQ(record.version, 1);
    EXPECT_TRUE(record.names_el_torito);
    EXPECT_EQ(record.catalog_sector, bare_dol_catalog_sector);
    EXPECT_EQ(built->head[sector_offset(18)], 255) << "set terminator";

    const iso_sector_bytes catalog = sector(built->head, bare_dol_catalog_sector);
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

    EXPECT_EQ(built->head.size(), sector_offset(bare_dol_sector));
  }
}

// The reader serves the head from memory, the DOL from its file and zeros
// behind it; reads that straddle the joins must come out whole.
TEST(BareDolDisc, TheReaderJoinsTheHeadTheFileAndTheZerosBehind) {
  const std::vector<std::uint8_t> dol =
      build_dol(laid_out_dol({text_segment(0, 0, 0x80003100, 0x1234)}));
  const auto built = build_bare_dol_disc(dol);
  ASSERT_TRUE(built);
  temp_dir dir;
  const std::string path = dir.write_file("program.dol", dol);
  // The DOL's file is longer than what the disc takes of it.
  const std::uint64_t taken = dol.size() - 0x34;
  const std::uint64_t disc_size = 0x20000;
  auto file = platform_file::open_existing(path.c_str(), platform_file::access::read_only);
  ASSERT_TRUE(file);
  bare_dol_disc_reader reader(built->head, std::move(*file), taken, disc_size);
  ASSERT_EQ(reader.size(), disc_size);

  std::vector<std::uint8_t> whole(built->head);
  whole.insert(whole.end(), dol.begin(), dol.begin() + static_cast<std::ptrdiff_t>(taken));
  whole.resize(disc_size, 0);

  const std::uint64_t head_end = built->head.size();
  const std::uint64_t file_end = head_end + taken;
  struct read_case {
    const char* name;
    std::uint64_t offset;
    std::size_t count;
  };
  const read_case cases[] = {
      {"the whole disc", 0, static_cast<std::size_t>(disc_size)},
      {"inside the head", 0x100, 0x40},
      {"across the head's end", head_end - 3, 0x10},
      {"inside the file", head_end + 0x200, 0x100},
      {"across the file's end", file_end - 5, 0x20},
      {"from the head to the zeros", head_end - 1, static_cast<std::size_t>(taken + 2)},
      {"only zeros", file_end + 0x10, 0x40},
      {"nothing at the very end", disc_size, 0},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buffer(c.count, 0xEE);
    ASSERT_TRUE(reader.read(c.offset, buffer.data(), buffer.size()));
    const auto from = whole.begin() + static_cast<std::ptrdiff_t>(c.offset);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), from, from + static_cast<std::ptrdiff_t>(c.count)));
  }
  std::uint8_t byte = 0;
  EXPECT_FALSE(reader.read(disc_size, &byte, 1));
  EXPECT_FALSE(reader.read(disc_size - 1, &byte, 2));
  EXPECT_FALSE(reader.read(~std::uint64_t{0}, &byte, 1));
  EXPECT_FALSE(reader.file_failed());
}

// A read of the DOL's file that fails leaves the system's reason: none when
// the file ended before the bytes the disc takes of it (it was cut short
// after it was measured), EISDIR when the "file" is a directory.
TEST(BareDolDisc, TheReaderKeepsWhyTheFileCouldNotBeRead) {
  // Only the file's part of the disc matters here: the head is any bytes.
  const std::vector<std::uint8_t> head(0x800, 0x11);
  const std::size_t dol_bytes = 0x400;
  temp_dir dir;
  const std::string directory = dir.path("folder");
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  struct failure_case {
    const char* name;
    std::string path;
    int error;
  };
  const failure_case cases[] = {
      {"a file cut short", dir.write_file("short.dol", std::vector<std::uint8_t>(0x100, 0x22)), 0},
      {"a directory", directory, EISDIR},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = platform_file::open_existing(c.path.c_str(), platform_file::access::read_only);
    ASSERT_TRUE(file);
    bare_dol_disc_reader reader(head, std::move(*file), dol_bytes, 0x20000);
    std::vector<std::uint8_t> buffer(dol_bytes);
    EXPECT_FALSE(reader.read(head.size(), buffer.data(), buffer.size()));
    EXPECT_TRUE(reader.file_failed());
    EXPECT_EQ(reader.file_error(), c.error);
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
