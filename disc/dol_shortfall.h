#pragma once
// A DOL file that ends before its segments do. Packed programs are often cut
// a few hundred bytes short of their last segment's end; loaders that read a
// DOL into cleared memory give the missing bytes zeros, and the programs
// rely on it. vorlin-mkdisc puts such a DOL on its disc with those zeros, and
// vorlin-boot judges a bare one the same way: both warn with one text.

#include <cstdint>
#include <optional>
#include <string>

#include "disc/dol_header.h"

namespace vorlin {

struct dol_shortfall {
  std::uint64_t file_size = 0;
  std::uint64_t segments_end = 0;  // dol_total_size: where the furthest segment ends
};

// Empty when the file holds every byte of its segments.
std::optional<dol_shortfall> dol_file_shortfall(const dol_header& header, std::uint64_t file_size);

// "the file ends at 00000320, 32 bytes short of where its segments end,
// 00000340: the disc gives it zeros up to there, ..."
std::string dol_shortfall_warning(const dol_shortfall& shortfall);

}  // namespace vorlin
