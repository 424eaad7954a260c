#include "fuzz/patch_iso_properties.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "base/endian.h"
#include "disc/boot_area.h"
#include "disc/boot_check.h"
#include "disc/dol_header.h"
#include "image/boot_header_image.h"

namespace vorlin::fuzz {

namespace {

constexpr std::uint64_t sector = 2048;
constexpr std::size_t system_area = 16 * sector;

// Every message by which the job may stop; each ends the output.
constexpr std::array<std::string_view, 22> failure_endings = {
    "This is NOT a valid ISO file\n",
    "This is already a marrowby bootable image!\n",
    "ISO header is corrupt!\n",
    "ISO Image is corrupt!\n",
    "Unknown specification ... aborting\n",
    "Unknown version ... aborting\n",
    "Cannot find boot catalog ... aborting\n",
    "Error reading boot catalog\n",
    "Invalid header id ... aborting\n",
    "Invalid key ... aborting\n",
    "Checksum error ... aborting\n",
    "No\nNon bootable image ... aborting\n",
    "Error scanning DOL file ... aborting\n",
    "Error reading DOL header ... aborting\n",
    "Boot image is not a DOL ... aborting\n",
    "DOL is too large for a boot catalog entry ... aborting\n",
    "Boot catalog or DOL lies past the end of a console disc ... aborting\n",
    "Error updating ISO ... aborting\n",
    "Error writing boot catalog ... aborting\n",
    "Error finding the size of the ISO ... aborting\n",
    "Error padding ISO, the disk may be full ... aborting\n",
    "Error closing ISO, the disk may be full ... aborting\n",
};

bool ends_with(const std::string& text, std::string_view ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

bool ends_with_failure(const std::string& out) {
  for (const std::string_view ending : failure_endings)
    if (ends_with(out, ending)) return true;
  // The apploader's text, without its line break, inside the refusal line.
  const std::size_t last_line = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
  const std::string_view line = std::string_view(out).substr(last_line == std::string::npos ? 0 : last_line + 1);
  if (line.ends_with(" ... aborting\n") &&
      (line.starts_with("DOL will not boot from this disc: ") || line.starts_with("ISO image is cut short: ") ||
       line.starts_with("This is a disc of vorlin-mkdisc, but ") ||
       line.starts_with("This is a marrowby bootable image, but its DOL ends at byte ")))
    return true;
  // "Unknown El Torito boot record id [%d]\n" is the only output after the
  // banner, or after the line that says a disc patched before is damaged.
  std::string_view rest = out;
  for (const std::string_view damaged :
       {"This is a marrowby bootable image, but its boot structures are damaged:\n",
        "This is a disc of vorlin-mkdisc, but its boot structures are damaged (vorlin-mkdisc can make the disc "
        "again):\n"})
    if (rest.starts_with(damaged)) rest.remove_prefix(damaged.size());
  for (int id = 1; id <= 255; ++id)
    if (rest == "Unknown El Torito boot record id [" + std::to_string(id) + "]\n") return true;
  return false;
}

std::string format(const char* pattern, auto... values) {
  char line[160];
  std::snprintf(line, sizeof line, pattern, values...);
  return line;
}

// Where the image's structures are, as far as they lie inside the image.
struct layout {
  std::uint64_t catalog = 0;  // byte offset of the catalog's first sector
  std::uint64_t dol = 0;      // byte offset of the DOL header
  std::uint64_t dol_size = 0;  // the furthest end of a segment's file bytes, at least 256
};

// Follows the pointers in the image: boot record to catalog, catalog to DOL header. Each target is
// tested against the image size before it is read, and nothing is returned as soon as one does not
// fit.
std::optional<layout> find_layout(std::span<const std::uint8_t> image) {
  const std::uint64_t boot_record = 17 * sector;
  if (image.size() < boot_record + sector) return std::nullopt;
  layout where;
  where.catalog = std::uint64_t{load_le32(&image[boot_record + 0x47])} * sector;
  // A 32-bit sector number times 2048 stays below 2^43, so neither the product nor this sum can
  // wrap in 64 bits.
  if (where.catalog + sector > image.size()) return std::nullopt;
  where.dol = std::uint64_t{load_le32(&image[where.catalog + 0x28])} * sector;
  if (where.dol + 256 > image.size()) return std::nullopt;
  where.dol_size = 256;
  // The header's 256 bytes are already known to be present, and the last length read here ends at
  // 0xD8.
  for (std::uint64_t k = 0; k < 18; ++k) {
    const std::uint32_t length = load_be32(&image[where.dol + 0x90 + 4 * k]);
    if (length != 0)
      where.dol_size = std::max<std::uint64_t>(where.dol_size, std::uint64_t{load_be32(&image[where.dol + 4 * k])} + length);
  }
  return where;
}

std::string check_refusal(std::span<const std::uint8_t> image, const job_run& run) {
  if (!ends_with_failure(run.out)) return "returned 0 without one of its failure messages last";
  if (run.out.find("GC Bootable image created successfully.") != std::string::npos)
    return "returned 0 after reporting success";
  // Comparing both ranges by their ends makes a file that grew or shrank count as changed too.
  if (!std::equal(image.begin(), image.end(), run.file_after.begin(), run.file_after.end()))
    return "returned 0 but changed the image";
  return {};
}

// What the console needs of the image's El Torito structures and DOL, as
// the job must have found them before it wrote: the catalog's byte offset
// and the count it must record. Empty text when they are sound.
std::string check_bootable(std::span<const std::uint8_t> image, layout& where, std::uint64_t& count) {
  const std::optional<layout> found = find_layout(image);
  if (!found) return "patched an image whose catalog or DOL header lies outside it";
  where = *found;
  const dol_header header =
      dol_header_decode(std::span<const std::uint8_t, dol_header_size>(&image[where.dol], dol_header_size));
  if (!dol_header_is_recognised(header)) return "patched an image whose boot image is not a DOL";
  const std::uint64_t sectors = (where.dol_size + sector - 1) / sector;
  count = sectors * 4;
  if (count > 0xFFFF) return "patched an image whose DOL is too large for the sector count";
  if (where.catalog + sector > std::uint64_t{console_disc_size} ||
      where.dol + count * 512 > std::uint64_t{console_disc_size})
    return "patched an image whose catalog or DOL lies past the end of a console disc";
  if (const auto refusal = dol_boot_refusal(header, static_cast<std::uint32_t>(count * 512)))
    return "patched an image whose DOL the apploader refuses: " + std::string(*refusal);
  return {};
}

// The file after the run: `system_area_after` over the system area, the
// count in the catalog, every other byte of the image as it was, and zeros
// up to the disc size.
std::string check_written(std::span<const std::uint8_t> image, const patch_options& options, const job_run& run,
                          std::span<const std::uint8_t> system_area_after, const layout& where,
                          std::uint64_t count) {
  const std::uint64_t final_size = std::max<std::uint64_t>(image.size(), std::uint64_t(options.disc_size));
  const std::vector<std::uint8_t>& after = run.file_after;
  if (after.size() != final_size) return "the image is " + std::to_string(after.size()) + " bytes long";
  if (!std::equal(system_area_after.begin(), system_area_after.end(), after.begin()))
    return "the system area is not the boot header image";
  const std::uint64_t count_at = where.catalog + 0x26;
  if (load_le16(&after[count_at]) != count) return "the catalog's sector count is wrong";
  for (std::uint64_t i = system_area; i < image.size(); ++i)
    if ((i != count_at && i != count_at + 1) && after[i] != image[i])
      return "byte " + std::to_string(i) + " of the original image changed";
  if (std::any_of(after.begin() + static_cast<std::ptrdiff_t>(image.size()), after.end(),
                  [](std::uint8_t b) { return b != 0; }))
    return "the padding is not all zeros";
  return {};
}

std::string padding_line(std::span<const std::uint8_t> image, const patch_options& options) {
  const std::uint64_t final_size = std::max<std::uint64_t>(image.size(), std::uint64_t(options.disc_size));
  return final_size > image.size()
             ? format("Padding with %llu bytes ...Done.\n", static_cast<unsigned long long>(final_size - image.size()))
             : "";
}

std::string check_patch(std::span<const std::uint8_t> image, const patch_options& options,
                        const job_run& run) {
  // Empty, or holding zeros and part of the block as a run stopped in its
  // last write leaves it.
  if (image.size() < system_area ||
      std::equal(boot_header_image.begin(), boot_header_image.end(), image.begin()))
    return "patched an image whose system area is not empty";
  for (std::uint64_t i = 0; i < system_area; ++i)
    if (image[i] != 0 && image[i] != boot_header_image[i])
      return "patched an image whose system area is not empty";
  layout where;
  std::uint64_t count = 0;
  if (std::string fault = check_bootable(image, where, count); !fault.empty()) return fault;

  const std::uint64_t sectors = count / 4;
  const std::string size_lines =
      format("DOL Size   : 0x%08llX [%08llX]\nDOL Sectors: 0x%08llX\n\n",
             static_cast<unsigned long long>(where.dol_size),
             static_cast<unsigned long long>(sectors * sector), static_cast<unsigned long long>(count));
  if (run.out.find(size_lines) == std::string::npos)
    return "the DOL size lines are missing or wrong; expected:\n" + size_lines;
  // Appended piece by piece: GCC 12 at -O3 sees an overlapping copy in
  // "\n" + a temporary that is not there.
  std::string last_line = "\n";
  last_line += padding_line(image, options);
  if (!ends_with(run.out, last_line) ||
      run.out.find("Updating ISO for Nintendo GameCube.\nGC Bootable image created successfully.\n\n") ==
          std::string::npos)
    return "the success lines are missing or wrong";
  return check_written(image, options, run, boot_header_image, where, count);
}

// A disc patched before that was finished: only its padding or its
// catalog's count was missing, and only they were written.
std::string check_finish(std::span<const std::uint8_t> image, const patch_options& options, const job_run& run) {
  layout where;
  std::uint64_t count = 0;
  if (std::string fault = check_bootable(image, where, count); !fault.empty()) return fault;
  const std::uint16_t recorded = load_le16(&image[where.catalog + 0x26]);
  const std::string expected =
      "This is a marrowby bootable image, but not a whole one: finishing it.\n" +
      (recorded != count ? format("Sectors    : 0x%04X, now 0x%04X\n", recorded, static_cast<unsigned>(count))
                         : std::string()) +
      padding_line(image, options);
  if (run.out != expected) return "the finishing lines are wrong; expected:\n" + expected;
  return check_written(image, options, run, image.first(system_area), where, count);
}

}  // namespace

patch_options options_from_byte(std::uint8_t byte) {
  patch_options options;
  options.padding = (byte & 1) != 0 ? padding_way::hole : padding_way::appended_zeros;
  // 96 KiB and up, in steps that leave a part block at the end of the padding.
  options.disc_size = 96 * 1024 + std::int64_t{byte >> 1} * 4099;
  return options;
}

std::string patch_iso_violation(std::span<const std::uint8_t> image, const patch_options& options,
                                const job_run& run) {
  if (run.result == 0) return check_refusal(image, run);
  if (run.result == 1) {
    // Ours: the standard block, or a block of its own identity that is not
    // what a stopped write of the standard block leaves (zeros and its bytes).
    const bool patched_before =
        image.size() >= system_area &&
        (std::equal(boot_header_image.begin(), boot_header_image.end(), image.begin()) ||
         (!holds_only_bytes_of(image.first<system_area>(), boot_header_image) &&
          is_boot_area_of_its_identity(image.first<system_area>(), apploader_body_of(boot_header_image))));
    return patched_before ? check_finish(image, options, run) : check_patch(image, options, run);
  }
  return "result " + std::to_string(run.result);
}

}  // namespace vorlin::fuzz
