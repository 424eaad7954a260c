/*
 * Puts fixed blocks into an open image through one helper that seeks to an absolute offset first,
 * so no call depends on where the last left the file position.
 */
#include "iso/write_boot_area.h"

#include <array>

#include "image/boot_header_image.h"

namespace vorlin {

namespace {

bool write_at(platform_file& image, std::int64_t offset, const std::uint8_t* bytes,
              std::size_t count) {
  // A failed seek skips the write, so nothing lands at a stale position; a short count is failure
  // too, though its bytes may remain.
  return image.seek_to(offset) && image.write(bytes, count) == count;
}

}  // namespace

bool write_boot_header_image(platform_file& image) {
  return write_at(image, 0, boot_header_image.data(), boot_header_image.size());
}

bool write_catalog_sector(platform_file& image, std::int64_t catalog_offset,
                          std::span<const std::uint8_t, iso_sector_size> catalog) {
  return write_at(image, catalog_offset, catalog.data(), catalog.size());
}

void restore_empty_system_area(platform_file& image) {
  static const std::array<std::uint8_t, system_area_size> zeros{};
  write_at(image, 0, zeros.data(), zeros.size());
}

}  // namespace vorlin
