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

}  // namespace
}  // namespace vorlin
