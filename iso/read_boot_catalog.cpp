#include "iso/read_boot_catalog.h"

#include <algorithm>
#include <cinttypes>

#include "disc/boot_area.h"
#include "image/boot_header_image.h"
#include "iso/job_output.h"

namespace vorlin {

namespace {

// Messages, each printed as a line.
constexpr const char* not_an_iso = "This is NOT a valid ISO file";
constexpr const char* header_corrupt = "ISO header is corrupt!";
constexpr const char* image_corrupt = "ISO Image is corrupt!";
constexpr const char* unknown_specification = "Unknown specification ... aborting";
constexpr const char* unknown_version = "Unknown version ... aborting";
constexpr const char* invalid_header_id = "Invalid header id ... aborting";
constexpr const char* invalid_key = "Invalid key ... aborting";
constexpr const char* checksum_error = "Checksum error ... aborting";
constexpr const char* not_bootable = "Non bootable image ... aborting";
constexpr const char* catalog_not_found = "Cannot find boot catalog ... aborting";
constexpr const char* catalog_unreadable = "Error reading boot catalog";
constexpr const char* boot_record_title = "Boot Record Information";
constexpr const char* catalog_title = "Boot Catalog Information";

// The job writes the boot header image last, in one write. A run stopped
// inside that write (killed, or the machine lost power) leaves a system area
// in which some of the block's bytes have reached the file and the rest are
// still zero, not necessarily from the front. Every byte is then either zero
// or the block's own byte at that place: the next run takes it as not yet
// patched and finishes the job. A system area that holds anything else is
// somebody's data, and is refused.
bool holds_only_zeros_and_boot_header_bytes(const system_area_bytes& buffer) {
  for (std::size_t at = 0; at < buffer.size(); ++at)
    if (buffer[at] != 0 && buffer[at] != boot_header_image[at]) return false;
  return true;
}

// A system area that this project wrote: the standard boot header image, or
// a boot area that vorlin-mkdisc made with an identity of its own. Such a
// block is exactly what the builder makes from the identity fields read back
// from the block itself, with the apploader body that the standard image
// carries. An ordinary system area (a partition table, a hybrid boot record)
// never is: it would have to hold the disc magic, the FST, the banner's
// structure and the whole apploader body byte for byte, and zeros everywhere
// else. A patch stopped inside its description would pass that rebuild (a
// shorter description), so a block holding only zeros and bytes of the
// standard image is ours only when it is the whole of it (otherwise it is a
// stopped patch, finished by the next run); vorlin-mkdisc never makes such a
// block.
bool is_marrowby_boot_area(const system_area_bytes& buffer) {
  if (std::equal(buffer.begin(), buffer.end(), boot_header_image.begin())) return true;
  if (holds_only_zeros_and_boot_header_bytes(buffer)) return false;
  return is_boot_area_of_its_identity(buffer, apploader_body_of(boot_header_image));
}

// Reads, prints and checks sector 17; gives the catalog's byte offset.
std::optional<std::int64_t> check_boot_record(platform_file& image, std::FILE* out) {
  std::array<std::uint8_t, iso_sector_size> sector{};
  if (!image.seek_to(sector_offset(boot_record_sector)) ||
      image.read(sector.data(), sector.size()) != sector.size()) {
    print_line(out, image_corrupt);
    return std::nullopt;
  }
  // The text views point into `sector`, which outlives them.
  const boot_record record = decode_boot_record(sector);
  if (record.indicator != 0) {
    std::fprintf(out, "Unknown El Torito boot record id [%d]\n", record.indicator);
    return std::nullopt;
  }
  print_line(out, boot_record_title);
  print_field(out, "CD ID      : ", record.standard_id);
  print_field(out, "System ID  : ", record.system_id);
  if (!record.names_el_torito) {
    print_line(out, unknown_specification);
    return std::nullopt;
  }
  std::fprintf(out, "Version    : %d\n", record.version);
  if (record.version != 1) {
    print_line(out, unknown_version);
    return std::nullopt;
  }
  const std::int64_t catalog_offset = sector_offset(record.catalog_sector);
  std::fprintf(out, "Catalog at : 0x%" PRIX64 "\n\n", static_cast<std::uint64_t>(catalog_offset));
  return catalog_offset;
}

// Checks the validation entry; prints its fields on the way.
bool check_validation_entry(iso_sector_bytes catalog, std::FILE* out) {
  const validation_entry entry = decode_validation_entry(catalog);
  print_line(out, catalog_title);
  std::fprintf(out, "Header ID  : %d\n", entry.header_id);
  if (entry.header_id != 1) {
    print_line(out, invalid_header_id);
    return false;
  }
  print_field(out, "Platform ID: ", platform_name(entry.platform_id));
  print_field(out, "Maker      : ", entry.id_string);
  std::fprintf(out, "Checksum   : 0x%04X\n", entry.checksum);
  std::fprintf(out, "Key        : 0x%02X%02X\n", entry.key_55, entry.key_aa);
  if (!validation_keys_are_valid(entry)) {
    print_line(out, invalid_key);
    return false;
  }
  if (!validation_checksum_is_valid(catalog)) {
    print_line(out, checksum_error);
    return false;
  }
  return true;
}

// Checks the default entry; prints its fields on the way.
bool check_default_entry(const default_entry& entry, std::FILE* out) {
  if (entry.boot_indicator != bootable_indicator) {
    print_field(out, "Bootable   : ", "No");
    print_line(out, not_bootable);
    return false;
  }
  print_field(out, "Bootable   : ", "Yes");
  print_field(out, "Boot media : ", media_type_name(entry.media_type));
  // The count is shown before the load segment, though it lies behind it.
  std::fprintf(out, "Sectors    : 0x%04X\n", entry.sector_count);
  std::fprintf(out, "Segment    : 0x%04X\n", entry.load_segment);
  std::fprintf(out, "RBA        : 0x%08" PRIX32 "\n", entry.load_rba);
  return true;
}

}  // namespace

std::optional<system_area> read_system_area(platform_file& image, std::FILE* out) {
  system_area area;
  if (!image.seek_to(0) || image.read(area.bytes.data(), area.bytes.size()) != area.bytes.size()) {
    print_line(out, not_an_iso);
    return std::nullopt;
  }
  area.ours = is_marrowby_boot_area(area.bytes);
  if (!area.ours && !holds_only_zeros_and_boot_header_bytes(area.bytes)) {
    print_line(out, header_corrupt);
    return std::nullopt;
  }
  return area;
}

std::optional<boot_catalog> read_boot_catalog(platform_file& image, std::FILE* out) {
  const std::optional<std::int64_t> catalog_offset = check_boot_record(image, out);
  if (!catalog_offset) return std::nullopt;

  if (!image.seek_to(*catalog_offset)) {
    print_line(out, catalog_not_found);
    return std::nullopt;
  }
  boot_catalog catalog;
  catalog.offset = *catalog_offset;
  if (image.read(catalog.sector.data(), catalog.sector.size()) != catalog.sector.size()) {
    print_line(out, catalog_unreadable);
    return std::nullopt;
  }
  if (!check_validation_entry(catalog.sector, out)) return std::nullopt;
  catalog.entry = decode_default_entry(catalog.sector);
  if (!check_default_entry(catalog.entry, out)) return std::nullopt;
  return catalog;
}

}  // namespace vorlin
