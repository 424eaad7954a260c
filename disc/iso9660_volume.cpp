/*
 * Reads an ISO 9660 volume through a caller's read function and yields its tree of files and
 * directories, plus the runs of sectors that hold the volume's own structures. One walk object
 * does the work: the descriptors give the volume's size and the places of the trees, then
 * directories are followed recursively, with Rock Ridge names and modes where records have them.
 * Along the way a map with one byte per sector notes what claims that sector, and at the end it is
 * folded into runs. The map can be sized only after the descriptors are read, and unclaimed
 * sectors can be judged only after the trees are walked. Errors travel up as text, and an empty
 * string means success.
 */
#include "disc/iso9660_volume.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "base/endian.h"
#include "disc/el_torito.h"
#include "disc/iso9660_layout.h"

namespace vorlin {

namespace {

using namespace iso9660_layout;

constexpr std::uint32_t sector_bytes = static_cast<std::uint32_t>(iso_sector_size);
constexpr std::uint32_t first_descriptor_sector = 16;
// A set has a handful of descriptors; a run of more is no volume.
constexpr std::uint32_t most_descriptors = 64;
// Larger than any console disc (712,880 sectors), small enough to map.
constexpr std::uint32_t most_volume_sectors = 0x200000;
// Limits the recursion of walk_directory and so the stack it takes. The root has depth 0, so a
// folder at depth 1024 is still read and one at 1025 is refused.
constexpr std::size_t deepest_tree = 1024;
// Counted over the primary and Joliet trees together, dropped entries included, so that a crafted
// or broken image cannot make the tree grow without end.
constexpr std::size_t most_nodes = 1'000'000;

// Continuation areas chain; a chain this long is a loop.
constexpr int longest_ce_chain = 64;

// The file type bits of a POSIX mode, in octal: 0100644 & 0170000 gives 0100000, a regular file,
// whatever the permission bits are.
constexpr std::uint32_t mode_type_mask = 0170000;
constexpr std::uint32_t mode_regular = 0100000;
constexpr std::uint32_t mode_directory = 0040000;
constexpr std::uint32_t mode_symlink = 0120000;

using sector = std::array<std::uint8_t, iso_sector_size>;

// Rounds up: with 2,048-byte sectors, 0 bytes take 0 sectors, 2,048 take 1 and 2,049 take 2. The
// sum is done in 64 bits, so a length near 4 GiB does not wrap.
std::uint32_t sectors_for(std::uint64_t bytes) {
  return static_cast<std::uint32_t>((bytes + sector_bytes - 1) / sector_bytes);
}

// The array of 3 is two letters and the terminating zero, which is not compared. The caller must
// know that two bytes can be read at `entry`.
bool has_signature(const std::uint8_t* entry, const char (&signature)[3]) {
  return entry[0] == static_cast<std::uint8_t>(signature[0]) &&
         entry[1] == static_cast<std::uint8_t>(signature[1]);
}

// What the Rock Ridge entries of one directory record say.
struct rock_ridge {
  bool has_name = false;
  // Grows by appending, since a long name may be split over several NM entries and continuation
  // areas.
  std::string name;
  // Without a PX entry the mode is unknown, and the record is then taken as an ordinary file.
  bool has_mode = false;
  std::uint32_t mode = 0;
};

// Good for one run: visited_, nodes_ and skip_ build up during the walk and are not reset. It
// holds references to the reader and the result, which must outlive it.
class volume_walk {
 public:
  volume_walk(const volume_reader& read, iso_volume& out, bool find_other_sectors)
      : read_(read), out_(out), find_other_sectors_(find_other_sectors) {}

