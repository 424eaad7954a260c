#include "boot/boot_file_overrun.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/hex_text.h"
#include "disc/el_torito.h"
#include "disc/iso9660_volume.h"

namespace vorlin {

namespace {

constexpr std::uint64_t sector_bytes = iso_sector_size;
// More pieces than this are told as "and more": a stretch of a DOL's tail
// crosses a handful of files at most.
constexpr std::size_t most_parts = 8;

// A file or a folder's directory records, by its path from the root ("/"
// for the root's own).
struct tree_entry {
  std::string path;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  bool directory = false;
};

void gather_entries(const iso_node& node, const std::string& path, std::vector<tree_entry>& into) {
  into.push_back({path, node.offset, node.length, node.is_directory});
  for (const iso_node& child : node.children)
    gather_entries(child, (path == "/" ? "/" : path + "/") + child.name, into);
}

// Every file and folder of the tree, in the tree's order; none when the
// volume cannot be read whole.
std::vector<tree_entry> tree_entries(disc_reader& disc) {
  iso_volume volume;
  const volume_reader read = [&disc](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    return disc.read(offset, into, count);
  };
  std::vector<tree_entry> entries;
  if (read_iso_tree(read, volume).empty()) gather_entries(volume.root, "/", entries);
  return entries;
}

std::uint64_t start_of(const tree_entry& entry) { return entry.start; }
std::uint64_t end_of(const tree_entry& entry) { return start_of(entry) + entry.size; }
std::uint64_t padded_end_of(const tree_entry& entry) {
  return (end_of(entry) + sector_bytes - 1) / sector_bytes * sector_bytes;
}

// The boot file: the file whose extent starts at the DOL's sector. Should
// several (empty ones, hard links) start there, the longest.
const tree_entry* boot_file_of(const std::vector<tree_entry>& entries, std::uint64_t dol_offset) {
  const tree_entry* found = nullptr;
  for (const tree_entry& entry : entries)
    if (!entry.directory && start_of(entry) == dol_offset && (!found || entry.size > found->size)) found = &entry;
  return found;
}

// One stretch of what the apploader loads behind the file.
struct part {
  std::string what;  // "bytes of /readme.txt", "zero bytes of sector padding", ...
  std::uint64_t count = 0;
};

std::string of_entry(const tree_entry& entry) {
  return entry.directory ? "bytes of the directory " + entry.path : "bytes of " + entry.path;
}

bool all_zero(disc_reader& disc, std::uint64_t from, std::uint64_t to) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(to - from));
  return disc.read(from, bytes.data(), bytes.size()) &&
         std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// What lies at `at` up to at most `to`: a file's or directory's bytes, the
// padding of a sector that one of them ends in, or space none records.
part part_at(disc_reader& disc, const std::vector<tree_entry>& entries, std::uint64_t at, std::uint64_t to) {
  std::uint64_t next_start = to;
  for (const tree_entry& entry : entries) {
    if (start_of(entry) > at) next_start = std::min(next_start, start_of(entry));
    if (start_of(entry) <= at && at < end_of(entry)) return {of_entry(entry), std::min(to, end_of(entry)) - at};
  }
  for (const tree_entry& entry : entries) {
    if (end_of(entry) <= at && at < padded_end_of(entry)) {
      const std::uint64_t end = std::min({to, padded_end_of(entry), next_start});
      return {all_zero(disc, at, end) ? "zero bytes of sector padding" : "bytes of sector padding, not all zero",
              end - at};
    }
  }
  return {"bytes of space that no file records", next_start - at};
}

std::string told(const std::vector<part>& parts, bool more) {
  std::string text;
  for (const part& p : parts) {
    if (!text.empty()) text += ", then ";
    text += std::to_string(p.count) + " " + p.what;
  }
  return more ? text + ", and more" : text;
}

}  // namespace

std::optional<std::string> boot_file_overrun(disc_reader& disc, const dol_on_disc& dol) {
  const std::vector<tree_entry> entries = tree_entries(disc);
  const tree_entry* file = boot_file_of(entries, dol.disc_offset);
  if (!file) return std::nullopt;
  const std::uint64_t file_end = end_of(*file);
  const std::uint64_t segments_end = dol.disc_offset + dol_total_size(dol.header);
  if (segments_end <= file_end) return std::nullopt;

  std::vector<part> parts;
  std::uint64_t at = file_end;
  while (at < segments_end && parts.size() < most_parts) {
    const part next = part_at(disc, entries, at, segments_end);
    if (!parts.empty() && parts.back().what == next.what) parts.back().count += next.count;
    else parts.push_back(next);
    at += next.count;
  }
  return "the segments reach " + std::to_string(segments_end - file_end) + " bytes past the end of the boot file " +
         file->path + ", disc " + hex_digits(file_end) + " .. " + hex_digits(segments_end) + ", and the apploader loads there " +
         told(parts, at < segments_end);
}

}  // namespace vorlin
