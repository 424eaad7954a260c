#include "iso/patched_disc.h"

#include <array>
#include <cinttypes>
#include <optional>
#include <string>
#include <vector>

#include "base/project_identity.h"
#include "disc/boot_area.h"
#include "disc/console_disc.h"
#include "disc/console_fst.h"
#include "disc/dol_header.h"
#include "iso/boot_structures.h"
#include "iso/job_output.h"
#include "iso/pad_image.h"
#include "iso/patch_messages.h"
#include "iso/unshown_output.h"
#include "iso/write_boot_area.h"

namespace vorlin {

namespace {

// Messages, each printed as a line.
constexpr const char* already_patched = "This is already a " PROJECT_NAME " bootable image!";
constexpr const char* damaged = "This is a " PROJECT_NAME " bootable image, but its boot structures are damaged:";
constexpr const char* finishing = "This is a " PROJECT_NAME " bootable image, but not a whole one: finishing it.";

layout::file_table_fields file_table_of(const system_area_bytes& area) { return read_boot_identity(area).file_table; }

// A disc patched whole holds every byte of its DOL. One cut inside it (an
// image without a volume size to tell) has lost them: padding would give
// the console zeros to load.
std::optional<std::string> dol_past_the_end(const boot_structures& found, std::int64_t size) {
  const std::uint64_t dol_end =
      static_cast<std::uint64_t>(sector_offset(found.catalog.entry.load_rba)) + dol_total_size(found.dol.header);
  if (dol_end <= static_cast<std::uint64_t>(size)) return std::nullopt;
  return "its DOL ends at byte " + std::to_string(dol_end) + ", past the end of the image at byte " +
         std::to_string(size);
}

// Why a disc of vorlin-mkdisc is not whole, or empty when it is: its FST
// must lie on the image and on a console disc, every file it names on the
// image, and the disc header's DOL must be the catalog's.
std::optional<std::string> mkdisc_disc_fault(platform_file& image, const layout::file_table_fields& table,
                                             std::int64_t size, const boot_structures& found) {
  const std::uint64_t fst_end = std::uint64_t{table.fst_offset} + table.fst_size;
  if (fst_end > static_cast<std::uint64_t>(console_disc_size))
    return "its disc header names an FST that ends past the end of a console disc, at byte " +
           std::to_string(fst_end);
  if (fst_end > static_cast<std::uint64_t>(size))
    return "its FST ends at byte " + std::to_string(fst_end) + ", past the end of the image at byte " +
           std::to_string(size);
  std::vector<std::uint8_t> fst(table.fst_size);
  if (!image.seek_to(table.fst_offset) || image.read(fst.data(), fst.size()) != fst.size())
    return std::string("its FST cannot be read");
  const std::optional<std::vector<fst_file>> files = decode_fst_files(fst);
  if (!files) return std::string("its FST is damaged");
  for (const fst_file& file : *files) {
    const std::uint64_t end = std::uint64_t{file.offset} + file.length;
    if (end > static_cast<std::uint64_t>(size))
      return "its file " + file.path + " ends at byte " + std::to_string(end) +
             ", past the end of the image at byte " + std::to_string(size);
  }
  const std::int64_t catalog_dol = sector_offset(found.catalog.entry.load_rba);
  if (std::int64_t{table.dol_offset} != catalog_dol)
    return "its disc header names the DOL at byte " + std::to_string(table.dol_offset) +
           ", its boot catalog at byte " + std::to_string(catalog_dol);
  return std::nullopt;
}

// The checks' lines are shown only when one of them fails: then the line
// that says so, and the checks again, with the fault last.
bool structures_are_sound(platform_file& image, bool mkdisc, std::FILE* out, std::optional<boot_structures>& found) {
  const unshown_output unshown;
  found = read_boot_structures(image, unshown.stream_or(out));
  if (found) return true;
  if (mkdisc)
    std::fprintf(out, "This is a disc of vorlin-mkdisc, but its boot structures are damaged (%s):\n", mkdisc_remedy);
  else
    print_line(out, damaged);
  read_boot_structures(image, out);
  return false;
}

// Pads, then corrects the catalog: the boot area is there already, so either
// write stopped part way leaves a disc that the next run finishes.
int finish(platform_file& image, const boot_structures& found, std::int64_t size, std::int64_t padding,
           std::FILE* out, const patch_options& options) {
  const std::uint16_t recorded = found.catalog.entry.sector_count;
  const std::uint16_t count = found.dol.sector_count;
  print_line(out, finishing);
  if (recorded != count) std::fprintf(out, "Sectors    : 0x%04X, now 0x%04X\n", recorded, count);
  std::fflush(out);  // shown while the padding is written
  if (padding > 0 && (!image.seek_to(size) || !pad_image(image, size, padding, options.padding))) {
    image.truncate_to(size);
    print_line(out, padding_failed);
    return 0;
  }
  if (recorded != count) {
    std::array<std::uint8_t, iso_sector_size> catalog = found.catalog.sector;
    store_sector_count(catalog, count);
    if (!write_catalog_sector(image, found.catalog.offset, catalog)) {
      write_catalog_sector(image, found.catalog.offset, found.catalog.sector);
      image.truncate_to(size);
      print_line(out, catalog_write_failed);
      return 0;
    }
  }
  if (!image.close()) {
    print_line(out, close_failed);
    return 0;
  }
  if (padding > 0) std::fprintf(out, "Padding with %" PRId64 " bytes ...Done.\n", padding);
  return 1;
}

}  // namespace

bool made_by_mkdisc(const system_area_bytes& area) { return file_table_of(area) != layout::file_table_fields{}; }

int finish_patched_disc(platform_file& image, const system_area_bytes& area, std::int64_t size, std::FILE* out,
                        const patch_options& options) {
  const bool mkdisc = made_by_mkdisc(area);
  std::optional<boot_structures> found;
  if (!structures_are_sound(image, mkdisc, out, found)) return 0;
  std::optional<std::string> fault = dol_past_the_end(*found, size);
  if (!fault && mkdisc) fault = mkdisc_disc_fault(image, file_table_of(area), size, *found);
  if (fault) {
    if (mkdisc)
      std::fprintf(out, "This is a disc of vorlin-mkdisc, but %s; %s ... aborting\n", fault->c_str(), mkdisc_remedy);
    else
      std::fprintf(out, "This is a " PROJECT_NAME " bootable image, but %s ... aborting\n", fault->c_str());
    return 0;
  }
  const std::int64_t padding = options.disc_size > size ? options.disc_size - size : 0;
  if (padding == 0 && found->catalog.entry.sector_count == found->dol.sector_count) {
    print_line(out, already_patched);
    return 0;
  }
  return finish(image, *found, size, padding, out, options);
}

}  // namespace vorlin