  std::string run() {
    if (std::string problem = read_descriptors(); !problem.empty()) return problem;
    // Has to come before the first mark(), which ignores sectors beyond the map's size and would
    // do nothing on an empty map.
    owner_.assign(out_.volume_sectors, owner_none);
    mark(iso_structure::volume_descriptors, first_descriptor_sector, descriptor_sectors_);
    if (catalog_sector_) mark(iso_structure::boot_catalog, *catalog_sector_, 1);
    for (const path_tables& tables : path_tables_) mark_path_tables(tables);

    out_.root = iso_node{};
    out_.root.is_directory = true;
    out_.root.offset = std::uint64_t{primary_root_.extent} * sector_bytes;
    out_.root.length = primary_root_.length;
    if (std::string problem = walk_tree(primary_root_, /*names=*/true); !problem.empty()) return problem;
    // Joliet trees are walked for the sectors of their directories alone; their nodes are thrown
    // away, as the primary tree already gives the files.
    for (const directory_place& joliet : joliet_roots_) {
      iso_node unused;
      if (std::string problem = walk_directory(joliet, unused, "", 0, /*names=*/false); !problem.empty())
        return problem;
    }
    // Must follow the walks above: a file's or directory's sectors not yet marked would be taken
    // for unclaimed ones.
    if (find_other_sectors_) {
      if (std::string problem = mark_other_sectors(); !problem.empty()) return problem;
    }
    gather_runs();
    return {};
  }

 private:
  struct directory_place {
    std::uint32_t extent = 0;
    std::uint32_t length = 0;
  };
  struct path_tables {
    std::uint32_t size = 0;
    std::array<std::uint32_t, 4> sectors{};  // L, optional L, M, optional M; 0 for none
  };

  // Sector owners: nothing, a file, or a structure (its kind + first_kind).
  static constexpr std::uint8_t owner_none = 0;
  static constexpr std::uint8_t owner_file = 1;
  static constexpr std::uint8_t first_kind = 2;

  bool read_sector(std::uint32_t number, sector& into) {
    return read_(std::uint64_t{number} * sector_bytes, into.data(), into.size());
  }

  // Succeeds only at a set terminator, and only when a primary descriptor came before it.
  std::string read_descriptors() {
    sector s{};
    bool primary_found = false;
    for (std::uint32_t i = 0; i < most_descriptors; ++i) {
      const std::uint32_t number = first_descriptor_sector + i;
      if (!read_sector(number, s)) return "cannot read volume descriptor " + std::to_string(i + 1);
      if (!std::equal(s.begin() + descriptor_id_at, s.begin() + descriptor_id_at + 5, "CD001"))
        return "sector " + std::to_string(number) + " is no volume descriptor";
      const std::uint8_t type = s[descriptor_type_at];
      if (type == terminator_type) {
        // The terminator counts as well: found at i = 2, in sector 18, it makes 3 descriptor
        // sectors, 16 to 18.
        descriptor_sectors_ = i + 1;
        if (!primary_found) return "the volume has no primary volume descriptor";
        return {};
      }
      if (type == boot_record_type) {
        const boot_record record = decode_boot_record(s);
        if (record.names_el_torito) catalog_sector_ = record.catalog_sector;
      } else if (type == primary_type && !primary_found) {
        // The first primary descriptor counts; a further one is passed over.
        primary_found = true;
        out_.volume_sectors = *primary_volume_sectors(s);
        // The upper bound also caps the sector map, at one byte for each of 0x200000 sectors, or 2
        // MiB. The lower one demands that the volume reaches past the first descriptor's sector.
        if (out_.volume_sectors > most_volume_sectors || out_.volume_sectors <= first_descriptor_sector)
          return "the volume space of " + std::to_string(out_.volume_sectors) + " sectors is no disc's";
        primary_root_ = root_of(s);
        path_tables_.push_back(path_tables_of(s));
      } else if (type == supplementary_type && is_joliet(s)) {
        joliet_roots_.push_back(root_of(s));
        path_tables_.push_back(path_tables_of(s));
      }
    }
    return "the volume descriptors have no terminator";
  }

  // Tells Joliet from other supplementary descriptors, which add neither a tree nor path tables.
  static bool is_joliet(const sector& s) {
    return s[escape_sequences_at] == '%' && s[escape_sequences_at + 1] == '/' &&
           (s[escape_sequences_at + 2] == '@' || s[escape_sequences_at + 2] == 'C' ||
            s[escape_sequences_at + 2] == 'E');
  }

