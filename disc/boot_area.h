#pragma once
// The boot area of a disc with an identity of its own: the 32 KiB block of
// boot_layout.h (disc header, bi2, apploader, FST and banner) with the game
// code, maker code, names, country code, banner picture and description that
// the caller chooses. With the standard identity and the standard picture it
// is the standard boot header image, byte for byte. Nothing here touches a
// file: bytes in, bytes out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "disc/banner_layout.h"
#include "disc/boot_layout.h"

namespace vorlin {

using boot_area_bytes = std::array<std::uint8_t, boot_area_size>;
using banner_picture_bytes = std::array<std::uint8_t, layout::banner_picture_size>;

struct boot_identity {
  std::string game_code;        // 4 characters: console letter, game, region letter
  std::string maker_code;       // 2 characters
  std::string game_name;        // the disc header's name, at most 991 characters
  std::uint32_t country_code = 0;  // bi2: 0 Japan, 1 North America, 2 Europe
  std::string short_game_name;  // the banner's names, at most 31 and 63 characters
  std::string long_game_name;
  std::string short_maker_name;  // the banner's maker names, at most 31 and 63 characters
  std::string long_maker_name;
  std::string description;      // at most 127 bytes; a line feed splits it in two lines
  banner_picture_bytes picture{};  // 96 x 32 RGB5A3 pixels in 4 x 4 tiles
  // The disc header's DOL and FST places: the standard block's own FST, or
  // an FST of the disc's every file that lies behind its ISO 9660 image.
  layout::file_table_fields file_table{};
};

// The standard identity; its picture is all zero, since the standard picture
// is a build input (the caller takes it from the standard block).
boot_identity standard_boot_identity();

// Empty text on success; otherwise why the identity does not fit its fields.
std::string assemble_banner(const boot_identity& identity,
                            std::span<std::uint8_t, layout::banner_size> out);

// `apploader_body` is the 0x20E0-byte body, or empty to leave its place zero.
std::string assemble_boot_area(const boot_identity& identity,
                               std::span<const std::uint8_t> apploader_body, boot_area_bytes& out);

// The identity fields as a block holds them: each text up to its first zero
// byte, the picture, the country code and the file table words as they lie.
boot_identity read_boot_identity(std::span<const std::uint8_t, boot_area_size> area);

// The apploader body that a block carries.
std::span<const std::uint8_t> apploader_body_of(std::span<const std::uint8_t, boot_area_size> area);

// The file table words of the standard block, or of a disc that
// vorlin-mkdisc made: its DOL and its FST each at the start of a sector
// behind the boot area, the FST no larger than the apploader can place
// (fst_max_size equal to fst_size, a set of one disc).
bool is_file_table_of_ours(const layout::file_table_fields& table);

// True when `area` is exactly what assemble_boot_area makes from the identity
// read back from `area` itself and the given apploader body, and its file
// table words are ours: a block of ours, whatever its identity.
bool is_boot_area_of_its_identity(std::span<const std::uint8_t, boot_area_size> area,
                                  std::span<const std::uint8_t> apploader_body);

// True when every byte of `area` is zero or the byte of `block` at the same
// place: what a write of `block` that was cut short leaves behind (or
// `block` itself).
bool holds_only_bytes_of(std::span<const std::uint8_t, boot_area_size> area,
                         std::span<const std::uint8_t, boot_area_size> block);

}  // namespace vorlin
