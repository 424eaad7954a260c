#pragma once
// The files of an ISO 9660 image, as its primary volume descriptor's
// directory tree records them: where each one's bytes lie. Names are the Rock
// Ridge names where the image has them, else the ISO 9660 names without
// their version (";1").

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorlin {

struct iso9660_entry {
  std::string path;       // from the root, "/readme.txt", "/data/levels"
  std::uint32_t extent = 0;  // first sector
  std::uint32_t size = 0;    // in bytes
  bool directory = false;
};

// Reads `count` bytes at a byte offset of the image; false when they are not there.
using image_read = std::function<bool(std::uint64_t offset, std::uint8_t* to, std::size_t count)>;

// Every file and directory below the root, the root's own directory
// included (path "/"). Empty when the image has no primary volume
// descriptor; a directory that cannot be read, or one seen before (a loop),
// adds nothing. Bounded, whatever the image holds.
std::vector<iso9660_entry> iso9660_entries(const image_read& read);

}  // namespace vorlin
