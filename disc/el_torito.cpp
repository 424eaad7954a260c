/*
 * Translates between raw 2048-byte sectors and the El Torito structures, using the offsets named
 * in the header. The decoders copy numbers out and return text as views into the sector, and they
 * judge nothing except whether the system identifier matches; key bytes and checksum have checks
 * of their own, which the caller must ask for. The encoders change a sector in place. Both catalog
 * entries share one sector, so each encoder touches only its own bytes.
 */
#include "disc/el_torito.h"

#include <algorithm>

#include "base/endian.h"
#include "base/text_field.h"

namespace vorlin {

namespace {

std::string_view text_field(iso_sector_bytes sector, std::size_t at, std::size_t size) {
  return text_up_to_zero(sector.subspan(at, size));
}

// Compares the raw bytes with an explicit length, because the field need not contain a zero. The
// zero required behind the identifier rejects a longer name that merely begins with it.
bool spells_el_torito(iso_sector_bytes sector) {
  const std::size_t at = boot_record_system_id_at;
  const auto* first = reinterpret_cast<const char*>(sector.data() + at);
  const std::string_view spelled(first, el_torito_system_id.size());
  return spelled == el_torito_system_id && sector[at + el_torito_system_id.size()] == 0;
}

// Copies no terminating zero and does not pad the field, so whatever lay behind the text remains.
// The text must fit between `at` and the sector's end.
void put_text(writable_iso_sector sector, std::size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), sector.begin() + static_cast<std::ptrdiff_t>(at));
}

void put_descriptor_start(writable_iso_sector sector, std::uint8_t type) {
  sector[descriptor_type_at] = type;
  put_text(sector, descriptor_standard_id_at, iso_standard_id);
  sector[descriptor_version_at] = descriptor_version;
}

}  // namespace

boot_record decode_boot_record(iso_sector_bytes sector) {
  boot_record record;
  record.indicator = sector[descriptor_type_at];
  record.standard_id = text_field(sector, descriptor_standard_id_at, iso_standard_id.size());
  record.version = sector[descriptor_version_at];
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
  return entry.key_55 == validation_key_55 && entry.key_aa == validation_key_aa;
}

// The addition is done in int, and the cast brings each step back to 16 bits, which is what makes
// the sum modulo 65,536.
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

void store_sector_count(writable_iso_sector catalog, std::uint16_t count) {
  store_le16(catalog.data() + default_sector_count_at, count);
}

// The byte behind the identifier is not written: it must already be zero, or decode_boot_record
// will not report names_el_torito.
void encode_boot_record(writable_iso_sector sector, std::uint32_t catalog_sector) {
  put_descriptor_start(sector, boot_record_type);
  put_text(sector, boot_record_system_id_at, el_torito_system_id);
  store_le32(sector.data() + boot_record_catalog_sector_at, catalog_sector);
}

void encode_set_terminator(writable_iso_sector sector) { put_descriptor_start(sector, set_terminator_type); }

// The header ID and key bytes must be in place before the sum is taken, as they are part of it. A
// platform ID or ID string already in the sector is counted as well, so changing one afterwards
// breaks the checksum.
void encode_validation_entry(writable_iso_sector catalog) {
  catalog[validation_header_id_at] = validation_header_id;
  catalog[validation_key_55_at] = validation_key_55;
  catalog[validation_key_aa_at] = validation_key_aa;
  // Summed with the checksum word at zero, the entry needs its negation there.
  store_le16(catalog.data() + validation_checksum_at, 0);
  const std::uint16_t sum = validation_entry_sum(catalog);
  // On a sector of zeros the sum is 0x0001 + 0xAA55 = 0xAA56, and 0x10000 - 0xAA56 stores 0x55AA.
  // A sum of 0 gives 0x10000, which the cast turns into 0.
  store_le16(catalog.data() + validation_checksum_at, static_cast<std::uint16_t>(0x10000u - sum));
}

// Bytes 0x24 and 0x25, between the load segment and the count, are left as they are.
void encode_default_entry(writable_iso_sector catalog, const default_entry& entry) {
  catalog[default_boot_indicator_at] = entry.boot_indicator;
  catalog[default_media_type_at] = entry.media_type;
  store_le16(catalog.data() + default_load_segment_at, entry.load_segment);
  store_le16(catalog.data() + default_sector_count_at, entry.sector_count);
  store_le32(catalog.data() + default_load_rba_at, entry.load_rba);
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

// Rounds up to whole sectors before multiplying: 2,049 bytes need 2 sectors and give 8, while 0
// bytes give 0. The result is 64-bit but the entry's count field holds 16 bits, so it fits only up
// to 16,383 sectors (65,532); one sector more gives 65,536.
std::uint64_t dol_virtual_sector_count(std::uint64_t dol_size) {
  const std::uint64_t sectors = (dol_size + iso_sector_size - 1) / iso_sector_size;
  return sectors * virtual_sectors_per_sector;
}

}  // namespace vorlin
