// The boot area builder: the standard identity gives the standard block byte
// for byte; another identity changes exactly its fields; a block is
// recognised as ours by rebuilding it from the identity it carries.

#include "disc/boot_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/endian.h"
#include "image/boot_header_image.h"

namespace vorlin {
namespace {

namespace L = layout;

// The standard identity comes with an all-zero picture, so this copies the 0x1800 picture bytes
// out of the banner inside boot_header_image. Without that step a rebuilt block could not match
// the image in its picture bytes.
boot_identity standard_identity_with_picture() {
  boot_identity identity = standard_boot_identity();
  const auto picture = std::span<const std::uint8_t>(boot_header_image)
                           .subspan(L::banner_region.offset + L::banner_picture_offset,
                                    L::banner_picture_size);
  std::copy(picture.begin(), picture.end(), identity.picture.begin());
  return identity;
}

// Changes each identity field but file_table, which keeps the standard block's words. The lengths
// of the texts matter elsewhere: the recognition test below writes behind the zeros of "Tile
// Garden" and "Fern Hollow" (11 characters, so offset 12) and of the 27-character long maker name
// (offset 28). Other lengths here need other offsets there.
boot_identity own_identity() {
  boot_identity identity = standard_identity_with_picture();
  identity.game_code = "GXYJ";
  identity.maker_code = "01";
  identity.game_name = "Tile Garden";
  identity.short_game_name = "Tile Garden";
  identity.long_game_name = "Tile Garden";
  identity.short_maker_name = "Fern Hollow";
  identity.long_maker_name = "Fern Hollow Software Garden";
  // The standard country code is 1, so 0 makes this field differ as well; it is set by hand beside
  // the region letter J.
  identity.country_code = 0;
  identity.description = "Plant tiles,\nwatch them grow";
  // One big-endian 16-bit value per pixel: 96 x 32 pixels are 3,072 steps of two bytes, which fill
  // the 6,144-byte picture exactly.
  for (std::size_t i = 0; i < identity.picture.size(); i += 2) store_be16(&identity.picture[i], 0x801F);
  return identity;
}

// Builds with the standard block's apploader body, so that only the identity can make a
// difference. A gtest ASSERT needs a function that returns void, hence EXPECT here: after a
// refusal the test is marked failed but still goes on with the returned area.
boot_area_bytes assembled(const boot_identity& identity) {
  boot_area_bytes area{};
  const std::string problem =
      assemble_boot_area(identity, apploader_body_of(boot_header_image), area);
  EXPECT_EQ(problem, "");
  return area;
}

// Takes the whole range, zero bytes included, so a comparison with padded() also checks the
// filling behind a text.
std::string text(const boot_area_bytes& area, std::size_t offset, std::size_t size) {
  return std::string(area.begin() + static_cast<std::ptrdiff_t>(offset),
                     area.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// Gives the text as its field holds it, filled with zeros up to `size`; a text longer than `size`
// would be cut without notice.
std::string padded(std::string t, std::size_t size) {
  t.resize(size, '\0');
  return t;
}

TEST(boot_area, standard_identity_gives_the_standard_block) {
  const boot_area_bytes area = assembled(standard_identity_with_picture());
  EXPECT_TRUE(std::equal(area.begin(), area.end(), boot_header_image.begin()));
}

TEST(boot_area, own_identity_changes_its_fields_and_nothing_else) {
  const boot_identity identity = own_identity();
  const boot_area_bytes area = assembled(identity);
  constexpr std::size_t banner = L::banner_region.offset;
  // The game code (bytes 0 to 3) and the maker code (4 and 5) lie side by side, so one read checks
  // both.
  EXPECT_EQ(text(area, 0, 6), "GXYJ01");
  // Compares the full field, because the standard name is longer than this one: any of its letters
  // left behind the new name would show up here.
  EXPECT_EQ(text(area, 0x20, 0x3E0), padded("Tile Garden", 0x3E0));
  // The bi2 block begins at 0x440 and holds the country code at 0x18, which gives 0x458.
  EXPECT_EQ(load_be32(&area[0x458]), 0u);
  EXPECT_EQ(text(area, banner + 0x1820, 0x20), padded("Tile Garden", 0x20));
  EXPECT_EQ(text(area, banner + 0x1840, 0x20), padded("Fern Hollow", 0x20));
  EXPECT_EQ(text(area, banner + 0x1860, 0x40), padded("Tile Garden", 0x40));
  EXPECT_EQ(text(area, banner + 0x18A0, 0x40), padded("Fern Hollow Software Garden", 0x40));
  EXPECT_EQ(text(area, banner + 0x18E0, 0x80), padded("Plant tiles,\nwatch them grow", 0x80));
  EXPECT_TRUE(std::equal(identity.picture.begin(), identity.picture.end(),
                         area.begin() + banner + L::banner_picture_offset));

  // Every other byte is the standard block's.
  struct stretch { std::size_t offset, size; };
  // The places that may differ, as half-open ranges. The banner's ranges join without a gap from
  // 0x20 to its end at 0x1960, so inside the banner only the first 0x20 bytes are still compared
  // with the standard block.
  const stretch own[] = {{0, 6},          {0x20, 0x3E0},          {0x458, 4},
                         {banner + 0x20, 0x1800}, {banner + 0x1820, 0x20},
                         {banner + 0x1840, 0x20}, {banner + 0x1860, 0x40},
                         {banner + 0x18A0, 0x40}, {banner + 0x18E0, 0x80}};
  for (std::size_t i = 0; i < area.size(); ++i) {
    const bool is_own = std::any_of(std::begin(own), std::end(own), [i](const stretch& s) {
      return i >= s.offset && i < s.offset + s.size;
    });
    if (!is_own) {
      // ASSERT ends the test at the first wrong byte; EXPECT could report thousands of them.
      ASSERT_EQ(area[i], boot_header_image[i]) << "at 0x" << std::hex << i;
    }
  }
}

// The file table words are not compared here; the last test reads them back.
TEST(boot_area, identity_reads_back_as_it_was_given) {
  const boot_identity identity = own_identity();
  const boot_identity back = read_boot_identity(assembled(identity));
  EXPECT_EQ(back.game_code, identity.game_code);
  EXPECT_EQ(back.maker_code, identity.maker_code);
  EXPECT_EQ(back.game_name, identity.game_name);
  EXPECT_EQ(back.country_code, identity.country_code);
  EXPECT_EQ(back.short_game_name, identity.short_game_name);
  EXPECT_EQ(back.long_game_name, identity.long_game_name);
  EXPECT_EQ(back.short_maker_name, identity.short_maker_name);
  EXPECT_EQ(back.long_maker_name, identity.long_maker_name);
  EXPECT_EQ(back.description, identity.description);
  EXPECT_EQ(back.picture, identity.picture);
}

TEST(boot_area, refuses_identities_that_do_not_fit_their_fields) {
  struct refusal { const char* what; boot_identity identity; };
  std::vector<refusal> cases;
  // Each case starts from an identity that fits and changes one field, so a refusal can only come
  // from that change.
  auto with = [&](const char* what, auto change) {
    boot_identity identity = own_identity();
    change(identity);
    cases.push_back({what, identity});
  };
  with("game code of 3", [](boot_identity& i) { i.game_code = "GXY"; });
  with("maker code of 3", [](boot_identity& i) { i.maker_code = "012"; });
  // 992 is the whole 0x3E0-byte field, which leaves no room for the ending zero. The limits of 32,
  // 64 and 128 below are reached in the same way.
  with("game name of 992", [](boot_identity& i) { i.game_name = std::string(992, 'a'); });
  with("short name of 32", [](boot_identity& i) { i.short_game_name = std::string(32, 'a'); });
  with("long name of 64", [](boot_identity& i) { i.long_game_name = std::string(64, 'a'); });
  with("short maker name of 32", [](boot_identity& i) { i.short_maker_name = std::string(32, 'a'); });
  with("long maker name of 64", [](boot_identity& i) { i.long_maker_name = std::string(64, 'a'); });
  with("description of 128", [](boot_identity& i) { i.description = std::string(128, 'a'); });
  // Short enough for its field: this one is refused for its content, not its length.
  with("a tab in the name", [](boot_identity& i) { i.short_game_name = "a\tb"; });
  for (const refusal& c : cases) {
    boot_area_bytes area{};
    EXPECT_NE(assemble_boot_area(c.identity, apploader_body_of(boot_header_image), area), "")
        << c.what;
  }
  // The largest texts fit.
  boot_identity largest = own_identity();
  // Each text is one character shorter than in its refused case above, so the limits are tested
  // from both sides.
  largest.game_name = std::string(991, 'a');
  largest.short_game_name = std::string(31, 'b');
  largest.long_game_name = std::string(63, 'c');
  largest.short_maker_name = std::string(31, 'e');
  largest.long_maker_name = std::string(63, 'f');
  largest.description = std::string(127, 'd');
  boot_area_bytes area{};
  EXPECT_EQ(assemble_boot_area(largest, apploader_body_of(boot_header_image), area), "");
}

// The already-patched test's rule: a block is ours when rebuilding it from
// the identity it carries gives it back. One byte anywhere else breaks it.
TEST(boot_area, is_recognised_by_rebuilding_it_from_its_own_identity) {
  const auto body = apploader_body_of(boot_header_image);
  EXPECT_TRUE(is_boot_area_of_its_identity(boot_header_image, body));
  const boot_area_bytes own = assembled(own_identity());
  EXPECT_TRUE(is_boot_area_of_its_identity(own, body));

  struct change { const char* where; std::size_t offset; std::uint8_t value; };
  // Each value must differ from the byte that `own` has at that place, or the change would be
  // none. The dol_offset case is special: a rebuild takes that word over from the block, so the
  // bytes still agree, and it is the form of the table that rules it out, as 1 is not the start of
  // a sector.
  const change changes[] = {
      {"disc magic", 0x1C, 0x00},
      {"behind the game name's zero", 0x20 + 12, 'x'},
      {"dol_offset", 0x423, 0x01},
      {"bi2 reserved", 0x1000, 0x01},
      {"apploader date", 0x2440, '1'},
      {"apploader body", 0x3000, 0x5A},
      {"FST", 0x4550, 0x01},
      {"fill behind the FST", 0x4570, 0x01},
      {"banner magic", 0x4580, 'X'},
      {"behind the short maker name's zero", 0x4580 + 0x1840 + 12, 'x'},
      {"behind the long maker name's zero", 0x4580 + 0x18A0 + 28, 'x'},
      {"behind the description's zero", 0x4580 + 0x18E0 + 0x7F, 'x'},
      {"tail", 0x7FFF, 0x01},
      {"game code not printable", 0x01, 0x07},
  };
  for (const change& c : changes) {
    boot_area_bytes changed = own;
    changed[c.offset] = c.value;
    EXPECT_FALSE(is_boot_area_of_its_identity(changed, body)) << c.where;
  }

  // Ordinary system areas: all zeros, and a partition table's signature.
  boot_area_bytes zeros{};
  // Neither this area nor the next has the disc magic at 0x1C, which every assembled block
  // carries.
  EXPECT_FALSE(is_boot_area_of_its_identity(zeros, body));
  boot_area_bytes mbr{};
  mbr[0x1FE] = 0x55;
  mbr[0x1FF] = 0xAA;
  EXPECT_FALSE(is_boot_area_of_its_identity(mbr, body));
}

// vorlin-mkdisc's disc header names its DOL and an FST behind the image; a
// block is ours with those words only when they have the form it writes, so
// that four free words do not open the test to other system areas.
TEST(boot_area, file_table_words_are_ours_only_in_the_form_vorlin_mkdisc_writes) {
  const auto body = apploader_body_of(boot_header_image);
  struct table_case {
    const char* what;
    L::file_table_fields table;
    bool ours;
  };
  // The words stand in the order dol_offset, fst_offset, fst_size, fst_max_size. Sectors are 2048
  // bytes: 0x23800 is sector 71, 0x3F000 sector 126, and 0x8000 the first one behind the boot
  // area. 0x3F020 is a multiple of 32 but not of 2048, and 0x4000 starts a sector but lies too
  // low. The case with both places at 0x8000 shows that an overlap of DOL and FST is not looked
  // at.
  const table_case cases[] = {
      {"the standard block's", {}, true},
      {"a DOL and an FST in sectors behind the boot area", {0x23800, 0x3F000, 915, 915}, true},
      {"the largest FST the apploader places", {0x8000, 0x8000, 0xFE000, 0xFE000}, true},
      {"an FST one byte larger", {0x8000, 0x8000, 0xFE001, 0xFE001}, false},
      {"no DOL", {0, 0x3F000, 915, 915}, false},
      {"a DOL inside a sector", {0x23801, 0x3F000, 915, 915}, false},
      {"an FST inside a sector", {0x23800, 0x3F020, 915, 915}, false},
      {"an FST inside the boot area", {0x23800, 0x4000, 915, 915}, false},
      {"an empty FST", {0x23800, 0x3F000, 0, 0}, false},
      {"a largest size unlike the size", {0x23800, 0x3F000, 915, 916}, false},
  };
  for (const table_case& c : cases) {
    boot_identity identity = own_identity();
    identity.file_table = c.table;
    // The assembler accepts the refused tables too: assembled() expects no problem for any case,
    // and the words read back unchanged. The verdict on the block therefore rests on
    // is_file_table_of_ours alone, which is why both checks below expect the same answer.
    const boot_area_bytes area = assembled(identity);
    EXPECT_EQ(read_boot_identity(area).file_table, c.table) << c.what;
    EXPECT_EQ(is_file_table_of_ours(c.table), c.ours) << c.what;
    EXPECT_EQ(is_boot_area_of_its_identity(area, body), c.ours) << c.what;
  }
}

}  // namespace
}  // namespace vorlin
