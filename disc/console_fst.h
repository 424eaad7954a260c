#pragma once
// The console's file system table (FST): an array of 12-byte entries, the
// root directory first, followed by a string table of zero-ended names. A
// directory's entry comes before its contents; its second word is its
// parent's index and its third the index of the first entry behind its
// contents (for the root, the number of entries). A file's words are its
// disc offset and length. Every number is big-endian.
//
// The console's own disc tools, its menu and the programs on it find files
// through this table alone; it is written here from a tree and read back to
// tell which bytes of a disc it names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlin {

inline constexpr std::size_t fst_entry_bytes = 12;
// The entry's name offset is 24 bits wide.
inline constexpr std::size_t largest_fst_string_table = std::size_t{1} << 24;

struct fst_node {
  std::string name;  // no zero byte; the root's is not written
  bool is_directory = false;
  std::uint32_t offset = 0;  // a file's disc offset
  std::uint32_t length = 0;  // a file's length
  std::vector<fst_node> children;  // in the order the entries take
};

// The FST of the tree under `root`. Empty text on success; otherwise why the
// tree has no FST (a name with a zero byte, a string table past 24 bits).
std::string encode_fst(const fst_node& root, std::vector<std::uint8_t>& out);

// A file entry as read back: its path from the root ("/" between names).
struct fst_file {
  std::string path;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool operator==(const fst_file&) const = default;
};

// The files that an FST names, in entry order; nothing when the table is
// not one (entries past its end, a name outside the string table, a
// directory whose range runs backwards or past its parent's).
std::optional<std::vector<fst_file>> decode_fst_files(std::span<const std::uint8_t> fst);

}  // namespace vorlin
