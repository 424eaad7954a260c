#pragma once
// An ISO 9660 volume as console disc tools must see it to keep it whole:
// every file and folder of its Rock Ridge tree with the bytes that the tree
// gives it, and every sector that holds the volume's own structures (the
// volume descriptors, the El Torito boot record and catalog, the path tables,
// the directories of both trees and their Rock Ridge continuation areas).
// A tool that copies or scrubs a disc by its FST keeps only what the FST
// names; these are the places that it must name. vorlin-boot reads the same
// tree to find a disc's boot file and to name what lies behind it.
//
// The reader asks for bytes through a callback, so that it works on an open
// file and on a disc in memory alike, and it trusts nothing it reads: every
// length and place is checked against the volume before it is followed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disc/el_torito.h"

namespace vorlin {

// Reads `count` bytes at byte `offset` of the volume into `into`; false
// when they cannot all be read.
using volume_reader = std::function<bool(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;

// A file or folder of the tree, under its Rock Ridge name (the ISO 9660 name
// without its version, when the volume has no Rock Ridge).
struct iso_node {
  std::string name;
  bool is_directory = false;
  std::uint64_t offset = 0;  // the first byte of a file, or of a folder's directory records
  std::uint32_t length = 0;  // their length in bytes
  std::vector<iso_node> children;
};

enum class iso_structure {
  volume_descriptors,  // sector 16 up to the set terminator, the boot record among them
  boot_catalog,
  path_tables,
  directories,  // directory records of both trees and their continuation areas
  other,        // sectors of the volume that no file owns and that are not zero
};

// Sectors [first, first + count) hold structures of one kind.
struct sector_run {
  iso_structure kind = iso_structure::other;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  bool operator==(const sector_run&) const = default;
};

// A name of the tree that no FST entry can stand for.
struct dropped_node {
  std::string path;  // from the root, "/" between names
  std::string what;  // "a symbolic link", "a special file"
};

struct iso_volume {
  iso_node root;  // no name, a directory
  // Ordered by sector, none overlapping another or a file's sectors; runs of
  // one kind that touch are one run.
  std::vector<sector_run> structures;
  std::uint32_t volume_sectors = 0;  // the primary volume descriptor's volume space size
  std::vector<dropped_node> dropped;
};

// The volume space size, in sectors, that a primary volume descriptor (the
// 2048 bytes of its sector) records: how long the volume is, and so how long
// a whole image of it must be. Empty when the sector holds none.
std::optional<std::uint32_t> primary_volume_sectors(std::span<const std::uint8_t, iso_sector_size> descriptor);

// Empty text on success; otherwise what in the volume could not be read.
std::string read_iso_volume(const volume_reader& read, iso_volume& out);

// The same, but without reading every sector that no structure or file
// claims, so `structures` holds no `other` runs: for a reader that only needs
// the tree's places, on a disc that may be a whole console disc long.
std::string read_iso_tree(const volume_reader& read, iso_volume& out);

}  // namespace vorlin
