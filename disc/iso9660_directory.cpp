/*
 * Lists the files and directories of an ISO 9660 image as one flat vector. iso9660_entries scans
 * the volume descriptors for the primary one, records the root and starts read_directory, which
 * hands each record to take_record and is called back by it for subdirectories. A walk passes
 * through this recursion with the entries found so far and the directories already opened. Damaged
 * parts are skipped rather than reported, so the caller gets whatever could be read.
 */
#include "disc/iso9660_directory.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "base/endian.h"
#include "disc/el_torito.h"

namespace vorlin {

namespace {

// Volume descriptors, from sector 16 on, each a sector.
constexpr std::uint32_t first_descriptor_sector = 16;
constexpr std::uint32_t descriptor_sector_limit = 16;  // beyond this many, give up
constexpr std::uint8_t primary_descriptor = 1;
constexpr std::size_t root_record_at = 156;

// Directory record fields (both-endian numbers: the little-endian half is read).
constexpr std::size_t record_length_at = 0;
constexpr std::size_t record_extent_at = 2;
constexpr std::size_t record_size_at = 10;
constexpr std::size_t record_flags_at = 25;
constexpr std::size_t record_name_length_at = 32;
constexpr std::size_t record_name_at = 33;
constexpr std::size_t record_minimum_length = 34;
constexpr std::uint8_t flag_directory = 0x02;

// Rock Ridge's alternate name, a System Use entry "NM": signature, length,
// version, flags, then the name.
constexpr std::size_t susp_header_size = 4;
constexpr std::size_t nm_flags_at = 4;
constexpr std::uint8_t nm_continue = 0x01;

// ISO 9660 allows 8 levels; more, or a huge tree, is not a disc's.
constexpr int deepest_level = 8;
constexpr std::size_t most_entries = 100'000;
// A directory larger than this is not read.
constexpr std::uint32_t largest_directory = 16 * 1024 * 1024;

// `read` refers to the caller's function, so a walk must not outlive the iso9660_entries call that
// made it.
struct walk {
  const image_read& read;
  std::vector<iso9660_entry> entries;
  std::set<std::uint32_t> seen_directories;
};

// Joins the name pieces until an NM entry comes without the continue flag; the result is empty
// when there is no NM entry. A length under 4 ends the scan, since a zero length would never
// advance.
std::string rock_ridge_name(const std::uint8_t* system_use, std::size_t length) {
  std::string name;
  std::size_t at = 0;
  while (at + susp_header_size <= length) {
    const std::size_t entry_length = system_use[at + 2];
    if (entry_length < susp_header_size || at + entry_length > length) break;
    if (system_use[at] == 'N' && system_use[at + 1] == 'M' && entry_length > nm_flags_at) {
      // An NM entry of length 10 carries 10 - 4 - 1 = 5 name bytes, which start at its offset 5.
      name.append(reinterpret_cast<const char*>(system_use + at + nm_flags_at + 1), entry_length - nm_flags_at - 1);
      if ((system_use[at + nm_flags_at] & nm_continue) == 0) return name;
    }
    at += entry_length;
  }
  return name;
}

// "README.TXT;1" -> "README.TXT"; "DATA." -> "DATA".
std::string iso_name(std::string_view name) {
  if (const std::size_t version = name.find(';'); version != std::string_view::npos) name = name.substr(0, version);
  if (name.ends_with('.')) name.remove_suffix(1);
  return std::string(name);
}

void read_directory(walk& w, const std::string& path, std::uint32_t extent, std::uint32_t size, int level);

// One record of a directory: an entry, and for a directory its contents.
void take_record(walk& w, const std::string& parent, const std::uint8_t* record, std::size_t length, int level) {
  const std::size_t name_length = record[record_name_length_at];
  if (record_name_at + name_length > length) return;
  const std::uint8_t* name = record + record_name_at;
  if (name_length == 1 && (name[0] == 0 || name[0] == 1)) return;  // "." and ".."
  // A name of even length is followed by a pad byte, which keeps the system use area at an even
  // offset: 12 name bytes give 33 + 12 + 1 = 46, 11 give 44.
  const std::size_t system_use_at = record_name_at + name_length + (name_length % 2 == 0 ? 1 : 0);
  std::string own = system_use_at < length ? rock_ridge_name(record + system_use_at, length - system_use_at) : "";
  if (own.empty()) own = iso_name(std::string_view(reinterpret_cast<const char*>(name), name_length));

  iso9660_entry entry;
  entry.path = (parent == "/" ? "/" : parent + "/") + own;
  entry.extent = load_le32(record + record_extent_at);
  entry.size = load_le32(record + record_size_at);
  entry.directory = (record[record_flags_at] & flag_directory) != 0;
  // Pushed before the recursion, so a directory precedes its contents. The vector holds a copy
  // because it may reallocate while the recursion still uses entry.path by reference.
  w.entries.push_back(entry);
  if (entry.directory) read_directory(w, entry.path, entry.extent, entry.size, level + 1);
}

void read_directory(walk& w, const std::string& path, std::uint32_t extent, std::uint32_t size, int level) {
  // The root is level 1, so a directory at level 9 is listed but not opened. The insert stands
  // last, so one refused for its depth or size is not noted as seen.
  if (level > deepest_level || size > largest_directory || !w.seen_directories.insert(extent).second) return;
  std::vector<std::uint8_t> bytes(size);
  if (!w.read(static_cast<std::uint64_t>(sector_offset(extent)), bytes.data(), bytes.size())) return;
  // Records never cross a sector's end: a zero length byte ends the
  // records of its sector.
  std::size_t at = 0;
  while (at + record_minimum_length <= bytes.size() && w.entries.size() < most_entries) {
    const std::size_t length = bytes[at + record_length_at];
    const std::size_t sector_end = (at / iso_sector_size + 1) * iso_sector_size;
    if (length == 0) {
      at = sector_end;
      continue;
    }
    // With a bad length the next record in this sector cannot be found, so reading resumes at the
    // following sector.
    if (length < record_minimum_length || at + length > std::min(sector_end, bytes.size())) {
      at = sector_end;
      continue;
    }
    take_record(w, path, bytes.data() + at, length, level);
    at += length;
  }
}

}  // namespace

std::vector<iso9660_entry> iso9660_entries(const image_read& read) {
  walk w{read, {}, {}};
  std::array<std::uint8_t, iso_sector_size> descriptor{};
  for (std::uint32_t sector = first_descriptor_sector; sector < first_descriptor_sector + descriptor_sector_limit;
       ++sector) {
    if (!read(static_cast<std::uint64_t>(sector_offset(sector)), descriptor.data(), descriptor.size())) break;
    if (!std::equal(iso_standard_id.begin(), iso_standard_id.end(), descriptor.begin() + descriptor_standard_id_at))
      break;
    if (descriptor[descriptor_type_at] == set_terminator_type) break;
    if (descriptor[descriptor_type_at] != primary_descriptor) continue;
    const std::uint8_t* root = descriptor.data() + root_record_at;
    const iso9660_entry root_entry{"/", load_le32(root + record_extent_at), load_le32(root + record_size_at), true};
    // The root stays in the result even when its directory cannot be read afterwards.
    w.entries.push_back(root_entry);
    read_directory(w, "/", root_entry.extent, root_entry.size, 1);
    break;
  }
  return w.entries;
}

}  // namespace vorlin
