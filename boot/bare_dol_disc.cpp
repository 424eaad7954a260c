/*
 * Presents a bare DOL file as a bootable disc. build_bare_dol_disc makes the head in memory: boot
 * header, descriptors and a catalog whose default entry points at the sector where the DOL starts.
 * bare_dol_disc_reader then serves reads from that head, from the DOL file behind it and from
 * zeros up to the disc's size, so the DOL is never copied into the head.
 */
#include "boot/bare_dol_disc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "disc/dol_header.h"
#include "image/boot_header_image.h"
#include "disc/console_disc.h"
#include "disc/el_torito.h"

namespace vorlin {

namespace {

writable_iso_sector sector_at(std::vector<std::uint8_t>& disc, std::int64_t sector) {
  return writable_iso_sector(disc.data() + sector_offset(static_cast<std::uint32_t>(sector)), iso_sector_size);
}

// The rest of the descriptors and of the catalog's sector stays zero.
void put_descriptors(std::vector<std::uint8_t>& disc) {
  encode_boot_record(sector_at(disc, boot_record_sector), bare_dol_catalog_sector);
  encode_set_terminator(sector_at(disc, boot_record_sector + 1));
}

void put_catalog(std::vector<std::uint8_t>& disc, std::uint16_t sector_count) {
  const writable_iso_sector catalog = sector_at(disc, bare_dol_catalog_sector);
  encode_validation_entry(catalog);
  default_entry entry;
  entry.boot_indicator = bootable_indicator;
  entry.media_type = no_emulation_media;
  entry.sector_count = sector_count;
  entry.load_rba = bare_dol_sector;
  encode_default_entry(catalog, entry);
}

}  // namespace

// The caller must pass at least dol_header_size bytes, since the header is decoded without a
// length check.
std::optional<bare_dol_disc> build_bare_dol_disc(std::span<const std::uint8_t> dol) {
  // The same count the patcher stores: the header's total size in whole sectors.
  const std::span<const std::uint8_t, dol_header_size> header_bytes(dol.data(), dol_header_size);
  const std::uint64_t count = dol_virtual_sector_count(dol_total_size(dol_header_decode(header_bytes)));
  // The catalog holds the count in 16 bits, so a larger one has to be refused before the cast
  // below.
  if (count > largest_virtual_sector_count) return std::nullopt;

  bare_dol_disc disc;
  disc.sector_count = static_cast<std::uint16_t>(count);
  // The head ends exactly where the DOL's first sector begins, which lets the reader put the file
  // straight behind it.
  disc.head.assign(static_cast<std::size_t>(sector_offset(bare_dol_sector)), 0);
  std::copy(boot_header_image.begin(), boot_header_image.end(), disc.head.begin());
  put_descriptors(disc.head);
  put_catalog(disc.head, disc.sector_count);
  return disc;
}

// The size is taken from head_ because the parameter has been moved from by then. A disc_size too
// small for head and DOL is raised to fit both.
bare_dol_disc_reader::bare_dol_disc_reader(std::vector<std::uint8_t> head, platform_file dol_file,
                                           std::uint64_t dol_bytes, std::uint64_t disc_size)
    : head_(std::move(head)),
      dol_file_(std::move(dol_file)),
      dol_bytes_(dol_bytes),
      size_(std::max(disc_size, head_.size() + dol_bytes)) {}

// The request in up to three pieces: the head, the file, the zeros behind.
bool bare_dol_disc_reader::read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
  // Compares by subtraction because offset + count could wrap around. With a size of 100 and an
  // offset of 90, a count of 20 exceeds the 10 left and is refused.
  if (offset > size_ || count > size_ - offset) return false;
  if (count == 0) return true;  // the buffer may be null
  const std::uint64_t end = offset + count;
  const std::uint64_t head_end = head_.size();
  const std::uint64_t file_end = head_end + dol_bytes_;
  // With a head of 100 bytes, a DOL of 50 and a size of 200, reading 80 bytes at 90 takes 10 from
  // the head, 50 from the file's start and 20 zeros.
  std::uint64_t at = offset;
  if (at < head_end) {
    const std::uint64_t piece = std::min(end, head_end) - at;
    std::memcpy(buffer, head_.data() + at, static_cast<std::size_t>(piece));
    at += piece;
  }
  if (at < end && at < file_end) {
    const std::uint64_t piece = std::min(end, file_end) - at;
    if (!read_file(at - head_end, buffer + (at - offset), static_cast<std::size_t>(piece))) return false;
    at += piece;
  }
  std::memset(buffer + (at - offset), 0, static_cast<std::size_t>(end - at));
  return true;
}

bool bare_dol_disc_reader::read_file(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
  // A read that merely meets the end of the file need not set errno, so an old value must not be
  // taken for its reason.
  errno = 0;
  const bool read = dol_file_.seek_to(static_cast<std::int64_t>(offset)) &&
                    dol_file_.read(buffer, count) == count;
  // Keeps the first failure only, so later ones cannot replace its cause.
  if (!read && !file_failed_) {
    file_failed_ = true;
    file_error_ = errno;
  }
  return read;
}

}  // namespace vorlin
