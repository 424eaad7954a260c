// Reads opening.bnr out of the built boot header image the way the
// console's menu finds it, through the FST's file entry, and checks it
// against its own reading of the banner format and against the source
// picture image/banner.png.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/project_identity.h"
#include "image/boot_header_image.h"
#include "image/png_file.h"

namespace vorlin {
namespace {

using bytes = std::vector<std::uint8_t>;

// The banner's bytes, found through the disc header and the FST.
bytes banner_from_block() {
  // Apart from 0x424, where the disc header names the FST, the walk takes its offsets from the
  // block itself, so a wrong offset there shows up as a wrong or missing banner.
  const std::uint8_t* block = boot_header_image.data();
  const std::uint8_t* fst = block + load_be32(block + 0x424);
  // The root entry's last word counts the entries with the root included, so the loop starts at 1
  // and the names begin right behind the last entry.
  const std::uint32_t entries = load_be32(fst + 8);
  const char* names = reinterpret_cast<const char*>(fst + 12 * entries);
  for (std::uint32_t i = 1; i < entries; ++i) {
    const std::uint8_t* entry = fst + 12 * i;
    // The top byte of an entry is 0 for a file; the low 24 bits of the same word are the name's
    // offset in the name table, hence the mask.
    if (entry[0] == 0 && std::string(names + (load_be32(entry) & 0xFFFFFF)) == "opening.bnr") {
      const std::uint32_t offset = load_be32(entry + 4);
      const std::uint32_t length = load_be32(entry + 8);
      if (offset + length > boot_header_image.size()) return {};
      return bytes(block + offset, block + offset + length);
    }
  }
  // The empty result fails the callers' check for 6496 bytes, which has to come before they index
  // into the banner.
  return {};
}

// File offset of pixel (x, y): 4 x 4 tiles, 24 to a row of tiles.
std::size_t pixel_offset(std::size_t x, std::size_t y) {
  // A tile takes 32 bytes, a pixel two. Pixel (5, 6) is in tile 24 * 1 + 1 = 25, at place 4 * 2 +
  // 1 = 9 of it: 0x20 + 800 + 18 = 0x352.
  return 0x20 + 32 * (24 * (y / 4) + x / 4) + 2 * (4 * (y % 4) + x % 4);
}

std::uint16_t pixel(const bytes& banner, std::size_t x, std::size_t y) {
  return load_be16(&banner[pixel_offset(x, y)]);
}

// The nearest of the 32 levels of a 5-bit channel.
std::uint16_t nearest_level(std::uint8_t value) {
  // 128 gives 15.56 and so level 16; 255 gives exactly 31.
  return static_cast<std::uint16_t>(std::lround(value * 31.0 / 255.0));
}

rgba_picture source_picture() {
  rgba_picture picture;
  // ASSERT cannot be used in a function that returns a value, so after a failed read the test goes
  // on until its own check of the width stops it.
  EXPECT_EQ(read_png(BANNER_PNG, picture), "");
  return picture;
}

TEST(banner, is_found_through_the_fst_with_its_size_magic_and_zeros) {
  const bytes banner = banner_from_block();
  // 0x20 bytes of magic and zeros, 0x1800 of picture and 0x140 of texts make 0x1960 = 6496.
  ASSERT_EQ(banner.size(), 6496u);
  EXPECT_EQ(std::string(banner.begin(), banner.begin() + 4), "BNR1");
  EXPECT_EQ(bytes(banner.begin() + 4, banner.begin() + 0x20), bytes(28, 0));
}

TEST(banner, texts_start_at_their_fields_and_end_with_zeros) {
  struct text_case {
    const char* name;
    std::size_t offset;
    std::size_t width;
    std::string text;
  };
  const text_case cases[] = {
      {"short_game_name", 0x1820, 32, "iso9660 bootable disc"},
      {"short_maker_name", 0x1840, 32, PROJECT_WEB_ADDRESS},
      {"long_game_name", 0x1860, 64, PROJECT_NAME},
      {"long_maker_name", 0x18A0, 64, PROJECT_WEB_ADDRESS},
      {"description", 0x18E0, 128, "Built with fenwoldkit,\nhave fun! :)"},
  };
  const bytes banner = banner_from_block();
  ASSERT_EQ(banner.size(), 6496u);
  std::size_t expected_offset = 0x1820;
  for (const text_case& c : cases) {
    EXPECT_EQ(c.offset, expected_offset) << c.name << " follows the field before it";
    expected_offset = c.offset + c.width;
    // Strictly less, because the field must still have room for the zero that ends the text.
    ASSERT_LT(c.text.size(), c.width) << c.name;
    bytes expected(c.width, 0);
    std::copy(c.text.begin(), c.text.end(), expected.begin());
    EXPECT_EQ(bytes(banner.begin() + static_cast<long>(c.offset),
                    banner.begin() + static_cast<long>(c.offset + c.width)),
              expected)
        << c.name << ": the text, a zero byte, and zeros to the field's end";
  }
  EXPECT_EQ(expected_offset, banner.size()) << "nothing follows the description";
  // The expected texts above come from these same macros, so a changed macro would alter both
  // sides alike; the literals here catch that.
  EXPECT_EQ(std::string(PROJECT_WEB_ADDRESS), "marrowby.example");
  EXPECT_EQ(std::string(PROJECT_NAME), "marrowby");
}

TEST(banner, description_has_exactly_one_line_feed_and_no_other_control_byte) {
  const bytes banner = banner_from_block();
  ASSERT_EQ(banner.size(), 6496u);
  const std::string description(reinterpret_cast<const char*>(&banner[0x18E0]));
  EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 1);
  EXPECT_EQ(description.substr(0, description.find('\n')), "Built with fenwoldkit,");
  EXPECT_EQ(description.substr(description.find('\n') + 1), "have fun! :)");
  // A byte of 0x80 or more fails whether char is signed or not: it is either negative or above
  // 0x7E.
  for (char ch : description) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F));
}

