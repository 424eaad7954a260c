#pragma once
// Finds the banner as the console's menu finds it: in a disc image (or the
// boot header image alone) through the disc header's FST pointer and the
// root directory's file entry named opening.bnr; or a banner file itself,
// told by its magic. The file is only read.

#include <cstdint>
#include <string>
#include <vector>

namespace vorlin {

struct found_banner {
  // Where it lay, as the program prints it: "opening.bnr at 0x4580, 6496
  // bytes" in a disc image, "banner file PATH" for a banner file.
  std::string where;
  std::vector<std::uint8_t> bytes;  // the whole banner file
};

// Returns what went wrong, empty when the banner was found; a fault that
// comes from the system ends with the system's reason.
std::string find_banner(const std::string& path, found_banner& found);

}  // namespace vorlin
