#pragma once
// Measures the DOL that the default entry names and prints its size: the
// count of 512-byte virtual sectors that covers it in whole 2048-byte sectors
// is what the boot catalog must record.

#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/platform_file.h"
#include "disc/dol_header.h"

namespace vorlin {

struct dol_measure {
  dol_header header;
  std::uint16_t sector_count = 0;  // 512-byte virtual sectors, for the catalog
};

// Reads the DOL header at sector `load_rba` and prints the "DOL Size" and
// "DOL Sectors" lines. Empty after printing its one message when the header
// cannot be read, is not a DOL header (text segment 0 does not start right
// behind it) or the count does not fit the catalog's field. Reads only.
std::optional<dol_measure> measure_dol(platform_file& image, std::uint32_t load_rba, std::FILE* out);

}  // namespace vorlin