  static directory_place root_of(const sector& s) {
    return {load_le32(&s[root_record_at + record_extent_at]),
            load_le32(&s[root_record_at + record_data_length_at])};
  }

  // The L tables' places are stored little-endian and the M tables' big-endian, hence the two
  // kinds of load. The size is a both-endian field, read from its little-endian half.
  static path_tables path_tables_of(const sector& s) {
    return {load_le32(&s[path_table_size_at]),
            {load_le32(&s[path_table_l_at]), load_le32(&s[optional_path_table_l_at]),
             load_be32(&s[path_table_m_at]), load_be32(&s[optional_path_table_m_at])}};
  }

  void mark_path_tables(const path_tables& tables) {
    for (std::uint32_t first : tables.sectors)
      if (first != 0) mark(iso_structure::path_tables, first, sectors_for(tables.size));
  }

  // Structures never take a file's sectors; a place outside the volume is
  // left to the checks of whoever follows it.
  void mark(iso_structure kind, std::uint64_t first, std::uint64_t count) {
    // Whether files or structures are marked first makes no difference, because mark_file
    // overwrites and this loop spares files. Between two structures, the later mark wins.
    for (std::uint64_t n = first; n < first + count && n < owner_.size(); ++n)
      if (owner_[n] != owner_file) owner_[n] = static_cast<std::uint8_t>(first_kind + static_cast<int>(kind));
  }

  void mark_file(std::uint64_t first, std::uint64_t count) {
    for (std::uint64_t n = first; n < first + count && n < owner_.size(); ++n) owner_[n] = owner_file;
  }

  // Subtracts instead of adding extent and length, so nothing can overflow; the first test keeps
  // the subtraction from going below zero. In a volume of 100 sectors, extent 99 may hold 2,048
  // bytes but not 2,049. An empty file needs an extent inside the volume too.
  bool inside_volume(std::uint32_t extent, std::uint64_t length) const {
    return extent < out_.volume_sectors && sectors_for(length) <= out_.volume_sectors - extent;
  }

  std::string walk_tree(const directory_place& root, bool names) {
    // The root's "." record says, in its SP entry, how many bytes every
    // record's system use area skips before its entries.
    sector first{};
    if (!inside_volume(root.extent, root.length) || root.length == 0 || !read_sector(root.extent, first))
      return "cannot read the root directory";
    const std::uint8_t* dot = first.data();
    const std::size_t dot_length = dot[record_length_at];
    const std::size_t su_start = system_use_start(dot);
    // The entry is 7 bytes long with the skip count last, so the record must reach that far. skip_
    // has to be set before the walk starts, since read_rock_ridge adds it for each record; without
    // an SP entry it stays 0.
    if (dot_length >= su_start + 7 && has_signature(dot + su_start, "SP")) skip_ = dot[su_start + sp_skip_at];
    return walk_directory(root, out_.root, "", 0, names);
  }

  // A folder's path for a message: the root is "/".
  static std::string folder_name(const std::string& path) { return path.empty() ? "/" : path; }

  // The name is followed by a padding byte when its length is even, so that the area starts at an
  // even offset: a name of 1 byte gives 34, one of 8 bytes gives 33 + 8 + 1 = 42.
  static std::size_t system_use_start(const std::uint8_t* record) {
    const std::size_t name_length = record[record_name_length_at];
    return record_name_at + name_length + (name_length % 2 == 0 ? 1 : 0);
  }

