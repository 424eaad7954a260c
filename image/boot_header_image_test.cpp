// Reads the built boot header image as a disc reader would: field by field
// from its bytes, following the disc header's FST pointer to the FST and the
// FST's file entry to the banner. The expected values are written out here
// on their own, not taken from the layout that assembles the block.

#include "image/boot_header_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/endian.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using bytes = std::vector<std::uint8_t>;

const std::uint8_t* at(std::size_t offset) { return boot_header_image.data() + offset; }

bytes be32(std::uint32_t value) {
  bytes out(4);
  store_be32(out.data(), value);
  return out;
}

// The text, then zeros to `size`.
bytes padded(std::string_view text, std::size_t size) {
  bytes out(size, 0);
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

bytes slice(std::size_t offset, std::size_t size) {
  return bytes(at(offset), at(offset) + size);
}

struct named_field {
  const char* name;
  std::size_t offset;  // block offset
  bytes expected;
};

// Every field of the disc header, bi2 and apploader header that holds
// anything but zeros, and the FST whole.
const std::vector<named_field>& named_fields() {
  static const std::vector<named_field> fields = {
      {"game_code", 0x0000, padded("GBLP", 4)},
      {"maker_code", 0x0004, padded("QV", 2)},
      {"disc_magic", 0x001C, {0xC2, 0x33, 0x9F, 0x3D}},
      {"game_name", 0x0020, padded("GAMECUBE \"EL TORITO\" BOOTLOADER", 0x3E0)},
      {"dol_offset", 0x0420, be32(0)},
      {"fst_offset", 0x0424, be32(0x4540)},
      {"fst_size", 0x0428, be32(0x24)},
      {"fst_max_size", 0x042C, be32(0x24)},
      {"header_word_434", 0x0434, be32(0x00400000)},
      {"header_word_438", 0x0438, be32(0x56FE8000)},
      {"simulated_memory_size", 0x0444, be32(0x01800000)},
      {"country_code", 0x0458, be32(1)},
      {"bi2_word_1c", 0x045C, be32(1)},
      {"date", 0x2440, padded("2006/01/06", 16)},
      {"apploader_entry", 0x2450, be32(0x81200000)},
      {"apploader_size", 0x2454, be32(0x20E0)},
      {"trailer_size", 0x2458, be32(0x00020000)},
      {"fst root", 0x4540, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
      {"fst opening.bnr", 0x454C, {0, 0, 0, 0, 0, 0, 0x45, 0x80, 0, 0, 0x19, 0x60}},
      {"fst string table", 0x4558, padded("opening.bnr", 12)},
  };
  return fields;
}

TEST(boot_header_image, every_named_field_holds_its_value) {
  for (const named_field& f : named_fields()) {
    EXPECT_EQ(slice(f.offset, f.expected.size()), f.expected) << f.name;
  }
}

TEST(boot_header_image, starts_as_a_console_disc) {
  EXPECT_EQ(boot_header_image.size(), 32768u);
  EXPECT_EQ(std::string(at(0), at(6)), "GBLPQV");
  EXPECT_EQ(load_be32(at(0x1C)), 0xC2339F3Du);
  // The European region letter and the North American country code stand
  // side by side.
  EXPECT_EQ(boot_header_image[3], 'P');
  EXPECT_EQ(load_be32(at(0x0440 + 0x18)), 1u);
}

TEST(boot_header_image, bytes_outside_the_named_fields_the_body_and_the_banner_are_zero) {
  std::vector<bool> covered(boot_header_image.size(), false);
  auto cover = [&](std::size_t offset, std::size_t size) {
    for (std::size_t i = offset; i < offset + size; ++i) covered[i] = true;
  };
  for (const named_field& f : named_fields()) cover(f.offset, f.expected.size());
  cover(0x2460, 0x20E0);  // apploader body
  cover(0x4580, 0x1960);  // opening.bnr
  std::vector<std::size_t> stray;
  for (std::size_t i = 0; i < boot_header_image.size(); ++i)
    if (!covered[i] && boot_header_image[i] != 0) stray.push_back(i);
  EXPECT_TRUE(stray.empty()) << "first non-zero byte at 0x" << std::hex << stray.front();
}

// The way the console's menu finds the banner: disc header -> FST -> the
// root's entries -> the file named opening.bnr.
TEST(boot_header_image, disc_header_leads_through_the_fst_to_the_banner) {
  const std::uint32_t fst_offset = load_be32(at(0x424));
  const std::uint32_t fst_size = load_be32(at(0x428));
  ASSERT_EQ(fst_offset, 0x4540u);
  ASSERT_EQ(fst_size, 0x24u);

  const std::uint8_t* fst = at(fst_offset);
  ASSERT_EQ(fst[0], 1) << "entry 0 is the root directory";
  const std::uint32_t entry_count = load_be32(fst + 8);
  ASSERT_EQ(entry_count, 2u);
  const std::size_t string_table = fst_offset + 12 * entry_count;
  EXPECT_EQ(string_table, 0x4558u);
  EXPECT_EQ(string_table + 12, std::size_t{fst_offset} + fst_size) << "the FST ends with its names";

  const std::uint8_t* file = fst + 12;
  EXPECT_EQ(file[0], 0) << "entry 1 is a file";
  const std::uint32_t name_offset = load_be32(file) & 0xFFFFFF;
  const char* name = reinterpret_cast<const char*>(at(string_table + name_offset));
  EXPECT_EQ(std::string(name), "opening.bnr");

  const std::uint32_t banner_offset = load_be32(file + 4);
  const std::uint32_t banner_length = load_be32(file + 8);
  EXPECT_EQ(banner_offset, 0x4580u);
  EXPECT_EQ(banner_offset % 32, 0u);
  EXPECT_EQ(banner_offset, (fst_offset + fst_size + 31) / 32 * 32);
  EXPECT_EQ(banner_length, 0x1960u);
  EXPECT_EQ(banner_offset + banner_length - 1, 0x5EDFu);
  for (std::size_t i = banner_offset + banner_length; i < 0x8000; ++i)
    ASSERT_EQ(boot_header_image[i], 0) << "nothing follows the banner; byte 0x" << std::hex << i;
}

TEST(boot_header_image, apploader_header_describes_the_body_behind_it) {
  const std::uint32_t body_size = load_be32(at(0x2454));
  EXPECT_EQ(0x2460u + body_size, load_be32(at(0x424))) << "the FST begins where the body ends";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(at(0x2440))), "2006/01/06");
}

// The body region carries the apploader module's body file byte for byte,
// when the build has one.
TEST(boot_header_image, carries_the_built_apploader_body) {
  const std::string body_path = APPLOADER_BODY_FILE;
  if (body_path.empty()) GTEST_SKIP() << "this build has no apploader body";
  const bytes body = test::read_file(body_path);
  ASSERT_EQ(body.size(), 0x20E0u);
  EXPECT_EQ(slice(0x2460, 0x20E0), body);
}

}  // namespace
}  // namespace vorlin
