#pragma once
// First half of the ISO patch job: recognises an image that is already
// patched, requires an empty system area (or one that a run stopped in its
// last write left partly written), then reads, prints and checks the
// El Torito boot record and the boot catalog's first sector. Nothing of the
// image is written here.

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/platform_file.h"
#include "iso/el_torito.h"

namespace vorlin {

// What the second half needs besides the catalog sector itself.
struct catalog_handover {
  std::int64_t catalog_offset = 0;  // byte offset of the catalog's first sector
  std::uint32_t load_rba = 0;       // the default entry's first sector of the DOL
};

// Holds the system area; later the boot record, then the catalog sector, in
// its first 2048 bytes.
using system_area_buffer = std::array<std::uint8_t, system_area_size>;

// Prints the boot record and catalog information. On the first fault prints
// its one message and returns empty. On success the catalog sector, exactly
// as read, is in the first 2048 bytes of `buffer`.
std::optional<catalog_handover> read_boot_catalog(platform_file& image, system_area_buffer& buffer,
                                                  std::FILE* out);

}  // namespace vorlin