  std::string walk_directory(const directory_place& place, iso_node& into, const std::string& path,
                             std::size_t depth, bool names) {
    if (depth > deepest_tree) return path + ": the tree is deeper than " + std::to_string(deepest_tree) + " folders";
    if (!inside_volume(place.extent, place.length))
      return folder_name(path) + ": the directory lies outside the volume";
    // Directories are known by their first sector, in one set for all trees. This ends loops,
    // where a folder lists one of its ancestors.
    if (!visited_.insert(place.extent).second)
      return folder_name(path) + ": a directory is reached twice";
    const std::uint32_t count = sectors_for(place.length);
    mark(iso_structure::directories, place.extent, count);
    // Whole sectors are read even if the length ends inside one, so the buffer covers the
    // directory up to a sector boundary.
    std::vector<std::uint8_t> bytes(std::size_t{count} * sector_bytes);
    if (!read_(std::uint64_t{place.extent} * sector_bytes, bytes.data(), bytes.size()))
      return folder_name(path) + ": cannot read the directory";

    std::size_t at = 0;
    const std::size_t end = place.length;
    while (at < end) {
      const std::size_t length = bytes[at + record_length_at];
      if (length == 0) {  // records never cross a sector: the rest of this one is padding
        // At offset 2,040 of the first sector, for example, this moves on to 2,048. It may reach
        // or pass `end`, which ends the loop.
        at = (at / sector_bytes + 1) * sector_bytes;
        continue;
      }
      const std::size_t sector_end = (at / sector_bytes + 1) * sector_bytes;
      // The order matters: the name length lies at byte 32, so it may be looked at only once the
      // record is known to have at least 33 bytes and to end inside the sector. The last test
      // refuses a name that runs past its record. take_record relies on these checks and does not
      // repeat them.
      if (length < record_name_at || at + length > sector_end || at + length > end ||
          system_use_start(&bytes[at]) > length)
        return folder_name(path) + ": a directory record is damaged";
      if (std::string problem = take_record(&bytes[at], length, into, path, depth, names); !problem.empty())
        return problem;
      at += length;
    }
    return {};
  }

  std::string take_record(const std::uint8_t* record, std::size_t length, iso_node& into,
                          const std::string& path, std::size_t depth, bool names) {
    const std::size_t name_length = record[record_name_length_at];
    const std::uint8_t* iso_name = record + record_name_at;
    if (name_length == 1 && (iso_name[0] == 0 || iso_name[0] == 1)) {
      // "." and "..": nothing of the tree, but the root's "." holds the Rock
      // Ridge extension's own record in a continuation area.
      rock_ridge unused;
      // What is read into `unused` is dropped; the call is made because read_rock_ridge marks the
      // continuation areas it follows.
      if (!names || iso_name[0] != 0) return {};
      if (std::string problem = read_rock_ridge(record, length, unused); !problem.empty())
        return folder_name(path) + ": " + problem;
      return {};
    }
    if (++nodes_ > most_nodes) return "the tree holds more than " + std::to_string(most_nodes) + " names";
    const std::uint8_t flags = record[record_flags_at];
    const directory_place place{load_le32(record + record_extent_at), load_le32(record + record_data_length_at)};

    rock_ridge rr;
    if (names) {
      if (std::string problem = read_rock_ridge(record, length, rr); !problem.empty())
        return folder_name(path) + ": " + problem;
    }
    iso_node node;
    // In a Joliet tree rr stays empty, so the plain name is used, and there it serves only for
    // messages.
    node.name = rr.has_name ? rr.name : plain_name(iso_name, name_length, (flags & directory_flag) != 0);
    const std::string node_path = path + "/" + node.name;
    // A node has one offset and one length, so a file in several pieces cannot be described; the
    // whole read fails rather than give a part of it.
    if ((flags & multi_extent_flag) != 0) return node_path + ": a file of more than one extent";

    if ((flags & directory_flag) != 0) {
      node.is_directory = true;
      node.offset = std::uint64_t{place.extent} * sector_bytes;
      node.length = place.length;
      // The node is filled with its children first and moved into its parent afterwards.
      if (std::string problem = walk_directory(place, node, node_path, depth + 1, names); !problem.empty())
        return problem;
      if (names) into.children.push_back(std::move(node));
      return {};
    }
    // Files of a Joliet tree are neither recorded nor marked. A sector that no other tree or
    // structure claims is left to mark_other_sectors, if that runs.
    if (!names) return {};
    // Not an error: the entry is listed as dropped with its reason, its sectors stay unmarked, and
    // the walk goes on. A link's mode 0120777, for example, masks to 0120000.
    if (rr.has_mode && (rr.mode & mode_type_mask) != mode_regular) {
      const std::uint32_t type = rr.mode & mode_type_mask;
      out_.dropped.push_back({node_path, type == mode_symlink     ? "a symbolic link"
                                         : type == mode_directory ? "a directory that is no directory record"
                                                                  : "a special file"});
      return {};
    }
    if (!inside_volume(place.extent, place.length)) return node_path + ": the file lies outside the volume";
    node.offset = std::uint64_t{place.extent} * sector_bytes;
    node.length = place.length;
    mark_file(place.extent, sectors_for(place.length));
    into.children.push_back(std::move(node));
    return {};
  }

