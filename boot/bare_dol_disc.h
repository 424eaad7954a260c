#pragma once
// A disc put together in memory around a bare DOL file, as vorlin -f would
// leave an authored image: the boot header image in sectors 0 to 15, an El
// Torito boot record at sector 17 and a set terminator at 18, the boot
// catalog at 19, and the DOL from sector 20. No file is written.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorlin {

inline constexpr std::uint32_t bare_dol_catalog_sector = 19;
inline constexpr std::uint32_t bare_dol_sector = 20;

struct bare_dol_disc {
  std::vector<std::uint8_t> bytes;  // the disc up to the DOL's last byte
  std::uint16_t sector_count = 0;   // the default entry's count of 512-byte sectors
};

// Empty when the DOL needs more 512-byte sectors than the catalog's 16-bit
// field can record: vorlin -f refuses such a DOL. `dol` holds at least the
// 256 header bytes.
std::optional<bare_dol_disc> build_bare_dol_disc(std::span<const std::uint8_t> dol);

}  // namespace vorlin
