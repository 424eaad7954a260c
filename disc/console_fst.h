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
#include <string_view>
#include <vector>

namespace vorlin {

// One entry, field by field.
inline constexpr std::size_t fst_entry_bytes = 12;
inline constexpr std::size_t fst_kind_at = 0;           // 1 byte
inline constexpr std::size_t fst_name_offset_at = 1;    // 24 bits, into the string table
inline constexpr std::size_t fst_first_word_at = 4;     // a file's disc offset, a directory's parent index
inline constexpr std::size_t fst_second_word_at = 8;    // a file's length, a directory's next index
inline constexpr std::uint8_t fst_file_kind = 0;
inline constexpr std::uint8_t fst_directory_kind = 1;
// The entry's name offset is 24 bits wide.
inline constexpr std::size_t largest_fst_string_table = std::size_t{1} << 24;

// An entry as its 12 bytes hold it. The console's tools take any kind but a
// directory's for a file, so the kind is kept as written.
struct fst_entry {
  std::uint8_t kind = fst_file_kind;
  std::uint32_t name_offset = 0;  // the low 24 bits are written
  std::uint32_t first_word = 0;   // disc offset, or parent index
  std::uint32_t second_word = 0;  // length, or the index behind the contents
  bool is_directory() const { return kind == fst_directory_kind; }
};

// `at` holds fst_entry_bytes bytes.
fst_entry decode_fst_entry(const std::uint8_t* at);
void encode_fst_entry(const fst_entry& entry, std::uint8_t* at);

// The number of entries that the root directory gives. Empty text on
// success; otherwise why the bytes begin no table ("the FST has no root
// directory", "the FST's entry count does not fit its size").
std::string read_fst_entry_count(std::span<const std::uint8_t> fst, std::uint32_t& count);

// A name in the string table that follows the last of the table's entries:
// its bytes up to the zero byte, or up to the table's end when it has none.
struct fst_stored_name {
  std::string_view text;
  bool ended = false;  // a zero byte ends it
};
// Nothing when `name_offset` lies outside the string table.
std::optional<fst_stored_name> fst_name_at(std::span<const std::uint8_t> fst, std::uint32_t entry_count,
                                    std::uint32_t name_offset);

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
