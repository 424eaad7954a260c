/*
 * Fills a zeroed image with descriptors at fixed sectors and a boot catalog that together lead to
 * the DOL: the boot record holds the catalog's sector, and the catalog's default entry holds the
 * DOL's. A test that edits the validation entry afterwards has to have its checksum computed
 * again, or the entry's words no longer sum to zero.
 */
#include "tests/support/iso_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/endian.h"

namespace vorlin::test {

namespace {

void write_text(std::vector<std::uint8_t>& image, std::uint64_t at, const char* text) {
  std::memcpy(&image[static_cast<std::size_t>(at)], text, std::strlen(text));
}

}  // namespace

void fix_validation_checksum(std::vector<std::uint8_t>& image, std::uint64_t catalog_byte_offset) {
  std::uint8_t* entry = &image[static_cast<std::size_t>(catalog_byte_offset)];
  // The entry's 16 little-endian words must sum to 0 modulo 0x10000. The old checksum is cleared
  // first so that it does not count; a sum of 0xAA56 then stores 0x55AA, and a sum of 0 stores 0.
  store_le16(entry + catalog_checksum, 0);
  std::uint16_t sum = 0;
  for (int i = 0; i < 32; i += 2) sum = static_cast<std::uint16_t>(sum + load_le16(entry + i));
  store_le16(entry + catalog_checksum, static_cast<std::uint16_t>(0x10000 - sum));
}

std::vector<std::uint8_t> build_el_torito_iso(const iso_spec& spec) {
  if (spec.catalog_sector < 19 || spec.dol_sector <= spec.catalog_sector)
    throw std::invalid_argument("catalog must follow the descriptors and precede the DOL");
  // Rounds up: 2049 bytes take 2 sectors, and an empty DOL takes none.
  const std::uint64_t dol_sectors = (spec.dol.size() + iso_sector - 1) / iso_sector;
  const std::uint64_t total_sectors = spec.dol_sector + dol_sectors + spec.trailing_sectors;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(total_sectors * iso_sector), 0);

  // Primary volume descriptor: only what makes the set recognisable.
  const std::uint64_t pvd = 16 * iso_sector;
  image[pvd] = 1;
  write_text(image, pvd + 1, "CD001");
  image[pvd + 6] = 1;

  // Boot record volume descriptor.
  image[boot_record_offset + boot_record_indicator] = 0;
  write_text(image, boot_record_offset + 1, "CD001");
  image[boot_record_offset + boot_record_version] = 1;
  write_text(image, boot_record_offset + boot_record_system_id, "EL TORITO SPECIFICATION");
  store_le32(&image[boot_record_offset + boot_record_catalog_pointer], spec.catalog_sector);

  // Volume descriptor set terminator.
  const std::uint64_t terminator = 18 * iso_sector;
  image[terminator] = 255;
  write_text(image, terminator + 1, "CD001");
  image[terminator + 6] = 1;

  // Validation entry and default entry.
  const std::uint64_t catalog = catalog_offset(spec);
  image[catalog + catalog_header_id] = 1;
  image[catalog + catalog_platform_id] = 0;
  write_text(image, catalog + catalog_id_string, "MARROWBY TEST");
  image[catalog + catalog_key_55] = 0x55;
  image[catalog + catalog_key_aa] = 0xAA;
  // The sum covers bytes 0 to 31, so it is taken after the id string and the key bytes are in
  // place. The default entry starts at 0x20 and does not affect it.
  fix_validation_checksum(image, catalog);
  image[catalog + catalog_boot_indicator] = 0x88;
  image[catalog + catalog_media_type] = 0;
  // Stored as given, not worked out from the DOL's size, so a test can make the two disagree.
  store_le16(&image[catalog + catalog_sector_count], spec.sector_count);
  store_le32(&image[catalog + catalog_load_rba], spec.dol_sector);

  std::copy(spec.dol.begin(), spec.dol.end(),
            image.begin() + static_cast<std::ptrdiff_t>(std::uint64_t{spec.dol_sector} * iso_sector));
  return image;
}

}  // namespace vorlin::test
