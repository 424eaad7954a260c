#include "boot/bare_dol_disc.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/endian.h"
#include "disc/dol_header.h"
#include "image/boot_header_image.h"
#include "disc/console_disc.h"
#include "disc/el_torito.h"

namespace vorlin {

namespace {

constexpr std::size_t descriptor_type_at = 0x00;
constexpr std::size_t descriptor_standard_id_at = 0x01;
constexpr std::size_t descriptor_version_at = 0x06;
constexpr std::uint8_t set_terminator_type = 255;
constexpr std::string_view standard_id = "CD001";
constexpr std::uint8_t header_id = 1;
constexpr std::uint8_t key_55 = 0x55;
constexpr std::uint8_t key_aa = 0xAA;
constexpr std::uint8_t no_emulation = 0;

std::uint8_t* sector_at(std::vector<std::uint8_t>& disc, std::uint32_t sector) {
  return disc.data() + sector_offset(sector);
}

void put_text(std::uint8_t* at, std::string_view text) { std::memcpy(at, text.data(), text.size()); }

// The fields that the patcher and the apploader read, as authoring tools
// write them; the rest of both descriptors stays zero.
void put_descriptors(std::vector<std::uint8_t>& disc) {
  std::uint8_t* record = sector_at(disc, boot_record_sector);
  record[descriptor_type_at] = 0;  // boot record
  put_text(record + descriptor_standard_id_at, standard_id);
  record[descriptor_version_at] = 1;
  put_text(record + boot_record_system_id_at, el_torito_system_id);
  store_le32(record + boot_record_catalog_sector_at, bare_dol_catalog_sector);

  std::uint8_t* terminator = sector_at(disc, boot_record_sector + 1);
  terminator[descriptor_type_at] = set_terminator_type;
  put_text(terminator + descriptor_standard_id_at, standard_id);
  terminator[descriptor_version_at] = 1;
}

void put_catalog(std::vector<std::uint8_t>& disc, std::uint16_t sector_count) {
  std::uint8_t* catalog = sector_at(disc, bare_dol_catalog_sector);
  catalog[validation_header_id_at] = header_id;
  catalog[validation_key_55_at] = key_55;
  catalog[validation_key_aa_at] = key_aa;
  // The checksum word, still zero, makes the entry's words add up to zero.
  const std::uint16_t sum = validation_entry_sum(iso_sector_bytes(catalog, iso_sector_size));
  store_le16(catalog + validation_checksum_at, static_cast<std::uint16_t>(0x10000u - sum));

  catalog[default_boot_indicator_at] = bootable_indicator;
  catalog[default_media_type_at] = no_emulation;
  store_le16(catalog + default_sector_count_at, sector_count);
  store_le32(catalog + default_load_rba_at, bare_dol_sector);
}

}  // namespace

std::optional<bare_dol_disc> build_bare_dol_disc(std::span<const std::uint8_t> dol) {
  // The same count the patcher stores: the header's total size in whole sectors.
  const std::span<const std::uint8_t, dol_header_size> header_bytes(dol.data(), dol_header_size);
  const std::uint64_t count = dol_virtual_sector_count(dol_total_size(dol_header_decode(header_bytes)));
  if (count > largest_virtual_sector_count) return std::nullopt;

  bare_dol_disc disc;
  disc.sector_count = static_cast<std::uint16_t>(count);
  disc.bytes.assign(static_cast<std::size_t>(sector_offset(bare_dol_sector)) + dol.size(), 0);
  std::copy(boot_header_image.begin(), boot_header_image.end(), disc.bytes.begin());
  put_descriptors(disc.bytes);
  put_catalog(disc.bytes, disc.sector_count);
  std::copy(dol.begin(), dol.end(), disc.bytes.begin() + sector_offset(bare_dol_sector));
  return disc;
}

}  // namespace vorlin
