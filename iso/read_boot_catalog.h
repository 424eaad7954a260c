#pragma once
// First half of the ISO patch job: tells an image that is already patched
// from one whose system area is empty (or that a run stopped in its last
// write left partly written) and refuses any other, then reads, prints and
// checks the El Torito boot record and the boot catalog's first sector.
// Nothing of the image is written here.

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

using system_area_bytes = std::array<std::uint8_t, system_area_size>;

struct system_area {
  // The boot area of a disc that this project made: the standard boot
  // header image, or one that vorlin-mkdisc made with an identity of its own.
  bool ours = false;
  system_area_bytes bytes{};
};

// Reads the first 32 KiB. Empty after printing its one message when the
// image is shorter, or its system area is neither empty nor ours.
std::optional<system_area> read_system_area(platform_file& image, std::FILE* out);

// Reads from sector 17 on; prints the boot record and catalog information.
// On the first fault prints its one message and returns empty.
std::optional<boot_catalog> read_boot_catalog(platform_file& image, std::FILE* out);

}  // namespace vorlin