  // The ISO 9660 name without its version (";1") and the dot that a name
  // without extension keeps.
  static std::string plain_name(const std::uint8_t* name, std::size_t length, bool directory) {
    std::string text(name, name + length);
    if (directory) return text;
    // "README.;1" becomes "README." here and "README" below, while "A.TXT;1" becomes "A.TXT". A
    // directory's name is returned unchanged above.
    if (const auto semicolon = text.rfind(';'); semicolon != std::string::npos) text.resize(semicolon);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  }

  std::string read_rock_ridge(const std::uint8_t* record, std::size_t length, rock_ridge& rr) {
    // The skip applies to the record's own area only; continuation areas are read from their first
    // byte.
    const std::size_t start = system_use_start(record) + skip_;
    if (start >= length) return {};
    std::vector<std::uint8_t> area(record + start, record + length);
    // Round 0 reads the record's own area and the later rounds one continuation area each, so 64
    // of them are accepted and a 65th is reported as a loop.
    for (int chain = 0; chain <= longest_ce_chain; ++chain) {
      std::optional<continuation_area> next;
      read_entries(area, rr, next);
      if (!next) return {};
      // A continuation area: its sectors hold directory data too.
      const std::uint64_t first_byte = std::uint64_t{next->block} * sector_bytes + next->offset;
      // The size is limited to one sector before memory is taken for it. The area may still run
      // over into a second sector: offset 2,000 with size 100 ends at 2,100, and then two sectors
      // are marked.
      if (next->offset >= sector_bytes || next->size > sector_bytes ||
          first_byte + next->size > std::uint64_t{out_.volume_sectors} * sector_bytes)
        return "a Rock Ridge continuation area lies outside the volume";
      mark(iso_structure::directories, next->block, sectors_for(std::uint64_t{next->offset} + next->size));
      area.assign(next->size, 0);
      if (!read_(first_byte, area.data(), area.size())) return "cannot read a Rock Ridge continuation area";
    }
    return "the Rock Ridge continuation areas loop";
  }

  struct continuation_area {
    std::uint32_t block = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };

  // Takes the NM and PX entries; a CE entry gives the next area.
  static void read_entries(const std::vector<std::uint8_t>& area, rock_ridge& rr,
                           std::optional<continuation_area>& next) {
    std::size_t at = 0;
    // Fewer than 4 bytes left cannot hold an entry header, so they are passed over as padding.
    while (at + susp_header_size <= area.size()) {
      const std::uint8_t* entry = &area[at];
      const std::size_t length = entry[susp_length_at];
      // A length below 4 would leave `at` standing still or inside the same header, and one past
      // the area would read beyond it. Entries taken so far are kept.
      if (length < susp_header_size || at + length > area.size()) return;
      // ST ends this area only: a CE entry met before it is still followed by the caller.
      if (has_signature(entry, "ST")) return;
      if (has_signature(entry, "NM") && length >= nm_name_at) {
        // With either of these flags the entry stands for "." or ".." and carries no name to take.
        if ((entry[nm_flags_at] & nm_current_or_parent) == 0) {
          rr.name.append(entry + nm_name_at, entry + length);
          rr.has_name = true;
        }
      } else if (has_signature(entry, "PX") && length >= px_mode_at + 4) {
        rr.has_mode = true;
        rr.mode = load_le32(entry + px_mode_at);
      } else if (has_signature(entry, "CE") && length >= ce_length_at + 4) {
        // The caller reads the next area after this one is finished, so entries behind the CE
        // still count. Of several CE entries the last one wins.
        next = continuation_area{load_le32(entry + ce_block_at), load_le32(entry + ce_offset_at),
                                 load_le32(entry + ce_length_at)};
      }
      at += length;
    }
  }

