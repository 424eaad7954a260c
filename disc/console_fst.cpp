/*
 * Turns a tree of files and folders into the console's file table, and reads such a table back
 * into full paths. Encoding counts the nodes first, so that the entry array has its final size,
 * then walks the tree depth first, filling entries while the names gather in a separate string
 * table that is appended last. Decoding makes one pass over the entries with a stack of open
 * directories, checking name offsets and directory ends before it uses them. The encoder reports
 * failure as a non-empty text, the decoder as an empty optional.
 */
#include "disc/console_fst.h"

#include <algorithm>

#include "base/endian.h"

namespace vorlin {

namespace {

constexpr std::size_t kind_at = 0;
constexpr std::size_t name_offset_at = 1;  // 24-bit
constexpr std::size_t word_1_at = 4;       // file offset, or parent index
constexpr std::size_t word_2_at = 8;       // file length, or next index
constexpr std::uint8_t file_kind = 0;
constexpr std::uint8_t directory_kind = 1;

// The node counts itself, so a root holding one file gives 2, and the writer sets aside 24 bytes
// of entries.
std::size_t count_entries(const fst_node& node) {
  std::size_t count = 1;
  for (const fst_node& child : node.children) count += count_entries(child);
  return count;
}

// Entries and names stay apart until bytes() joins them, since a name offset counts from the start
// of the string table. next_ is the byte position of the next free entry.
class fst_writer {
 public:
  explicit fst_writer(std::size_t entries) : entries_(entries * fst_entry_bytes) {}

  // Takes the next entry for the node, then recurses, so a directory's contents fill the entries
  // right behind it. Index 0 occurs only on the first call, which must therefore be the root's.
  // The first problem ends the whole walk.
  std::string put(const fst_node& node, std::uint32_t parent) {
    const auto index = static_cast<std::uint32_t>(next_ / fst_entry_bytes);
    std::uint8_t* entry = &entries_[next_];
    next_ += fst_entry_bytes;
    const bool root = index == 0;
    if (!root) {
      if (node.name.empty()) return "an FST name cannot be empty";
      if (const auto zero = node.name.find('\0'); zero != std::string::npos) {
        // Appended piece by piece: GCC 12 at -O3 takes "\"" + string for an
        // overlapping copy (-Wrestrict).
        std::string problem(1, '"');
        problem.append(node.name, 0, zero);
        problem += "\" and what follows: an FST name cannot hold a zero byte";
        return problem;
      }
      // The limit is on where a name begins, not where it ends: one that starts at 0xFFFFFF still
      // fits the 24-bit field, however long it is.
      if (strings_.size() >= largest_fst_string_table)
        return "the FST's names pass the " + std::to_string(largest_fst_string_table) +
               " bytes that its 24-bit name offsets reach";
    }
    const auto name_offset = static_cast<std::uint32_t>(root ? 0 : strings_.size());
    if (!root) {
      strings_.insert(strings_.end(), node.name.begin(), node.name.end());
      strings_.push_back(0);
    }
    entry[kind_at] = node.is_directory ? directory_kind : file_kind;
    entry[name_offset_at] = static_cast<std::uint8_t>(name_offset >> 16);
    entry[name_offset_at + 1] = static_cast<std::uint8_t>(name_offset >> 8);
    entry[name_offset_at + 2] = static_cast<std::uint8_t>(name_offset);
    if (!node.is_directory) {
      store_be32(entry + word_1_at, node.offset);
      store_be32(entry + word_2_at, node.length);
      return {};
    }
    for (const fst_node& child : node.children)
      if (std::string problem = put(child, index); !problem.empty()) return problem;
    // entries_ was sized for every entry at the start, so `entry` still
    // points at this one; the index behind the contents is known only now.
    store_be32(entry + word_1_at, parent);
    // With one file under the root, next_ is 24 by now and the root's word becomes 2, the entry
    // count that the decoder starts from.
    store_be32(entry + word_2_at, static_cast<std::uint32_t>(next_ / fst_entry_bytes));
    return {};
  }

  // Moves the entries out, so it comes last and once, after put has succeeded.
  std::vector<std::uint8_t> bytes() && {
    entries_.insert(entries_.end(), strings_.begin(), strings_.end());
    return std::move(entries_);
  }

 private:
  std::vector<std::uint8_t> entries_;
  std::vector<std::uint8_t> strings_;
  std::size_t next_ = 0;
};

std::uint32_t name_offset_of(const std::uint8_t* entry) {
  return (std::uint32_t{entry[name_offset_at]} << 16) | (std::uint32_t{entry[name_offset_at + 1]} << 8) |
         entry[name_offset_at + 2];
}

}  // namespace

// On failure `out` keeps what it held before.
std::string encode_fst(const fst_node& root, std::vector<std::uint8_t>& out) {
  fst_writer writer(count_entries(root));
  if (std::string problem = writer.put(root, 0); !problem.empty()) return problem;
  out = std::move(writer).bytes();
  return {};
}

std::optional<std::vector<fst_file>> decode_fst_files(std::span<const std::uint8_t> fst) {
  if (fst.size() < fst_entry_bytes || fst[kind_at] != directory_kind) return std::nullopt;
  const std::uint32_t count = load_be32(&fst[word_2_at]);
  // Dividing the size keeps the bound free of overflow, and the subspan below then starts inside
  // the table: 36 bytes allow a count of 3 at most.
  if (count == 0 || count > fst.size() / fst_entry_bytes) return std::nullopt;
  const std::span<const std::uint8_t> strings = fst.subspan(std::size_t{count} * fst_entry_bytes);

  // The directories that enclose the entry at hand, each with the index
  // behind its contents.
  struct open_directory {
    std::string path;
    std::uint32_t end;
  };
  // The root stays at the bottom of the stack, so back() is always valid; its empty path makes a
  // top-level name come out as "/name".
  std::vector<open_directory> open{{"", count}};
  std::vector<fst_file> files;
  // Several directories can end at one index: if entries 2 and 4 both end at 6, both are popped
  // before entry 6 gets its path.
  for (std::uint32_t i = 1; i < count; ++i) {
    while (open.size() > 1 && i >= open.back().end) open.pop_back();
    const std::uint8_t* entry = &fst[std::size_t{i} * fst_entry_bytes];
    const std::uint32_t name_offset = name_offset_of(entry);
    if (name_offset >= strings.size()) return std::nullopt;
    const auto name_begin = strings.begin() + name_offset;
    // The search stops at the table's end, so a last name without its zero byte is refused rather
    // than read past.
    const auto name_end = std::find(name_begin, strings.end(), std::uint8_t{0});
    if (name_end == strings.end()) return std::nullopt;
    const std::string path = open.back().path + "/" + std::string(name_begin, name_end);
    if (entry[kind_at] == directory_kind) {
      const std::uint32_t end = load_be32(entry + word_2_at);
      // An end of i + 1 is an empty directory and passes. Holding each end within the enclosing
      // one keeps the ranges nested, which the popping relies on.
      if (end <= i || end > open.back().end) return std::nullopt;
      open.push_back({path, end});
    } else {
      files.push_back({path, load_be32(entry + word_1_at), load_be32(entry + word_2_at)});
    }
  }
  return files;
}

}  // namespace vorlin
