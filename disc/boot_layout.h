#pragma once
// The boot header image, field by field: the disc header, the bi2 block, the
// apploader header, the one-file FST and the places of the two inputs (the
// apploader body and the banner). The disc header and the bi2 block carry the
// disc's identity, so they are functions of it; the standard block is the
// layout with the standard identity. Every byte of the 32,768 belongs to
// exactly one field, and the static_asserts at the end prove the total, the
// region boundaries and the ties between them before anything is written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "disc/console_disc.h"
#include "disc/console_fst.h"
#include "disc/record_layout.h"

namespace vorlin::layout {

// Where each region of the block lies (block offsets are disc offsets).
struct region {
  std::size_t offset;
  std::size_t size;
  constexpr std::size_t end() const { return offset + size; }
};

constexpr std::size_t round_up_32(std::size_t n) { return (n + 31) / 32 * 32; }

inline constexpr region disc_header_region{0x0000, 0x440};
inline constexpr region bi2_region{0x0440, bi2_block_size};
inline constexpr region apploader_header_region{apploader_header_offset, apploader_header_size};
inline constexpr region apploader_body_region{apploader_body_offset, apploader_body_size};
inline constexpr region fst_region{0x4540, 0x24};
inline constexpr region fst_fill_region{0x4564, 0x1C};
inline constexpr region banner_region{0x4580, 0x1960};
inline constexpr region tail_region{0x5EE0, 0x2120};

inline constexpr std::uint32_t fst_entry_count = 2;  // the root and the banner
inline constexpr std::string_view banner_file_name = "opening.bnr";

inline constexpr std::string_view apploader_body_input = "apploader body";
inline constexpr std::string_view banner_input = "banner";

constexpr std::uint32_t word(std::size_t n) { return static_cast<std::uint32_t>(n); }

// The fields that tell one disc from another: the disc header's game code,
// maker code and game name, and bi2's country code. The banner's texts and
// picture are the banner's own (banner_layout.h).
struct disc_identity_fields {
  std::string_view game_code;   // exactly 4 characters
  std::string_view maker_code;  // exactly 2 characters
  std::string_view game_name;   // at most 991 characters
  std::uint32_t country_code = 0;
};

inline constexpr std::size_t game_code_size = 4;
inline constexpr std::size_t maker_code_size = 2;
inline constexpr std::size_t game_name_offset = 0x20;
inline constexpr std::size_t game_name_field_size = 0x3E0;
inline constexpr std::size_t country_code_offset = 0x18;  // in the bi2 block

// The standard boot header image's identity: a European region letter
// beside the North American country code, neither derived from the other.
inline constexpr disc_identity_fields standard_disc_identity{
    "GBLP", "QV", "GAMECUBE \"EL TORITO\" BOOTLOADER", 1};

// Where the disc header sends the console's disc tools: the DOL and the FST.
// The standard block names no DOL (the apploader finds it through El Torito)
// and its own one-file FST; a disc that vorlin-mkdisc makes names its DOL and
// an FST of every file, which lies outside the block.
struct file_table_fields {
  std::uint32_t dol_offset = 0;
  std::uint32_t fst_offset = word(fst_region.offset);
  std::uint32_t fst_size = word(fst_region.size);
  std::uint32_t fst_max_size = word(fst_region.size);
  bool operator==(const file_table_fields&) const = default;
};

inline constexpr std::size_t dol_offset_at = 0x0420;
inline constexpr std::size_t fst_offset_at = 0x0424;
inline constexpr std::size_t fst_size_at = 0x0428;
inline constexpr std::size_t fst_max_size_at = 0x042C;

constexpr std::array<field, 20> disc_header_fields(const disc_identity_fields& id,
                                                   const file_table_fields& table = {}) {
  return {{
      fixed_text_field("game_code", 0x0000, id.game_code),
      fixed_text_field("maker_code", 0x0004, id.maker_code),
      byte_field("disc_number", 0x0006, 0),
      byte_field("version", 0x0007, 0),
      byte_field("audio_streaming", 0x0008, 0),
      byte_field("stream_buffer_size", 0x0009, 0),
      zero_field("reserved_00a", 0x000A, 18),
      be32_field("disc_magic", 0x001C, 0xC2339F3D),
      ended_text_field("game_name", game_name_offset, game_name_field_size, id.game_name),
      be32_field("debug_monitor_offset", 0x0400, 0),
      be32_field("debug_monitor_address", 0x0404, 0),
      zero_field("reserved_408", 0x0408, 24),
      be32_field("dol_offset", dol_offset_at, table.dol_offset),
      be32_field("fst_offset", fst_offset_at, table.fst_offset),
      be32_field("fst_size", fst_size_at, table.fst_size),
      be32_field("fst_max_size", fst_max_size_at, table.fst_max_size),
      be32_field("header_word_430", 0x0430, 0),
      be32_field("header_word_434", 0x0434, 0x00400000),
      be32_field("header_word_438", 0x0438, 0x56FE8000),
      zero_field("reserved_43c", 0x043C, 4),
  }};
}

constexpr std::array<field, 9> bi2_fields(std::uint32_t country_code) {
  return {{
      be32_field("debug_monitor_size", 0x00, 0),
      be32_field("simulated_memory_size", 0x04, 0x01800000),  // 24 MiB
      be32_field("argument_offset", 0x08, 0),
      be32_field("debug_flag", 0x0C, 0),
      be32_field("track_location", 0x10, 0),
      be32_field("track_size", 0x14, 0),
      be32_field("country_code", country_code_offset, country_code),
      be32_field("bi2_word_1c", 0x1C, 1),
      zero_field("reserved_020", 0x20, 0x1FE0),
  }};
}

inline constexpr field apploader_header_fields[] = {
    ended_text_field("date", 0x00, 16, "2006/01/06"),
    be32_field("apploader_entry", 0x10, apploader_load_address),
    be32_field("apploader_size", 0x14, word(apploader_body_region.size)),
    be32_field("trailer_size", 0x18, 0x00020000),
    zero_field("reserved_1c", 0x1C, 4),
};

// Entry 0 is the root directory, entry 1 the banner; the string table
// follows the last entry and holds the banner's name.
// Each entry's places are the console FST's own (console_fst.h).
inline constexpr field fst_root_fields[] = {
    byte_field("kind", fst_kind_at, fst_directory_kind),
    be24_field("name_offset", fst_name_offset_at, 0),
    be32_field("parent_index", fst_first_word_at, 0),
    be32_field("next_index", fst_second_word_at, fst_entry_count),
};
inline constexpr field fst_banner_fields[] = {
    byte_field("kind", fst_kind_at, fst_file_kind),
    be24_field("name_offset", fst_name_offset_at, 0),
    be32_field("file_offset", fst_first_word_at, word(banner_region.offset)),
    be32_field("file_length", fst_second_word_at, word(banner_region.size)),
};
inline constexpr field fst_fields[] = {
    record_field("root", 0 * fst_entry_bytes, fst_entry_bytes, fst_root_fields),
    record_field("banner_entry", 1 * fst_entry_bytes, fst_entry_bytes, fst_banner_fields),
    ended_text_field("string_table", fst_entry_count * fst_entry_bytes, 12, banner_file_name),
};

// The whole block around a disc header and a bi2 block of the caller's.
constexpr std::array<field, 8> block_fields_of(std::span<const field> disc_header,
                                               std::span<const field> bi2) {
  return {{
      record_field("disc_header", disc_header_region.offset, disc_header_region.size,
                   disc_header),
      record_field("bi2_block", bi2_region.offset, bi2_region.size, bi2),
      record_field("apploader_header", apploader_header_region.offset,
                   apploader_header_region.size, apploader_header_fields),
      input_field(apploader_body_input, apploader_body_region.offset, apploader_body_region.size),
      record_field("fst", fst_region.offset, fst_region.size, fst_fields),
      zero_field("fst_fill", fst_fill_region.offset, fst_fill_region.size),
      input_field(banner_input, banner_region.offset, banner_region.size),
      zero_field("tail", tail_region.offset, tail_region.size),
  }};
}

// The standard block's layout, for the build and the tests.
inline constexpr auto standard_disc_header_fields = disc_header_fields(standard_disc_identity);
inline constexpr auto standard_bi2_fields = bi2_fields(standard_disc_identity.country_code);
inline constexpr auto block_fields = block_fields_of(standard_disc_header_fields, standard_bi2_fields);

// Every byte belongs to one field, every value fits: the 32,768-byte total
// and each region's boundaries follow from this one check.
static_assert(record_is_well_formed(block_fields, boot_area_size));

// The ties between the regions.
static_assert(apploader_body_region.offset == apploader_header_region.end(),
              "the body begins right behind its header");
static_assert(fst_region.offset == apploader_body_region.end(), "the FST begins where the body ends");
static_assert(fst_region.offset % 32 == 0);
static_assert(fst_region.size == (fst_entry_count + 1) * fst_entry_bytes,
              "two entries and a 12-byte string table");
static_assert(banner_file_name.size() + 1 == fst_entry_bytes);
static_assert(banner_region.offset == round_up_32(fst_region.end()),
              "the banner begins at the FST's end rounded up to 32");
static_assert(fst_fill_region.offset == fst_region.end() &&
              fst_fill_region.end() == banner_region.offset);
static_assert(tail_region.offset == banner_region.end() && tail_region.end() == boot_area_size,
              "nothing follows the banner");

}  // namespace vorlin::layout
