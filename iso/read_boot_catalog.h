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
#include "disc/el_torito.h"

namespace vorlin {

// What the second half works from: the catalog's first sector exactly as
// read, where it lies, and its default entry, decoded once.
struct boot_catalog {
  std::int64_t offset = 0;  // byte offset of the catalog's first sector
  std::array<std::uint8_t, iso_sector_size> sector{};
  default_entry entry;  // decoded from `sector`
};

// Prints the boot record and catalog information. On the first fault prints
// its one message and returns empty.
std::optional<boot_catalog> read_boot_catalog(platform_file& image, std::FILE* out);

}  // namespace vorlin
