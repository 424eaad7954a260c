// The FST writer and reader on tables laid out by hand: the standard block's
// one-file FST, a tree with nested folders, and tables that are no tables.

#include "disc/console_fst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlin {
namespace {

using bytes = std::vector<std::uint8_t>;

fst_node file(std::string name, std::uint32_t offset, std::uint32_t length) {
  return {std::move(name), false, offset, length, {}};
}

fst_node folder(std::string name, std::vector<fst_node> children) {
  return {std::move(name), true, 0, 0, std::move(children)};
}

bytes encoded(const fst_node& root) {
  bytes out;
  EXPECT_EQ(encode_fst(root, out), "");
  return out;
}

bytes text(const char* s, std::size_t size) { return bytes(s, s + size); }

bytes joined(std::initializer_list<bytes> parts) {
  bytes all;
  for (const bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The FST that the standard boot header image carries: the root names
// nothing and the banner's name begins the string table, both at offset 0.
TEST(ConsoleFst, TheStandardBlocksTableByteForByte) {
  const bytes expected = {
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,  // root, 2 entries
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x45, 0x80, 0x00, 0x00, 0x19, 0x60,  // the banner
      'o',  'p',  'e',  'n',  'i',  'n',  'g',  '.',  'b',  'n',  'r',  0x00,
  };
  EXPECT_EQ(encoded(folder("", {file("opening.bnr", 0x4580, 0x1960)})), expected);
}

// Folders before, between and after files, one inside another: each
// folder's words are its parent's index and the index behind its contents.
TEST(ConsoleFst, NestedFoldersNameTheirParentAndTheirEnd) {
  const fst_node root = folder("", {file("a", 0x10000, 5),
                                    folder("d", {file("b", 0x10800, 0x12345678),
                                                 folder("e", {file("c", 0xFFFFF800, 0)})}),
                                    file("f.txt", 0x12000, 1)});
  const bytes expected = joined({
      {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07},  // 0 root
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05},  // 1 a
      {0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06},  // 2 d: parent 0, end 6
      {0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x08, 0x00, 0x12, 0x34, 0x56, 0x78},  // 3 b
      {0x01, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x06},  // 4 e: parent 2, end 6
      {0x00, 0x00, 0x00, 0x08, 0xFF, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00},  // 5 c
      {0x00, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x20, 0x00, 0x00, 0x00, 0x00, 0x01},  // 6 f.txt
      text("a\0d\0b\0e\0c\0f.txt", 16),
  });
  const bytes fst = encoded(root);
  EXPECT_EQ(fst, expected);

  const auto files = decode_fst_files(fst);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, (std::vector<fst_file>{{"/a", 0x10000, 5},
                                           {"/d/b", 0x10800, 0x12345678},
                                           {"/d/e/c", 0xFFFFF800, 0},
                                           {"/f.txt", 0x12000, 1}}));
}

TEST(ConsoleFst, NamesItCannotHold) {
  bytes out;
  EXPECT_EQ(encode_fst(folder("", {file(std::string("a\0b", 3), 0, 0)}), out),
            "\"a\" and what follows: an FST name cannot hold a zero byte");
  EXPECT_EQ(encode_fst(folder("", {folder("", {})}), out), "an FST name cannot be empty");

  // Names of 4,000 bytes: the 4,195th begins past the 24-bit offsets' reach.
  fst_node many = folder("", {});
  for (int i = 0; i < 4200; ++i) many.children.push_back(file(std::string(3999, 'n') + "-", 0, 0));
  EXPECT_EQ(encode_fst(many, out), "the FST's names pass the 16777216 bytes that its 24-bit name offsets reach");
  many.children.resize(4194);  // the last name begins at 4,193 x 4,000 bytes, inside the reach
  EXPECT_EQ(encode_fst(many, out), "");
}

TEST(ConsoleFst, TablesThatAreNoTablesNameNothing) {
  const bytes good = encoded(folder("", {folder("d", {file("b", 0x800, 1)}), file("c", 0x1000, 2)}));
  ASSERT_TRUE(decode_fst_files(good).has_value());
  struct broken_case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
  };
  const broken_case cases[] = {
      {"the root is a file", 0, 0x00},
      {"no entries", 11, 0x00},
      {"more entries than the table holds", 11, 0x09},
      {"a name outside the string table", 12 + 3, 0x40},
      {"a folder that ends before itself", 12 + 11, 0x01},
      {"a folder that ends past its parent", 12 + 11, 0x05},
  };
  for (const broken_case& c : cases) {
    bytes broken = good;
    broken[c.at] = c.value;
    EXPECT_FALSE(decode_fst_files(broken).has_value()) << c.name;
  }
  bytes unended = good;
  unended.pop_back();  // the last name loses its zero byte
  EXPECT_FALSE(decode_fst_files(unended).has_value()) << "a name without its zero byte";
  EXPECT_FALSE(decode_fst_files(bytes(11, 0x01)).has_value()) << "shorter than an entry";
}

