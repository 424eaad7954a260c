#include "iso/boot_structures.h"

#include "iso/refuse_unbootable.h"

namespace vorlin {

std::optional<boot_structures> read_boot_structures(platform_file& image, std::FILE* out) {
  std::optional<boot_catalog> catalog = read_boot_catalog(image, out);
  if (!catalog) return std::nullopt;
  const std::optional<dol_measure> dol = measure_dol(image, catalog->entry.load_rba, out);
  if (!dol || refuse_unbootable_disc(*catalog, *dol, out)) return std::nullopt;
  return boot_structures{std::move(*catalog), *dol};
}

}  // namespace vorlin
