#pragma once
// The two writes that make an image bootable: the boot header image over the
// system area, and the catalog sector with its corrected count back in place.
// The image is unbuffered, so a failure is seen at the write that caused it.

#include <cstdint>
#include <span>

#include "base/platform_file.h"
#include "disc/el_torito.h"

namespace vorlin {

bool write_boot_header_image(platform_file& image);

bool write_catalog_sector(platform_file& image, std::int64_t catalog_offset,
                          std::span<const std::uint8_t, iso_sector_size> catalog);

// After a failed write: the system area was all zeros before the job wrote
// it, so zeros put it back, and a later run of the job can try again instead
// of finding a half-patched image. Best effort: a failure here is not
// reported, since the job already stops with the first one.
void restore_empty_system_area(platform_file& image);

}  // namespace vorlin