// One entry read and written field by field; a name offset past 16 bits
// keeps all three of its bytes, and a kind that is no directory's stays as
// it was written.
TEST(ConsoleFst, AnEntryRoundTripsThroughItsTwelveBytes) {
  const bytes raw = {0x07, 0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  const fst_entry entry = decode_fst_entry(raw.data());
  EXPECT_EQ(entry.kind, 0x07);
  EXPECT_FALSE(entry.is_directory());
  EXPECT_EQ(entry.name_offset, 0xABCDEFu);
  EXPECT_EQ(entry.first_word, 0x12345678u);
  EXPECT_EQ(entry.second_word, 0x9ABCDEF0u);
  bytes written(fst_entry_bytes, 0xEE);
  encode_fst_entry(entry, written.data());
  EXPECT_EQ(written, raw);
}

// The root's count and a name, as the lenient readers of one file take
// them: every way a table fails to begin has its own words, and a name
// that runs to the table's end without a zero byte is kept as far as it
// goes.
TEST(ConsoleFst, TheRootsCountAndNamesAreReadWithinTheTable) {
  const bytes good = encoded(folder("", {file("b", 0x800, 1), file("cd", 0x1000, 2)}));
  std::uint32_t count = 0;
  EXPECT_EQ(read_fst_entry_count(good, count), "");
  EXPECT_EQ(count, 3u);

  struct count_case {
    const char* name;
    bytes table;
    const char* problem;
  };
  bytes file_root = good;
  file_root[0] = 0x00;
  bytes no_entries = good;
  no_entries[11] = 0x00;
  bytes too_many = good;
  too_many[11] = 0x04;
  const count_case cases[] = {
      {"shorter than an entry", bytes(11, 0x01), "the FST has no root directory"},
      {"the root is a file", file_root, "the FST has no root directory"},
      {"no entries", no_entries, "the FST's entry count does not fit its size"},
      {"more entries than the table holds", too_many, "the FST's entry count does not fit its size"},
  };
  for (const count_case& c : cases) EXPECT_EQ(read_fst_entry_count(c.table, count), c.problem) << c.name;

  const auto name = [&](const bytes& table, std::uint32_t offset) {
    const std::optional<fst_stored_name> found = fst_name_at(table, 3, offset);
    return found ? std::string(found->text) + (found->ended ? "|ended" : "|open") : std::string("none");
  };
  EXPECT_EQ(name(good, 0), "b|ended");
  EXPECT_EQ(name(good, 2), "cd|ended");
  EXPECT_EQ(name(good, 3), "d|ended");
  EXPECT_EQ(name(good, 4), "|ended");
  EXPECT_EQ(name(good, 5), "none");
  bytes unended = good;
  unended.pop_back();
  EXPECT_EQ(name(unended, 2), "cd|open");
}

}  // namespace
}  // namespace vorlin
