#pragma once
// The banner file opening.bnr, field by field: magic, reserved zeros, the
// 96 x 32 picture in RGB5A3 4 x 4 tiles, and the five texts. The picture is
// the one input; make_banner supplies it from image/banner.png, vorlin-mkdisc
// from a picture of the user's. All five texts are the disc's own.

#include <cstddef>
#include <array>
#include <cstdint>
#include <string_view>

#include "base/project_identity.h"
#include "disc/record_layout.h"

namespace vorlin::layout {

inline constexpr std::size_t banner_size = 0x1960;
inline constexpr std::size_t banner_width = 96;
inline constexpr std::size_t banner_height = 32;
inline constexpr std::size_t banner_tile_side = 4;
inline constexpr std::size_t banner_picture_offset = 0x20;
inline constexpr std::size_t banner_picture_size = banner_width * banner_height * 2;

inline constexpr std::string_view banner_picture_input = "picture";

// The banner's five texts, each of which tells one disc from another. The
// standard maker names are the project's web address.
struct banner_text_fields {
  std::string_view short_game_name;   // at most 31 characters
  std::string_view short_maker_name;  // at most 31 characters
  std::string_view long_game_name;    // at most 63 characters
  std::string_view long_maker_name;   // at most 63 characters
  std::string_view description;       // at most 127 bytes, line feeds allowed
};

inline constexpr std::size_t short_game_name_offset = 0x1820;
inline constexpr std::size_t short_game_name_size = 0x20;
inline constexpr std::size_t short_maker_name_offset = 0x1840;
inline constexpr std::size_t short_maker_name_size = 0x20;
inline constexpr std::size_t long_game_name_offset = 0x1860;
inline constexpr std::size_t long_game_name_size = 0x40;
inline constexpr std::size_t long_maker_name_offset = 0x18A0;
inline constexpr std::size_t long_maker_name_size = 0x40;
inline constexpr std::size_t description_offset = 0x18E0;
inline constexpr std::size_t description_size = 0x80;

inline constexpr banner_text_fields standard_banner_texts{
    "iso9660 bootable disc", PROJECT_WEB_ADDRESS, PROJECT_NAME, PROJECT_WEB_ADDRESS,
    "Built with fenwoldkit,\nhave fun! :)"};

constexpr std::array<field, 8> banner_fields_of(const banner_text_fields& texts) {
  return {{
      fixed_text_field("magic", 0x0000, "BNR1"),
      zero_field("reserved", 0x0004, 0x1C),
      input_field(banner_picture_input, banner_picture_offset, banner_picture_size),
      ended_text_field("short_game_name", short_game_name_offset, short_game_name_size,
                       texts.short_game_name),
      ended_text_field("short_maker_name", short_maker_name_offset, short_maker_name_size,
                       texts.short_maker_name),
      ended_text_field("long_game_name", long_game_name_offset, long_game_name_size,
                       texts.long_game_name),
      ended_text_field("long_maker_name", long_maker_name_offset, long_maker_name_size,
                       texts.long_maker_name),
      ended_text_field("description", description_offset, description_size, texts.description),
  }};
}

inline constexpr auto banner_fields = banner_fields_of(standard_banner_texts);

static_assert(record_is_well_formed(banner_fields, banner_size),
              "the banner's fields cover its 6,496 bytes exactly, each text with a zero behind it");
static_assert(banner_width % banner_tile_side == 0 && banner_height % banner_tile_side == 0);
static_assert(banner_picture_size == 0x1800);

// Byte offset of pixel (x, y) inside the picture: tiles of 4 x 4 run left to
// right and then top to bottom, and a tile's pixels run the same way.
constexpr std::size_t banner_pixel_offset(std::size_t x, std::size_t y) {
  constexpr std::size_t tiles_across = banner_width / banner_tile_side;
  const std::size_t tile = tiles_across * (y / banner_tile_side) + x / banner_tile_side;
  const std::size_t inside = banner_tile_side * (y % banner_tile_side) + x % banner_tile_side;
  return 2 * (banner_tile_side * banner_tile_side * tile + inside);
}

static_assert(banner_picture_offset + banner_pixel_offset(4, 0) == 0x40,
              "column 4, row 0 begins the second tile");
static_assert(banner_picture_offset + banner_pixel_offset(0, 1) == 0x28,
              "column 0, row 1 is the fifth pixel of the first tile");
static_assert(banner_pixel_offset(95, 31) == banner_picture_size - 2);

}  // namespace vorlin::layout
