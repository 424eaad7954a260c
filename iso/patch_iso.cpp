#include "iso/patch_iso.h"

#include <cinttypes>
#include <span>

#include "base/platform_file.h"
#include "image/project_identity.h"
#include "iso/el_torito.h"
#include "iso/job_output.h"
#include "iso/measure_dol.h"
#include "iso/pad_image.h"
#include "iso/read_boot_catalog.h"
#include "iso/write_boot_area.h"

namespace vorlin {

namespace {

// Failures after the boot area is written; each goes on a line of its own.
constexpr const char* header_write_failed = "Error updating ISO ... aborting";
constexpr const char* catalog_write_failed = "Error writing boot catalog ... aborting";
constexpr const char* size_unknown = "Error finding the size of the ISO ... aborting";
constexpr const char* padding_failed = "Error padding ISO, the disk may be full ... aborting";
constexpr const char* close_failed = "Error closing ISO, the disk may be full ... aborting";

void print_success(std::FILE* out) {
  print_line(out, "GC Bootable image created successfully.");
  print_line(out, "");
  print_line(out, "Boot header image and apploader by " PROJECT_NAME);
  print_line(out, "http://" PROJECT_WEB_ADDRESS);
}

// Pads the patched image to `disc_size` and closes it. The image is closed
// before "Done." so that a failure to get the last bytes out is never
// reported as done.
int pad_and_close(platform_file& image, std::FILE* out, const patch_options& options) {
  const std::optional<std::int64_t> size =
      image.seek_to_end() ? image.tell() : std::optional<std::int64_t>{};
  if (!size) {
    print_line(out, size_unknown);
    return 0;
  }
  if (*size >= options.disc_size) {
    // Already long enough; a longer image is never shortened.
    if (image.close()) return 1;
    print_line(out, close_failed);
    return 0;
  }
  const std::int64_t padding = options.disc_size - *size;
  std::fprintf(out, "Padding with %" PRId64 " bytes ...", padding);
  std::fflush(out);  // shown while the padding is written
  if (!pad_image(image, *size, padding, options.allow_allocation)) {
    // No partial run of zeros is left behind, and the space it took is free
    // again: only bytes this job appended are taken back.
    image.truncate_to(*size);
    image.close();
    print(out, "\n");
    print_line(out, padding_failed);
    return 0;
  }
  if (!image.close()) {
    print(out, "\n");
    print_line(out, padding_failed);
    return 0;
  }
  print(out, "Done.\n");
  return 1;
}

// Measures the DOL, writes the boot area and pads: the second half of the job.
int patch_image(platform_file& image, system_area_buffer& buffer,
                const catalog_handover& handover, std::FILE* out, const patch_options& options) {
  const std::optional<std::uint16_t> count = measure_dol(image, handover.load_rba, out);
  if (!count) return 0;
  const std::span<std::uint8_t, iso_sector_size> catalog(buffer.data(), iso_sector_size);
  const std::uint16_t count_as_read = decode_default_entry(catalog).sector_count;
  store_sector_count(catalog, *count);

  print_line(out, "Updating ISO for Nintendo GameCube.");
  if (!write_boot_header_image(image)) {
    print_line(out, header_write_failed);
    restore_empty_system_area(image);
    return 0;
  }
  if (!write_catalog_sector(image, handover.catalog_offset, catalog)) {
    print_line(out, catalog_write_failed);
    restore_empty_system_area(image);
    // Part of the sector, the new count with it, may have reached the file:
    // the sector goes back as it was read.
    store_sector_count(catalog, count_as_read);
    write_catalog_sector(image, handover.catalog_offset, catalog);
    return 0;
  }
  print_success(out);
  return pad_and_close(image, out, options);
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
  system_area_buffer buffer{};
  const std::optional<catalog_handover> handover = read_boot_catalog(*image, buffer, out);
  if (!handover) return 0;
  return patch_image(*image, buffer, *handover, out, options);
}

}  // namespace vorlin
