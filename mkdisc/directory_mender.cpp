#include "mkdisc/directory_mender.h"

#include <cstring>

#include "base/endian.h"
#include "disc/el_torito.h"
#include "disc/iso9660_layout.h"

namespace vorlin {

namespace {

using namespace iso9660_layout;

constexpr std::uint32_t sector_bytes = static_cast<std::uint32_t>(iso_sector_size);
constexpr std::size_t shortest_record = 34;
constexpr std::uint8_t nm_continues = 0x01;

std::uint32_t sectors_of(std::uint32_t bytes) { return (bytes + sector_bytes - 1) / sector_bytes; }

// The Rock Ridge name in a directory record's system use area, when the
// record holds all of it; otherwise the ISO 9660 name.
std::string name_of(const std::uint8_t* record, std::size_t length) {
  const std::size_t name_length = record[record_name_length_at];
  const std::string iso_name(reinterpret_cast<const char*>(record + record_name_at), name_length);
  std::size_t at = record_name_at + name_length + (name_length % 2 == 0 ? 1 : 0);
  while (at + susp_header_size <= length) {
    const std::size_t entry_length = record[at + susp_length_at];
    if (entry_length < susp_header_size || at + entry_length > length) break;
    if (record[at] == 'N' && record[at + 1] == 'M' && entry_length >= nm_name_at) {
      if ((record[at + nm_flags_at] & nm_continues) != 0) return iso_name;
      return std::string(reinterpret_cast<const char*>(record + at + nm_name_at), entry_length - nm_name_at);
    }
    at += entry_length;
  }
  return iso_name;
}

}  // namespace

directory_mender::step directory_mender::next(const std::uint8_t* sector) {
  step result;
  const std::uint32_t place = streamed_ + added_;
  ++streamed_;
  switch (phase_) {
    case phase::before_descriptor:
      if (place == first_descriptor_sector) read_descriptor(sector);
      return result;
    case phase::passing:
      return result;
    case phase::in_tree:
      break;
  }
  if (current_ && place < *current_ + folders_.at(*current_).sectors) {
    read_records(sector, folders_.at(*current_));
    return result;
  }
  // Behind the current folder's records: its continuation areas, until the
  // next folder or the path table begins.
  const std::uint32_t start = next_start();
  const bool is_folder = start != path_table_;
  if (is_folder ? starts_folder(sector, start) : starts_path_table(sector)) {
    if (start < place) {
      phase_ = phase::passing;  // nothing to follow: the tree is not where it was reckoned
      return result;
    }
    result.zeros_before = start - place;
    added_ += result.zeros_before;
    if (!is_folder) {
      phase_ = phase::passing;
      return result;
    }
    current_ = start;
    read_records(sector, folders_.at(start));
    return result;
  }
  if (place >= start) {
    // The reckoned room is used up and the next structure has not begun.
    if (current_) result.overlong_folder = folders_.at(*current_).path;
    phase_ = phase::passing;
  }
  return result;
}

void directory_mender::read_descriptor(const std::uint8_t* sector) {
  if (sector[descriptor_type_at] != primary_type ||
      std::memcmp(sector + descriptor_standard_id_at, iso_standard_id.data(), iso_standard_id.size()) != 0) {
    phase_ = phase::passing;
    return;
  }
  const std::uint8_t* root = sector + root_record_at;
  root_ = load_le32(root + record_extent_at);
  path_table_ = load_le32(sector + path_table_l_at);
  folders_[root_] = {sectors_of(load_le32(root + record_data_length_at)), ""};
  phase_ = phase::in_tree;
}

std::uint32_t directory_mender::next_start() const {
  const auto after = current_ ? folders_.upper_bound(*current_) : folders_.begin();
  if (after == folders_.end() || after->first > path_table_) return path_table_;
  return after->first;
}

// A folder's first sector begins with its "." record, which names the
// folder's own place; continuation areas begin with a two-letter entry.
bool directory_mender::starts_folder(const std::uint8_t* sector, std::uint32_t start) const {
  return sector[record_length_at] >= shortest_record && sector[1] == 0 &&
         load_le32(sector + record_extent_at) == start && (sector[record_flags_at] & directory_flag) != 0 &&
         sector[record_name_length_at] == 1 && sector[record_name_at] == 0;
}

// The L path table begins with the root's record: a one-byte name 0, the
// root's place and parent number 1.
bool directory_mender::starts_path_table(const std::uint8_t* sector) const {
  return sector[path_record_name_length_at] == 1 && sector[1] == 0 &&
         load_le32(sector + path_record_extent_at) == root_ && load_le16(sector + path_record_parent_at) == 1 &&
         sector[path_record_name_at] == 0;
}

// Records do not cross sectors; a zero length ends those of a sector.
void directory_mender::read_records(const std::uint8_t* sector, const folder& parent) {
  std::size_t at = 0;
  while (at < sector_bytes) {
    const std::size_t length = sector[at + record_length_at];
    if (length == 0) break;
    if (length < shortest_record || at + length > sector_bytes) {
      phase_ = phase::passing;  // no records that libisofs writes
      return;
    }
    const std::uint8_t* record = sector + at;
    const bool self_or_parent = record[record_name_length_at] == 1 && record[record_name_at] <= 1;
    if ((record[record_flags_at] & directory_flag) != 0 && !self_or_parent) {
      const std::uint32_t start = load_le32(record + record_extent_at);
      folders_[start] = {sectors_of(load_le32(record + record_data_length_at)),
                         parent.path + "/" + name_of(record, length)};
    }
    at += length;
  }
}

}  // namespace vorlin
