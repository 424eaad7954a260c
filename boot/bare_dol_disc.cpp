#include "boot/bare_dol_disc.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/endian.h"
#include "disc/dol_header.h"
#include "image/boot_header_image.h"
#include "disc/console_disc.h"
#include "disc/el_torito.h"

namespace vorlin {

namespace {

constexpr std::size_t descriptor_type_at = 0x00;
constexpr std::size_t descriptor_standard_id_at = 0x01;
constexpr std::size_t descriptor_version_at = 0x06;
constexpr std::uint8_t set_terminator_type = 255;
constexpr std::string_view standard_id = "CD001";
constexpr std::uint8_t header_id = 1;
constexpr std::uint8_t key_55 = 0x55;
constexpr std::uint8_t key_aa = 0xAA;
constexpr std::uint8_t no_emulation = 0;

std::uint8_t* sector_at(std::vector<std::uint8_t>& disc, std::uint32_t sector) {
  return disc.data() + sector_offset(sector);
}

void put_text(std::uint8_t* at, std::string_view text) { std::memcpy(at, text.data(), text.size()); }

// The fields that the patcher and the apploader read, as authoring tools
// write them; the rest of both descriptors stays zero.
void put_descriptors(std::vector<std::uint8_t>& disc) {
  std::uint8_t* record = sector_at(disc, boot_record_sector);
  record[descriptor_type_at] = 0;  // boot record
  put_text(record + descriptor_standard_id_at, standard_id);
  record[descriptor_version_at] = 1;
  put_text(record + boot_record_system_id_at, el_torito_system_id);
  store_le32(record + boot_record_catalog_sector_at, bare_dol_catalog_sector);

  std::uint8_t* terminator = sector_at(disc, boot_record_sector + 1);
  terminator[descriptor_type_at] = set_terminator_type;
  put_text(terminator + descriptor_standard_id_at, standard_id);
  terminator[descriptor_version_at] = 1;
}

void put_catalog(std::vector<std::uint8_t>& disc, std::uint16_t sector_count) {
  std::uint8_t* catalog = sector_at(disc, bare_dol_catalog_sector);
  catalog[validation_header_id_at] = header_id;
  catalog[validation_key_55_at] = key_55;
  catalog[validation_key_aa_at] = key_aa;
  // The checksum word, still zero, makes the entry's words add up to zero.
  const std::uint16_t sum = validation_entry_sum(iso_sector_bytes(catalog, iso_sector_size));
  store_le16(catalog + validation_checksum_at, static_cast<std::uint16_t>(0x10000u - sum));

  catalog[default_boot_indicator_at] = bootable_indicator;
  catalog[default_media_type_at] = no_emulation;
  store_le16(catalog + default_sector_count_at, sector_count);
  store_le32(catalog + default_load_rba_at, bare_dol_sector);
}

}  // namespace

std::optional<bare_dol_disc> build_bare_dol_disc(std::span<const std::uint8_t> dol) {
  // The same count the patcher stores: the header's total size in whole sectors.
  const std::span<const std::uint8_t, dol_header_size> header_bytes(dol.data(), dol_header_size);
  const std::uint64_t count = dol_virtual_sector_count(dol_total_size(dol_header_decode(header_bytes)));
  if (count > largest_virtual_sector_count) return std::nullopt;

  bare_dol_disc disc;
  disc.sector_count = static_cast<std::uint16_t>(count);
  disc.head.assign(static_cast<std::size_t>(sector_offset(bare_dol_sector)), 0);
  std::copy(boot_header_image.begin(), boot_header_image.end(), disc.head.begin());
  put_descriptors(disc.head);
  put_catalog(disc.head, disc.sector_count);
  return disc;
}

bare_dol_disc_reader::bare_dol_disc_reader(std::vector<std::uint8_t> head, platform_file dol_file,
                                           std::uint64_t dol_bytes, std::uint64_t disc_size)
    : head_(std::move(head)),
      dol_file_(std::move(dol_file)),
      dol_bytes_(dol_bytes),
      size_(std::max(disc_size, head_.size() + dol_bytes)) {}

// The request in up to three pieces: the head, the file, the zeros behind.
bool bare_dol_disc_reader::read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
  if (offset > size_ || count > size_ - offset) return false;
  if (count == 0) return true;  // the buffer may be null
  const std::uint64_t end = offset + count;
  const std::uint64_t head_end = head_.size();
  const std::uint64_t file_end = head_end + dol_bytes_;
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
  const bool read = dol_file_.seek_to(static_cast<std::int64_t>(offset)) &&
                    dol_file_.read(buffer, count) == count;
  if (!read) file_failed_ = true;
  return read;
}

}  // namespace vorlin
