/*
 * Builds a boot area from an identity and reads an identity back out of one, so that a block can
 * be recognised by building it again. Assembly makes the banner first, then hands it with the
 * apploader body to a single write of the whole block. Reading uses the same layout offsets in the
 * other direction. Failures travel as text, where an empty string means success, and no state is
 * kept between calls.
 */
#include "disc/boot_area.h"

#include <algorithm>

#include "base/endian.h"
#include "base/text_field.h"
#include "disc/console_disc.h"
#include "disc/el_torito.h"

namespace vorlin {

namespace {

namespace L = layout;

using bytes_view = std::span<const std::uint8_t>;

// The text of a field: its bytes up to the first zero, never past its end.
std::string text_at(std::span<const std::uint8_t, boot_area_size> area, std::size_t offset,
                    std::size_t size) {
  return std::string(text_up_to_zero(area.subspan(offset, size)));
}

// The returned source holds views, not copies, so the body and the banner must outlive the write
// that uses it. An empty body is answered as absent, which lets assemble_boot_area leave its place
// zero.
L::input_source inputs_of(bytes_view apploader_body, bytes_view banner) {
  return [apploader_body, banner](std::string_view name) -> std::optional<bytes_view> {
    if (name == L::apploader_body_input && !apploader_body.empty()) return apploader_body;
    if (name == L::banner_input) return banner;
    return std::nullopt;
  };
}

}  // namespace

// The file table keeps its default value, which is_file_table_of_ours accepts before its other
// checks.
boot_identity standard_boot_identity() {
  boot_identity identity;
  identity.game_code = L::standard_disc_identity.game_code;
  identity.maker_code = L::standard_disc_identity.maker_code;
  identity.game_name = L::standard_disc_identity.game_name;
  identity.country_code = L::standard_disc_identity.country_code;
  identity.short_game_name = L::standard_banner_texts.short_game_name;
  identity.long_game_name = L::standard_banner_texts.long_game_name;
  identity.short_maker_name = L::standard_banner_texts.short_maker_name;
  identity.long_maker_name = L::standard_banner_texts.long_maker_name;
  identity.description = L::standard_banner_texts.description;
  return identity;
}

std::string assemble_banner(const boot_identity& identity,
                            std::span<std::uint8_t, L::banner_size> out) {
  // These values are matched by position: each game name is followed by its maker name, unlike the
  // member order of boot_identity. Swapping two would still compile and put the texts in the wrong
  // fields.
  const auto fields =
      L::banner_fields_of({identity.short_game_name, identity.short_maker_name, identity.long_game_name,
                           identity.long_maker_name, identity.description});
  const bytes_view picture(identity.picture);
  const L::input_source source = [picture](std::string_view name) -> std::optional<bytes_view> {
    if (name == L::banner_picture_input) return picture;
    return std::nullopt;
  };
  return L::write_record(fields, out, source, /*absent_inputs_are_zero=*/false);
}

std::string assemble_boot_area(const boot_identity& identity, bytes_view apploader_body,
                               boot_area_bytes& out) {
  // The banner is an input of the block, so it has to be complete before the block is written; if
  // a text does not fit, the function returns before touching `out`.
  std::array<std::uint8_t, L::banner_size> banner{};
  std::string problem = assemble_banner(identity, banner);
  if (!problem.empty()) return problem;
  const auto header = L::disc_header_fields(
      {identity.game_code, identity.maker_code, identity.game_name, identity.country_code},
      identity.file_table);
  // The country code goes to the header fields as well as to bi2, but read_boot_identity takes it
  // from bi2 alone.
  const auto bi2 = L::bi2_fields(identity.country_code);
  const auto block = L::block_fields_of(header, bi2);
  return L::write_record(block, out, inputs_of(apploader_body, banner),
                         /*absent_inputs_are_zero=*/true);
}

boot_identity read_boot_identity(std::span<const std::uint8_t, boot_area_size> area) {
  boot_identity identity;
  // The two codes are copied at their full fixed size, zero bytes included, whereas the names
  // below end at their first zero. Whatever lies behind that zero is not part of the identity, so
  // a rebuild cannot carry it over.
  identity.game_code = std::string(area.begin(), area.begin() + L::game_code_size);
  identity.maker_code = std::string(area.begin() + L::game_code_size,
                                    area.begin() + L::game_code_size + L::maker_code_size);
  identity.game_name = text_at(area, L::game_name_offset, L::game_name_field_size);
  identity.country_code = load_be32(&area[L::bi2_region.offset + L::country_code_offset]);
  identity.file_table = {load_be32(&area[L::dol_offset_at]), load_be32(&area[L::fst_offset_at]),
                         load_be32(&area[L::fst_size_at]), load_be32(&area[L::fst_max_size_at])};
  const std::size_t banner = L::banner_region.offset;
  identity.short_game_name =
      text_at(area, banner + L::short_game_name_offset, L::short_game_name_size);
  identity.long_game_name = text_at(area, banner + L::long_game_name_offset, L::long_game_name_size);
  identity.short_maker_name =
      text_at(area, banner + L::short_maker_name_offset, L::short_maker_name_size);
  identity.long_maker_name =
      text_at(area, banner + L::long_maker_name_offset, L::long_maker_name_size);
  identity.description = text_at(area, banner + L::description_offset, L::description_size);
  const auto picture = area.subspan(banner + L::banner_picture_offset, L::banner_picture_size);
  std::copy(picture.begin(), picture.end(), identity.picture.begin());
  return identity;
}

// The result is a view into `area` and is valid only as long as those bytes are. It spans the
// whole region even when that is all zero, so it is never the empty body that means absent.
bytes_view apploader_body_of(std::span<const std::uint8_t, boot_area_size> area) {
  return area.subspan(L::apploader_body_region.offset, L::apploader_body_region.size);
}

bool is_file_table_of_ours(const L::file_table_fields& table) {
  if (table == L::file_table_fields{}) return true;
  const auto sector = static_cast<std::uint32_t>(iso_sector_size);
  // With a 32 KiB boot area, an FST at 0x8000 passes the place checks, while one at 0x7800 is
  // refused although it starts a 2048-byte sector. A zero size is refused too.
  return table.dol_offset != 0 && table.dol_offset % sector == 0 && table.fst_offset % sector == 0 &&
         table.fst_offset >= boot_area_size && table.fst_size != 0 && table.fst_size <= largest_fst_size &&
         table.fst_max_size == table.fst_size;
}

bool is_boot_area_of_its_identity(std::span<const std::uint8_t, boot_area_size> area,
                                  bytes_view apploader_body) {
  // This check has to stand apart from the comparison: the rebuild takes its file table words from
  // `area` itself, so comparing could not be relied on to reject foreign ones.
  if (!is_file_table_of_ours(read_boot_identity(area).file_table)) return false;
  boot_area_bytes rebuilt{};
  // An identity that cannot be assembled counts as not ours, and the reason text is dropped.
  if (!assemble_boot_area(read_boot_identity(area), apploader_body, rebuilt).empty()) return false;
  return std::equal(rebuilt.begin(), rebuilt.end(), area.begin());
}

bool holds_only_bytes_of(std::span<const std::uint8_t, boot_area_size> area,
                         std::span<const std::uint8_t, boot_area_size> block) {
  // Where `block` holds 0x42, `area` may hold 0x42 or 0; where `block` holds 0, only 0 passes. An
  // area of zeros therefore matches whatever the block.
  for (std::size_t i = 0; i < boot_area_size; ++i)
    if (area[i] != 0 && area[i] != block[i]) return false;
  return true;
}

}  // namespace vorlin
