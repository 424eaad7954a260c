#include "boot/classify_input.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "base/endian.h"
#include "base/platform_file.h"
#include "disc/boot_layout.h"
#include "disc/console_disc.h"
#include "disc/dol_header.h"
#include "disc/elf_to_dol.h"
#include "image/boot_header_image.h"

namespace vorlin {

namespace {

// The console's magic word, where a disc header carries it.
constexpr layout::field disc_magic =
    *layout::find_field(layout::block_fields, {"disc_header", "disc_magic"});
// The apploader header's fields that the boot ROM reads.
constexpr layout::field apploader_date =
    *layout::find_field(layout::block_fields, {"apploader_header", "date"});
constexpr layout::field apploader_entry =
    *layout::find_field(layout::block_fields, {"apploader_header", "apploader_entry"});
constexpr layout::field apploader_size =
    *layout::find_field(layout::block_fields, {"apploader_header", "apploader_size"});
// The first volume descriptor's standard identifier, in sector 16.
constexpr std::size_t volume_standard_id_at = system_area_size + descriptor_standard_id_at;
constexpr std::size_t first_descriptor_end = system_area_size + iso_sector_size;

// "YYYY/MM/DD" followed by zero bytes to the end of the 16-byte field.
bool is_apploader_date(const std::uint8_t* field) {
  static constexpr char pattern[] = "dddd/dd/dd";
  for (std::size_t i = 0; i < apploader_date.size; ++i) {
    const char want = i < sizeof pattern - 1 ? pattern[i] : '\0';
    const unsigned char c = field[i];
    if (want == 'd' ? std::isdigit(c) == 0 : c != static_cast<unsigned char>(want)) return false;
  }
  return true;
}

bool is_bare_dol(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < dol_header_size) return false;
  const std::span<const std::uint8_t, dol_header_size> header(bytes.data(), dol_header_size);
  return dol_header_is_recognised(dol_header_decode(header));
}

// A patched disc of any build: the boot header image itself; a disc header
// with the console's magic word, whatever its apploader header holds (the
// boot ROM reads no date, and the run tells what is wrong with an entry or
// a size); or an apploader header whose date, size and entry the boot ROM
// can use, as a disc without a disc header has. The date tells the last
// from a hybrid image's system area, whose bytes there may be anything.
// A disc header starts with its game code, in letters and digits, where a
// DOL keeps the offset 0x100: the magic word's place in a DOL is a data
// segment's offset, and a DOL that holds it there stays a DOL.
bool is_patched_image(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() >= boot_area_size &&
      std::equal(boot_header_image.begin(), boot_header_image.end(), bytes.begin()))
    return true;
  if (bytes.size() < apploader_header_offset + apploader_header_size) return false;
  if (has_disc_magic(bytes) && !is_bare_dol(bytes)) return true;
  const std::uint32_t entry = load_be32(&bytes[apploader_entry.offset]);
  const std::uint32_t size = load_be32(&bytes[apploader_size.offset]);
  return is_apploader_date(&bytes[apploader_date.offset]) && size != 0 &&
         size <= main_memory_end - apploader_load_address &&
         entry >= apploader_load_address && entry - apploader_load_address < size;
}

// An ISO 9660 image keeps its first volume descriptor in sector 16.
bool is_iso_9660(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < first_descriptor_end) return false;
  return std::equal(iso_standard_id.begin(), iso_standard_id.end(), bytes.begin() + volume_standard_id_at);
}

// A hybrid image keeps an MBR, a partition map or an HFS volume there.
bool system_area_is_empty(const std::vector<std::uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.begin() + system_area_size, [](std::uint8_t b) { return b == 0; });
}

// El Torito's boot record at sector 17, which names the boot catalog; an
// image authored without a boot image has another descriptor there, most
// often the set terminator.
bool has_boot_record(const std::vector<std::uint8_t>& bytes) {
  const std::size_t at = static_cast<std::size_t>(sector_offset(boot_record_sector));
  if (bytes.size() < at + iso_sector_size) return false;
  const boot_record record = decode_boot_record(iso_sector_bytes(bytes.data() + at, iso_sector_size));
  return record.indicator == boot_record_type && record.names_el_torito;
}

}  // namespace

// Anything but a regular file is named from its path: platform_file refuses
// to open a FIFO, a device or a socket (a FIFO would keep the open waiting
// for a writer, and neither has a disc in it), and the user should learn
// why, not just that it cannot be opened.
std::optional<std::string> not_a_regular_file(const std::string& path) {
  const std::optional<file_type> type = type_of_path(path.c_str());
  if (!type) return std::nullopt;  // opening it says what is wrong
  switch (*type) {
    case file_type::regular: return std::nullopt;
    case file_type::directory: return path + " is a directory, not a regular file";
    case file_type::fifo: return path + " is a FIFO, not a regular file";
    case file_type::character_device: return path + " is a character device, not a regular file";
    case file_type::block_device: return path + " is a block device, not a regular file";
    case file_type::socket: return path + " is a socket, not a regular file";
    case file_type::other: break;
  }
  return path + " is not a regular file";
}

bool has_disc_magic(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= disc_magic.offset + disc_magic.size &&
         load_be32(&bytes[disc_magic.offset]) == disc_magic.number;
}

input_kind classify(const std::vector<std::uint8_t>& start) {
  if (is_patched_image(start)) return input_kind::image;
  if (is_iso_9660(start)) return input_kind::unpatched_iso;
  if (starts_as_elf(start)) return input_kind::elf;
  if (is_bare_dol(start)) return input_kind::bare_dol;
  return input_kind::neither;
}

std::string unpatched_iso_reason(const std::string& path, const std::vector<std::uint8_t>& start) {
  if (!system_area_is_empty(start))
    return path + " is an ISO image that is not patched, and its system area (the first 32 KiB) is "
                  "not empty, as in a hybrid image with an MBR or HFS: vorlin -f refuses it";
  if (!has_boot_record(start))
    return path + " is an ISO image without an El Torito boot catalog, so it names no program to boot and "
                  "vorlin -f cannot patch it: author it again with the DOL as a no-emulation boot image "
                  "(xorriso -as mkisofs -b PROGRAM.dol -no-emul-boot, or genisoimage -b PROGRAM.dol "
                  "-no-emul-boot), or make the disc with vorlin-mkdisc";
  return path + " is an ISO image that is not patched yet: vorlin -f patches it";
}

}  // namespace vorlin
