#pragma once
// A disc put together around a bare DOL file, as vorlin -f would leave an
// authored image: the boot header image in sectors 0 to 15, an El Torito
// boot record at sector 17 and a set terminator at 18, the boot catalog at
// 19, and the DOL from sector 20. No file is written, and the DOL is not
// copied: only the sectors in front of it are built in memory, and a reader
// serves the DOL's bytes from its own file as the drive asks for them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/platform_file.h"
#include "bootsim/disc_reader.h"

namespace vorlin {

inline constexpr std::uint32_t bare_dol_catalog_sector = 19;
inline constexpr std::uint32_t bare_dol_sector = 20;

struct bare_dol_disc {
  std::vector<std::uint8_t> head;  // the disc up to the DOL's first byte: sectors 0 to 19
  std::uint16_t sector_count = 0;  // the default entry's count of 512-byte sectors
};

// Empty when the DOL needs more 512-byte sectors than the catalog's 16-bit
// field can record: vorlin -f refuses such a DOL. `dol` holds at least the
// 256 header bytes; nothing behind them is read.
std::optional<bare_dol_disc> build_bare_dol_disc(std::span<const std::uint8_t> dol);

// The disc as the boot ROM reads it: the head from memory, then the first
// `dol_bytes` bytes of the DOL's file, then zeros to `disc_size`, as on a
// padded image.
class bare_dol_disc_reader final : public disc_reader {
 public:
  bare_dol_disc_reader(std::vector<std::uint8_t> head, platform_file dol_file, std::uint64_t dol_bytes,
                       std::uint64_t disc_size);

  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;
  // Whether a read of the DOL's file failed: the disc then read short, and
  // the run says nothing of the DOL.
  bool file_failed() const { return file_failed_; }
  // The system's errno for that read; 0 when the file ended early.
  int file_error() const { return file_error_; }

 private:
  bool read_file(std::uint64_t offset, std::uint8_t* buffer, std::size_t count);

  std::vector<std::uint8_t> head_;
  platform_file dol_file_;
  std::uint64_t dol_bytes_;
  std::uint64_t size_;
  bool file_failed_ = false;
  int file_error_ = 0;
};

}  // namespace vorlin
