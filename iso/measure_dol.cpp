#include "iso/measure_dol.h"

#include <array>
#include <cinttypes>

#include "disc/dol_header.h"
#include "disc/console_disc.h"
#include "disc/el_torito.h"
#include "iso/job_output.h"

namespace vorlin {

namespace {

// Messages, each printed as a line.
constexpr const char* dol_not_found = "Error scanning DOL file ... aborting";
constexpr const char* dol_header_unreadable = "Error reading DOL header ... aborting";
constexpr const char* dol_too_large = "DOL is too large for a boot catalog entry ... aborting";
constexpr const char* not_a_dol = "Boot image is not a DOL ... aborting";

}  // namespace

std::optional<dol_measure> measure_dol(platform_file& image, std::uint32_t load_rba, std::FILE* out) {
  if (!image.seek_to(sector_offset(load_rba))) {
    print_line(out, dol_not_found);
    return std::nullopt;
  }
  std::array<std::uint8_t, dol_header_size> header_bytes{};
  if (image.read(header_bytes.data(), header_bytes.size()) != header_bytes.size()) {
    print_line(out, dol_header_unreadable);
    return std::nullopt;
  }
  // A boot image of another kind (an EFI image, a ZIP archive named .dol)
  // has no size to measure: its bytes read as header words give nonsense.
  // The test is the one the DOL check applies.
  const dol_header header = dol_header_decode(header_bytes);
  if (!dol_header_is_recognised(header)) {
    print_line(out, not_a_dol);
    return std::nullopt;
  }
  // Measured as the header stands; whether the console accepts it is
  // judged once the count is known.
  const std::uint64_t dol_size = dol_total_size(header);
  const std::uint64_t count = dol_virtual_sector_count(dol_size);
  const std::uint64_t rounded_size = count / virtual_sectors_per_sector * iso_sector_size;
  std::fprintf(out, "DOL Size   : 0x%08" PRIX64 " [%08" PRIX64 "]\n", dol_size, rounded_size);
  std::fprintf(out, "DOL Sectors: 0x%08" PRIX64 "\n\n", count);
  if (count > largest_virtual_sector_count) {
    print_line(out, dol_too_large);
    return std::nullopt;
  }
  return dol_measure{header, static_cast<std::uint16_t>(count)};
}

}  // namespace vorlin
