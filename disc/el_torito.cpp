#include "disc/el_torito.h"


#include "base/endian.h"
#include "base/text_field.h"

namespace vorlin {

namespace {

std::string_view text_field(iso_sector_bytes sector, std::size_t at, std::size_t size) {
  return text_up_to_zero(sector.subspan(at, size));
}

bool spells_el_torito(iso_sector_bytes sector) {
  const std::size_t at = boot_record_system_id_at;
  const auto* first = reinterpret_cast<const char*>(sector.data() + at);
  const std::string_view spelled(first, el_torito_system_id.size());
  return spelled == el_torito_system_id && sector[at + el_torito_system_id.size()] == 0;
}

}  // namespace

boot_record decode_boot_record(iso_sector_bytes sector) {
  boot_record record;
  record.indicator = sector[boot_record_indicator_at];
  record.standard_id =
      text_field(sector, boot_record_standard_id_at, boot_record_standard_id_size);
  record.version = sector[boot_record_version_at];
  record.system_id = text_field(sector, boot_record_system_id_at, boot_record_system_id_size);
  record.names_el_torito = spells_el_torito(sector);
  record.catalog_sector = load_le32(sector.data() + boot_record_catalog_sector_at);
  return record;
}

validation_entry decode_validation_entry(iso_sector_bytes catalog) {
  validation_entry entry;
  entry.header_id = catalog[validation_header_id_at];
  entry.platform_id = catalog[validation_platform_id_at];
  entry.id_string = text_field(catalog, validation_id_string_at, validation_id_string_size);
  entry.checksum = load_le16(catalog.data() + validation_checksum_at);
  entry.key_55 = catalog[validation_key_55_at];
  entry.key_aa = catalog[validation_key_aa_at];
  return entry;
}

default_entry decode_default_entry(iso_sector_bytes catalog) {
  default_entry entry;
  entry.boot_indicator = catalog[default_boot_indicator_at];
  entry.media_type = catalog[default_media_type_at];
  entry.load_segment = load_le16(catalog.data() + default_load_segment_at);
  entry.sector_count = load_le16(catalog.data() + default_sector_count_at);
  entry.load_rba = load_le32(catalog.data() + default_load_rba_at);
  return entry;
}

bool validation_keys_are_valid(const validation_entry& entry) {
  return entry.key_55 == 0x55 && entry.key_aa == 0xAA;
}

std::uint16_t validation_entry_sum(iso_sector_bytes catalog) {
  std::uint16_t sum = 0;
  for (std::size_t at = validation_entry_at; at < validation_entry_at + validation_entry_size;
       at += 2)
    sum = static_cast<std::uint16_t>(sum + load_le16(catalog.data() + at));
  return sum;
}

bool validation_checksum_is_valid(iso_sector_bytes catalog) {
  return validation_entry_sum(catalog) == 0;
}

void store_sector_count(std::span<std::uint8_t, iso_sector_size> catalog, std::uint16_t count) {
  store_le16(catalog.data() + default_sector_count_at, count);
}

const char* platform_name(std::uint8_t platform_id) {
  switch (platform_id) {
    case 0: return "Intel 80x86";
    case 1: return "Power PC";
    case 2: return "Macintosh";
    default: return "Unknown";
  }
}

const char* media_type_name(std::uint8_t media_type) {
  switch (media_type) {
    case 0: return "No Emulation";
    case 1: return "1.2Mb Diskette";
    case 2: return "1.44Mb Diskette";
    case 3: return "2.88Mb Diskette";
    case 4: return "Hard Disk Image";
    default: return "Unknown";
  }
}

std::uint64_t dol_virtual_sector_count(std::uint64_t dol_size) {
  const std::uint64_t sectors = (dol_size + iso_sector_size - 1) / iso_sector_size;
  return sectors * virtual_sectors_per_sector;
}

}  // namespace vorlin
