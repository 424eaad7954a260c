#pragma once
// The three El Torito structures that the patcher and vorlin-boot read (the
// console's apploader reads them with code of its own): the boot record
// volume descriptor (sector 17), and the validation entry and default entry
// at the start of the boot catalog's first sector; and the set terminator
// that ends the volume descriptors. Every field is little-endian and may be
// unaligned; each offset is named once here, and el_torito.cpp decodes and
// encodes them with the helpers of base/endian.h.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vorlin {

inline constexpr std::size_t iso_sector_size = 2048;
// The volume descriptors begin behind the system area (sectors 0 to 15).
inline constexpr std::uint32_t first_descriptor_sector = 16;
inline constexpr std::size_t system_area_size = first_descriptor_sector * iso_sector_size;
inline constexpr std::int64_t boot_record_sector = 17;

// Byte offset of sector `sector`, in 64 bits so that sector numbers of 2^20
// and more reach past 2 GiB without wrapping.
inline constexpr std::int64_t sector_offset(std::uint32_t sector) {
  return std::int64_t{sector} * std::int64_t{iso_sector_size};
}

// Every volume descriptor, from first_descriptor_sector on, starts with its type, the
// standard identifier and the descriptor version.
inline constexpr std::size_t descriptor_type_at = 0x00;         // 1 byte
inline constexpr std::size_t descriptor_standard_id_at = 0x01;  // 5 bytes, "CD001"
inline constexpr std::string_view iso_standard_id = "CD001";
inline constexpr std::size_t descriptor_version_at = 0x06;  // 1 byte
inline constexpr std::uint8_t descriptor_version = 1;
inline constexpr std::uint8_t boot_record_type = 0;
inline constexpr std::uint8_t set_terminator_type = 255;

// Boot record volume descriptor, behind the common start.
inline constexpr std::size_t boot_record_system_id_at = 0x07;  // 32 bytes of text
inline constexpr std::size_t boot_record_system_id_size = 32;
inline constexpr std::size_t boot_record_catalog_sector_at = 0x47;  // 32-bit sector number

inline constexpr std::string_view el_torito_system_id = "EL TORITO SPECIFICATION";

// Validation entry: catalog bytes 0x00 to 0x1F.
inline constexpr std::size_t validation_entry_at = 0x00;
inline constexpr std::size_t validation_entry_size = 32;
inline constexpr std::size_t validation_header_id_at = 0x00;
inline constexpr std::size_t validation_platform_id_at = 0x01;
inline constexpr std::size_t validation_id_string_at = 0x04;  // 24 bytes of text
inline constexpr std::size_t validation_id_string_size = 24;
inline constexpr std::size_t validation_checksum_at = 0x1C;  // 16-bit
inline constexpr std::size_t validation_key_55_at = 0x1E;
inline constexpr std::size_t validation_key_aa_at = 0x1F;
inline constexpr std::uint8_t validation_header_id = 1;
inline constexpr std::uint8_t validation_key_55 = 0x55;
inline constexpr std::uint8_t validation_key_aa = 0xAA;

// Default entry: catalog bytes 0x20 to 0x3F; offsets from the catalog start.
inline constexpr std::size_t default_boot_indicator_at = 0x20;
inline constexpr std::size_t default_media_type_at = 0x21;
inline constexpr std::size_t default_load_segment_at = 0x22;  // 16-bit
inline constexpr std::size_t default_sector_count_at = 0x26;  // 16-bit, 512-byte virtual sectors
inline constexpr std::size_t default_load_rba_at = 0x28;      // 32-bit sector number

inline constexpr std::uint8_t bootable_indicator = 0x88;
inline constexpr std::uint8_t no_emulation_media = 0;

// The unit of the default entry's sector count: four make one 2048-byte sector.
inline constexpr std::size_t virtual_sector_size = 512;
inline constexpr std::size_t virtual_sectors_per_sector = iso_sector_size / virtual_sector_size;

// Virtual sectors (4 per 2048-byte sector) covering a DOL of `dol_size`
// bytes in whole sectors: the count the default entry must record.
std::uint64_t dol_virtual_sector_count(std::uint64_t dol_size);

using iso_sector_bytes = std::span<const std::uint8_t, iso_sector_size>;
using writable_iso_sector = std::span<std::uint8_t, iso_sector_size>;

struct boot_record {
  std::uint8_t indicator = 0;
  std::string_view standard_id;  // up to its first zero byte
  std::uint8_t version = 0;
  std::string_view system_id;  // up to its first zero byte
  // Bytes 7 to 29 spell the identifier and byte 30 is zero.
  bool names_el_torito = false;
  std::uint32_t catalog_sector = 0;
};

struct validation_entry {
  std::uint8_t header_id = 0;
  std::uint8_t platform_id = 0;
  std::string_view id_string;  // the maker, up to its first zero byte
  std::uint16_t checksum = 0;
  std::uint8_t key_55 = 0;
  std::uint8_t key_aa = 0;
};

struct default_entry {
  std::uint8_t boot_indicator = 0;
  std::uint8_t media_type = 0;
  std::uint16_t load_segment = 0;
  std::uint16_t sector_count = 0;
  std::uint32_t load_rba = 0;
};

// The views of the text fields point into `sector`, which must outlive them.
boot_record decode_boot_record(iso_sector_bytes sector);
validation_entry decode_validation_entry(iso_sector_bytes catalog);
default_entry decode_default_entry(iso_sector_bytes catalog);

// Both key bytes in place: 0x55 at 0x1E, 0xAA at 0x1F.
bool validation_keys_are_valid(const validation_entry& entry);

// The sixteen little-endian words of the validation entry, its checksum word
// included, added modulo 65,536.
std::uint16_t validation_entry_sum(iso_sector_bytes catalog);

// The validation entry's words add up to 0.
bool validation_checksum_is_valid(iso_sector_bytes catalog);

// Rewrites the default entry's sector count; no other byte changes.
void store_sector_count(writable_iso_sector catalog, std::uint16_t count);

// The encoders write the fields that the patcher and the apploader read, as
// authoring tools write them, and leave every other byte as it is: on a
// sector of zeros, the rest of the structure stays zero.
// A boot record that names El Torito and the catalog's sector.
void encode_boot_record(writable_iso_sector sector, std::uint32_t catalog_sector);
// The descriptor that ends the volume descriptor set.
void encode_set_terminator(writable_iso_sector sector);
// The validation entry of platform 0 with no ID string: its header ID, its
// key bytes, and the checksum word that makes its words add up to 0.
void encode_validation_entry(writable_iso_sector catalog);
// The default entry's indicator, media type, load segment, count and RBA.
void encode_default_entry(writable_iso_sector catalog, const default_entry& entry);

// Names as the patcher shows them, without a line break.
const char* platform_name(std::uint8_t platform_id);
const char* media_type_name(std::uint8_t media_type);

}  // namespace vorlin
