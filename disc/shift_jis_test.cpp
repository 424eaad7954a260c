// Shift-JIS as the console's disc tools read FST names: characters with
// their bytes both ways, the bytes that read as nothing, and every
// character of the table there and back. (What dolphin-tool itself makes of
// every character is tried in mkdisc's tests with the tool.)

#include "disc/shift_jis.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlin {
namespace {

TEST(ShiftJis, CharactersAndTheirBytes) {
  struct coded_case {
    const char* what;
    std::u32string text;
    std::string bytes;
  };
  const coded_case cases[] = {
      {"ASCII, the backslash and tilde among it", U"a\\~.txt", "a\\~.txt"},
      {"half-width katakana, one byte each", U"\uFF61\uFF71\uFF9F", "\xA1\xB1\xDF"},
      {"kanji", U"\u65E5\u672C", "\x93\xFA\x96\x7B"},  // 日本
      {"katakana and the long vowel mark", U"\u30B2\u30FC\u30E0", "\x83\x51\x81\x5B\x83\x80"},  // ゲーム
      {"a second byte that is a backslash", U"\u30BD", "\x83\x5C"},  // ソ
      {"Latin-1 signs that JIS X 0208 holds", U"\u00B1\u00D7\u00A7", "\x81\x7D\x81\x7E\x81\x98"},
      {"the wave dash", U"\u301C", "\x81\x60"},
      {"the first and last rows", U"\u3000\u7199", "\x81\x40\xEA\xA4"},
  };
  for (const coded_case& c : cases) {
    std::string bytes;
    for (const char32_t ch : c.text) EXPECT_TRUE(append_shift_jis(ch, bytes)) << c.what;
    EXPECT_EQ(bytes, c.bytes) << c.what;
    EXPECT_EQ(read_shift_jis(c.bytes), c.text) << c.what;
  }
}

TEST(ShiftJis, CharactersWithoutAForm) {
  const char32_t none[] = {
      U'\u00E9',   // é: JIS X 0208 has no accented letters
      U'\u00FC',   // ü
      U'\u0080',   // a C1 control character
      U'\uFF3C',   // the full-width reverse solidus, which the tools read as '\'
      U'\uFFFD',   // what marks an empty cell elsewhere
      U'\U0001F600',
  };
  for (const char32_t c : none) {
    std::string bytes = "kept";
    EXPECT_FALSE(append_shift_jis(c, bytes)) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(bytes, "kept");
  }
}

// Bytes that the tools would skip: the name would lose characters.
TEST(ShiftJis, BytesThatReadAsNothingAreRefused) {
  struct skipped_case {
    const char* what;
    std::string bytes;
  };
  const skipped_case cases[] = {
      {"0x80", "a\x80"},
      {"0xA0", "\xA0"},
      {"0xFD to 0xFF", "\xFD\xFE\xFF"},
      {"a lead byte at the end", "caf\xE9"},
      {"a lead byte before a byte that ends no pair", "caf\xE9.txt"},
      {"a lead byte before 0x7F", "\x81\x7F"},
      {"a lead byte past JIS X 0208's", "\xF0\x40"},
      {"a cell with no character", "\x85\x40"},
      {"the full-width reverse solidus", "\x81\x5F"},
  };
  for (const skipped_case& c : cases) EXPECT_EQ(read_shift_jis(c.bytes), std::nullopt) << c.what;
}

// What dolphin-tool makes of such names: each byte that begins no character
// is skipped, and the next byte read anew (as the tool showed for these).
TEST(ShiftJis, TheToolsReadingSkipsThoseBytes) {
  struct reading_case {
    std::string bytes;
    std::u32string shown;
  };
  const reading_case cases[] = {
      {"caf\xE9.txt", U"caf.txt"},
      {"caf\xE8.txt", U"caf.txt"},
      {"Gr\xFC\xDF" "e.txt", U"Gr\uFF9F" "e.txt"},  // Grüße in Latin-1
      {"\x80\xB1", U"\uFF71"},
      {"\xEF\xBD\xB1", U"\uFF7D\uFF71"},  // U+FF71 in UTF-8: 0xEF 0xBD is no character
      {"\x93\xFA\x96\x7B", U"\u65E5\u672C"},
  };
  for (const reading_case& c : cases) EXPECT_EQ(shift_jis_as_read(c.bytes), c.shown) << c.bytes;
}

// Every character that has a form reads back as itself, so that no two
// names that read whole read alike: ASCII, 63 half-width katakana and the
// 6,878 characters of JIS X 0208 that the tools read apart.
TEST(ShiftJis, EveryCharacterThereAndBack) {
  std::size_t with_form = 0;
  for (char32_t c = 0; c < 0x10000; ++c) {
    std::string bytes;
    if (!append_shift_jis(c, bytes)) continue;
    ++with_form;
    ASSERT_EQ(read_shift_jis(bytes), std::u32string(1, c)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(with_form, 128u + 63u + 6878u);
}

}  // namespace
}  // namespace vorlin
