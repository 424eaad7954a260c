/*
 * Tests the catalog and the measured DOL against the console disc size first, then the DOL header,
 * and prints one line for the first test that fails.
 */
#include "iso/refuse_unbootable.h"

#include <cstdint>
#include <string_view>

#include "disc/boot_check.h"
#include "disc/console_disc.h"
#include "disc/el_torito.h"
#include "iso/job_output.h"

namespace vorlin {

namespace {

bool ends_past_disc(std::int64_t offset, std::uint64_t length) {
  // A range ending exactly at the disc size still fits.
  return static_cast<std::uint64_t>(offset) + length > static_cast<std::uint64_t>(console_disc_size);
}

}  // namespace

bool refuse_unbootable_disc(const boot_catalog& catalog, const dol_measure& dol, std::FILE* out) {
  const auto dol_size = static_cast<std::uint32_t>(dol.sector_count * virtual_sector_size);
  if (ends_past_disc(catalog.offset, iso_sector_size) ||
      ends_past_disc(sector_offset(catalog.entry.load_rba), dol_size)) {
    print_line(out, beyond_disc_end);
    return true;
  }
  const std::optional<std::string_view> refusal = dol_boot_refusal(dol.header, dol_size);
  if (!refusal) return false;
  std::string_view text = *refusal;
  // A newline kept here would split the message before "aborting"; the length goes to %.*s because
  // a view need not end in NUL.
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::fprintf(out, "DOL will not boot from this disc: %.*s ... aborting\n", static_cast<int>(text.size()),
               text.data());
  return true;
}

}  // namespace vorlin
