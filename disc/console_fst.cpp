#include "disc/console_fst.h"

#include <algorithm>

#include "base/endian.h"

namespace vorlin {

namespace {

// The node counts itself, so a root holding one file gives 2, and the writer sets aside 24 bytes
// of entries.
std::size_t count_entries(const fst_node& node) {
  std::size_t count = 1;
  for (const fst_node& child : node.children) count += count_entries(child);
  return count;
}

class fst_writer {
 public:
  explicit fst_writer(std::size_t entries) : entries_(entries * fst_entry_bytes) {}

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
      if (strings_.size() >= largest_fst_string_table)
        return "the FST's names pass the " + std::to_string(largest_fst_string_table) +
               " bytes that its 24-bit name offsets reach";
    }
    const auto name_offset = static_cast<std::uint32_t>(root ? 0 : strings_.size());
    if (!root) {
      strings_.insert(strings_.end(), node.name.begin(), node.name.end());
      strings_.push_back(0);
    }
    if (!node.is_directory) {
      encode_fst_entry({fst_file_kind, name_offset, node.offset, node.length}, entry);
      return {};
    }
    for (const fst_node& child : node.children)
      if (std::string problem = put(child, index); !problem.empty()) return problem;
    // entries_ was sized for every entry at the start, so `entry` still
    // points at this one; the index behind the contents is known only now.
    const auto next_index = static_cast<std::uint32_t>(next_ / fst_entry_bytes);
    encode_fst_entry({fst_directory_kind, name_offset, parent, next_index}, entry);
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

}  // namespace

// On failure `out` keeps what it held before.
std::string encode_fst(const fst_node& root, std::vector<std::uint8_t>& out) {
  fst_writer writer(count_entries(root));
  if (std::string problem = writer.put(root, 0); !problem.empty()) return problem;
  out = std::move(writer).bytes();
  return {};
}

fst_entry decode_fst_entry(const std::uint8_t* at) {
  return {at[fst_kind_at], load_be24(at + fst_name_offset_at), load_be32(at + fst_first_word_at),
          load_be32(at + fst_second_word_at)};
}

void encode_fst_entry(const fst_entry& entry, std::uint8_t* at) {
  at[fst_kind_at] = entry.kind;
  store_be24(at + fst_name_offset_at, entry.name_offset);
  store_be32(at + fst_first_word_at, entry.first_word);
  store_be32(at + fst_second_word_at, entry.second_word);
}

std::string read_fst_entry_count(std::span<const std::uint8_t> fst, std::uint32_t& count) {
  if (fst.size() < fst_entry_bytes || !decode_fst_entry(fst.data()).is_directory())
    return "the FST has no root directory";
  count = decode_fst_entry(fst.data()).second_word;
  if (count == 0 || count > fst.size() / fst_entry_bytes) return "the FST's entry count does not fit its size";
  return {};
}

std::optional<fst_stored_name> fst_name_at(std::span<const std::uint8_t> fst, std::uint32_t entry_count,
                                    std::uint32_t name_offset) {
  const std::span<const std::uint8_t> strings = fst.subspan(std::size_t{entry_count} * fst_entry_bytes);
  if (name_offset >= strings.size()) return std::nullopt;
  const auto begin = strings.begin() + name_offset;
  const auto end = std::find(begin, strings.end(), std::uint8_t{0});
  return fst_stored_name{{reinterpret_cast<const char*>(&*begin), static_cast<std::size_t>(end - begin)},
                  end != strings.end()};
}

std::optional<std::vector<fst_file>> decode_fst_files(std::span<const std::uint8_t> fst) {
  std::uint32_t count = 0;
  if (!read_fst_entry_count(fst, count).empty()) return std::nullopt;

  // The directories that enclose the entry at hand, each with the index
  // behind its contents.
  struct open_directory {
    std::string path;
    std::uint32_t end;
  };
  std::vector<open_directory> open{{"", count}};
  std::vector<fst_file> files;
  for (std::uint32_t i = 1; i < count; ++i) {
    while (open.size() > 1 && i >= open.back().end) open.pop_back();
    const fst_entry entry = decode_fst_entry(&fst[std::size_t{i} * fst_entry_bytes]);
    const std::optional<fst_stored_name> name = fst_name_at(fst, count, entry.name_offset);
    if (!name || !name->ended) return std::nullopt;
    const std::string path = open.back().path + "/" + std::string(name->text);
    if (entry.is_directory()) {
      if (entry.second_word <= i || entry.second_word > open.back().end) return std::nullopt;
      open.push_back({path, entry.second_word});
    } else {
      files.push_back({path, entry.first_word, entry.second_word});
    }
  }
  return files;
}

}  // namespace vorlin