  // Sectors that nothing above claims but that are not zero: the volume's
  // writer put something there, so it is kept too.
  std::string mark_other_sectors() {
    sector s{};
    // Starts at sector 16: what lies in the system area before it is not reported, zero or not.
    // Each unclaimed sector is read, which is the cost that read_iso_tree avoids.
    for (std::uint32_t n = first_descriptor_sector; n < out_.volume_sectors; ++n) {
      if (owner_[n] != owner_none) continue;
      if (!read_sector(n, s)) return "cannot read sector " + std::to_string(n) + " of the volume";
      if (std::any_of(s.begin(), s.end(), [](std::uint8_t b) { return b != 0; }))
        owner_[n] = static_cast<std::uint8_t>(first_kind + static_cast<int>(iso_structure::other));
    }
    return {};
  }

  // Goes through the map in ascending order, so the runs come out sorted and without overlap.
  // Descriptors in sectors 16 to 18 become one run with first 16 and count 3; a file or unclaimed
  // sector in between ends a run, as does a change of kind.
  void gather_runs() {
    out_.structures.clear();
    for (std::uint32_t n = 0; n < owner_.size(); ++n) {
      if (owner_[n] < first_kind) continue;
      const auto kind = static_cast<iso_structure>(owner_[n] - first_kind);
      if (!out_.structures.empty() && out_.structures.back().kind == kind &&
          out_.structures.back().first + out_.structures.back().count == n) {
        ++out_.structures.back().count;
      } else {
        out_.structures.push_back({kind, n, 1});
      }
    }
  }

  const volume_reader& read_;
  iso_volume& out_;
  const bool find_other_sectors_;
  std::uint32_t descriptor_sectors_ = 0;
  std::optional<std::uint32_t> catalog_sector_;
  directory_place primary_root_;
  std::vector<directory_place> joliet_roots_;
  std::vector<path_tables> path_tables_;
  std::vector<std::uint8_t> owner_;
  std::set<std::uint32_t> visited_;
  std::size_t skip_ = 0;
  std::size_t nodes_ = 0;
};

}  // namespace

// Returns an empty string on success, else what is wrong. After a failure `out` may hold what was
// found up to then, so its contents should not be used.
std::string read_iso_volume(const volume_reader& read, iso_volume& out) {
  out = iso_volume{};
  return volume_walk(read, out, /*find_other_sectors=*/true).run();
}

// Gives the same tree without looking into unclaimed sectors, so `structures` has no runs of kind
// `other`.
std::string read_iso_tree(const volume_reader& read, iso_volume& out) {
  out = iso_volume{};
  return volume_walk(read, out, /*find_other_sectors=*/false).run();
}

// Works on a single descriptor sector without walking the volume; nothing is returned unless it is
// a primary descriptor with the standard identifier. The size is not checked here:
// read_descriptors tests its range.
std::optional<std::uint32_t> primary_volume_sectors(std::span<const std::uint8_t, iso_sector_size> descriptor) {
  const auto id = descriptor.subspan(vorlin::descriptor_standard_id_at, iso_standard_id.size());
  if (descriptor[vorlin::descriptor_type_at] != primary_type || !std::equal(id.begin(), id.end(), iso_standard_id.begin()))
    return std::nullopt;
  return load_le32(&descriptor[volume_space_size_at]);
}

}  // namespace vorlin
