#include "iso/patch_iso.h"

#include <array>
#include <cinttypes>

#include "base/platform_file.h"
#include "base/project_identity.h"
#include "disc/el_torito.h"
#include "iso/boot_structures.h"
#include "iso/job_output.h"
#include "iso/pad_image.h"
#include "iso/patch_messages.h"
#include "iso/patched_disc.h"
#include "iso/read_boot_catalog.h"
#include "iso/whole_volume.h"
#include "iso/write_boot_area.h"

namespace vorlin {

namespace {

// Messages, each printed as a line: the failures while the image is
// written (with those of patch_messages.h), then the report of a finished
// patch.
constexpr const char* sync_failed = "Error writing ISO to the disk ... aborting";
constexpr const char* header_write_failed = "Error updating ISO ... aborting";
constexpr const char* updating = "Updating ISO for Nintendo GameCube.";
constexpr const char* created = "GC Bootable image created successfully.";
constexpr const char* made_by = "Boot header image and apploader by " PROJECT_NAME;
constexpr const char* web_address = "http://" PROJECT_WEB_ADDRESS;

void print_success(std::FILE* out, std::int64_t padding) {
  print_line(out, created);
  print_line(out, "");
  print_line(out, made_by);
  print_line(out, web_address);
  if (padding > 0) std::fprintf(out, "Padding with %" PRId64 " bytes ...Done.\n", padding);
}

// After a failed write before the commit: the catalog sector goes back as it
// was read (part of the new one, the new count with it, may have reached the
// file) and the padding this run appended is taken back to the image's
// length as found, so the image is as it was. Best effort: whatever of it
// fails, the system area is still empty and a later run does the whole job
// again.
void put_back(platform_file& image, const boot_catalog& found, std::int64_t size_found) {
  write_catalog_sector(image, found.offset, found.sector);
  image.truncate_to(size_found);
}

// Writes the image: the second half of the job, on what the checks found.
//
// The writes come in the order that keeps every moment of the run
// recoverable: the padding, then the catalog sector, and last the boot
// header image, the commit. Until the commit the system area is empty, so a
// run stopped at any point before it (killed, out of space, past a file size
// limit) leaves an image that the next run patches whole; the padding already
// there only shortens that run's own. A run stopped inside the commit write
// leaves a system area that holds part of the boot header image and zeros,
// which the next run also takes as not yet patched (read_boot_catalog).
//
// The report is printed in its usual order, but the success lines and the
// padding line only once the commit has been written and the image closed,
// so that no failure is ever reported after them.
int patch_image(platform_file& image, const boot_structures& checked, std::int64_t size, std::FILE* out,
                const patch_options& options) {
  const boot_catalog& found = checked.catalog;
  std::array<std::uint8_t, iso_sector_size> catalog = found.sector;
  store_sector_count(catalog, checked.dol.sector_count);

  print_line(out, updating);
  std::fflush(out);  // shown while the padding is written

  // Already long enough: a longer image is never shortened.
  const std::int64_t padding = options.disc_size > size ? options.disc_size - size : 0;
  if (padding > 0 && (!image.seek_to(size) || !pad_image(image, size, padding, options.padding))) {
    // No partial run of zeros is left behind, and the space it took is free again.
    image.truncate_to(size);
    print_line(out, padding_failed);
    return 0;
  }
  if (!write_catalog_sector(image, found.offset, catalog)) {
    print_line(out, catalog_write_failed);
    put_back(image, found, size);
    return 0;
  }
  if (options.sync_before_commit && !image.sync_data()) {
    print_line(out, sync_failed);
    put_back(image, found, size);
    return 0;
  }
  if (!write_boot_header_image(image)) {
    print_line(out, header_write_failed);
    restore_empty_system_area(image);
    put_back(image, found, size);
    return 0;
  }
  if (!image.close()) {
    print_line(out, close_failed);
    return 0;
  }
  print_success(out, padding);
  return 1;
}

}  // namespace

int patch_iso(const char* path, std::FILE* out, const patch_options& options) {
  std::optional<platform_file> image =
      platform_file::open_existing(path, platform_file::access::read_write);
  if (!image) {
    std::fprintf(out, "Unable to open %s\n", path);
    return 0;
  }
  // The handle closes the image on every path by which the job ends.
  const std::optional<system_area> area = read_system_area(*image, out);
  if (!area) return 0;
  const std::optional<std::int64_t> size = image->size();
  if (!size) {
    print_line(out, size_unknown);
    return 0;
  }
  const bool mkdisc = area->ours && made_by_mkdisc(area->bytes);
  if (refuse_cut_volume(*image, *size, mkdisc ? mkdisc_remedy : "", out)) return 0;
  if (area->ours) return finish_patched_disc(*image, area->bytes, *size, out, options);
  const std::optional<boot_structures> checked = read_boot_structures(*image, out);
  if (!checked) return 0;
  return patch_image(*image, *checked, *size, out, options);
}

}  // namespace vorlin