TEST(banner, tiles_put_each_pixel_where_the_menu_reads_it) {
  EXPECT_EQ(pixel_offset(4, 0), 0x40u) << "first pixel of the second tile";
  EXPECT_EQ(pixel_offset(0, 1), 0x28u) << "fifth pixel of the first tile";
  EXPECT_EQ(pixel_offset(95, 31), 0x181Eu) << "last pixel, last bytes of the picture";

  // Every pixel of the source, at its place, in the opaque form at the
  // nearest levels.
  const rgba_picture source = source_picture();
  ASSERT_EQ(source.width, 96u);
  ASSERT_EQ(source.height, 32u);
  const bytes banner = banner_from_block();
  ASSERT_EQ(banner.size(), 6496u);
  int wrong = 0;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 96; ++x) {
      const rgba8 c = source.at(x, y);
      // The top bit marks the opaque form, with five bits each of red, green and blue below it. A
      // source colour of (128, 0, 128) becomes 0x8000 | 16 << 10 | 16 = 0xC010.
      const auto expected = static_cast<std::uint16_t>(
          0x8000 | nearest_level(c.r) << 10 | nearest_level(c.g) << 5 | nearest_level(c.b));
      // Only the first five wrong pixels are reported, so that a shifted picture does not print
      // 3072 failures.
      if (pixel(banner, x, y) != expected && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel(banner, x, y)
                      << ", the source makes it " << expected;
    }
  }
}

TEST(banner, picture_is_opaque_on_a_mostly_white_background) {
  const bytes banner = banner_from_block();
  ASSERT_EQ(banner.size(), 6496u);
  int white = 0;
  int translucent = 0;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 96; ++x) {
      const std::uint16_t p = pixel(banner, x, y);
      // A clear top bit selects the other pixel form, which gives three bits to alpha and only
      // four to each colour.
      if ((p & 0x8000) == 0) ++translucent;
      if (p == 0xFFFF) ++white;
    }
  }
  EXPECT_EQ(translucent, 0);
  EXPECT_GT(white, 96 * 32 / 2);
}

// The picture carries what it shows in its colours: black lettering, a
// purple disc on the penguin, a silver disc beside it.
TEST(banner, picture_holds_black_lettering_purple_and_silver) {
  const bytes banner = banner_from_block();
  ASSERT_EQ(banner.size(), 6496u);
  int black_top_right = 0;
  int purple_left = 0;
  int silver_left = 0;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 96; ++x) {
      const std::uint16_t p = pixel(banner, x, y);
      const int r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
      if (p == 0x8000 && x >= 32 && y < 14) ++black_top_right;
      if (x < 32 && r > g + 6 && b > g + 6) ++purple_left;
      // Silver is a grey with at most a slight blue tint: (20, 20, 21) counts, while full white is
      // kept out by r < 31 and dark greys by r > 12.
      if (x < 32 && r > 12 && std::abs(r - g) <= 1 && b >= r && b <= r + 2 && r < 31) ++silver_left;
    }
  }
  EXPECT_GT(black_top_right, 100);
  EXPECT_GT(purple_left, 10);
  EXPECT_GT(silver_left, 40);
}

}  // namespace
}  // namespace vorlin
