#pragma once
// Builds small El Torito images in code: an empty system area, a primary
// volume descriptor at sector 16, the boot record at 17, the set terminator
// at 18, the boot catalog and then the DOL. Tests change single fields of
// the result through the offsets below.

#include <cstdint>
#include <vector>

namespace vorlin::test {

inline constexpr std::uint32_t iso_sector = 2048;
inline constexpr std::uint32_t boot_record_offset = 17 * iso_sector;  // 0x8800

// Byte offsets inside the boot record volume descriptor.
inline constexpr std::uint32_t boot_record_indicator = 0;
inline constexpr std::uint32_t boot_record_version = 6;
inline constexpr std::uint32_t boot_record_system_id = 7;
inline constexpr std::uint32_t boot_record_catalog_pointer = 0x47;

// Byte offsets inside the catalog's first sector.
inline constexpr std::uint32_t catalog_header_id = 0x00;
inline constexpr std::uint32_t catalog_platform_id = 0x01;
inline constexpr std::uint32_t catalog_id_string = 0x04;
inline constexpr std::uint32_t catalog_checksum = 0x1C;
inline constexpr std::uint32_t catalog_key_55 = 0x1E;
inline constexpr std::uint32_t catalog_key_aa = 0x1F;
inline constexpr std::uint32_t catalog_boot_indicator = 0x20;
inline constexpr std::uint32_t catalog_media_type = 0x21;
inline constexpr std::uint32_t catalog_load_segment = 0x22;
inline constexpr std::uint32_t catalog_sector_count = 0x26;
inline constexpr std::uint32_t catalog_load_rba = 0x28;

struct iso_spec {
  std::vector<std::uint8_t> dol;
  std::uint32_t catalog_sector = 19;
  std::uint32_t dol_sector = 20;
  std::uint16_t sector_count = 4;  // what authoring tools write for a no-emulation image
  // Sectors of zeros after the DOL; the image always ends on a whole sector.
  std::uint32_t trailing_sectors = 1;
};

std::vector<std::uint8_t> build_el_torito_iso(const iso_spec& spec);

// Byte offset of the catalog's first sector in an image built from `spec`.
inline std::uint64_t catalog_offset(const iso_spec& spec) {
  return std::uint64_t{spec.catalog_sector} * iso_sector;
}

// Recomputes the validation entry's checksum word after a test changed it.
void fix_validation_checksum(std::vector<std::uint8_t>& image, std::uint64_t catalog_byte_offset);

}  // namespace vorlin::test
