/*
 * Converts between Unicode characters and Shift-JIS bytes, with the JIS X 0208 rows as the one
 * source for both directions. Reading goes through character_at, which turns two bytes into a row
 * and cell and looks the character up there. Writing searches a list sorted by character, which is
 * built from the same rows on first use and shared by later calls. The two readers differ only in
 * what they do with a byte that begins no character: one gives up, the other steps over it.
 */
#include "disc/shift_jis.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "disc/shift_jis_table.h"

namespace vorlin {

namespace {

// The half-width katakana, U+FF61 to U+FF9F, are the single bytes 0xA1 to 0xDF.
constexpr char32_t first_katakana = 0xFF61;
constexpr unsigned first_katakana_byte = 0xA1;
constexpr unsigned last_katakana_byte = 0xDF;

bool is_katakana_byte(unsigned byte) { return byte >= first_katakana_byte && byte <= last_katakana_byte; }

// Row and cell (from 0) of a JIS X 0208 character from its two bytes: each
// lead byte holds two rows, the trail bytes 0x40 to 0x9E (without 0x7F) the
// odd one and 0x9F to 0xFC the even one.
std::optional<std::pair<unsigned, unsigned>> jis_place(unsigned lead, unsigned trail) {
  unsigned row_pair = 0;
  if (lead >= 0x81 && lead <= 0x9F) {
    row_pair = lead - 0x81;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    // Lead bytes resume at 0xE0 where 0x9F left off: 0x9F gives pair 30 and 0xE0 gives 31. The
    // last, 0xEF, gives 46, so the row never exceeds 93 and is a valid index into jis_x0208_rows.
    row_pair = lead - 0xC1;
  } else {
    return std::nullopt;
  }
  if (trail >= 0x40 && trail <= 0x7E) return std::pair{row_pair * 2, trail - 0x40};
  // One more is subtracted past the gap at 0x7F, so that 0x7E is cell 62 and 0x80 is cell 63.
  if (trail >= 0x80 && trail <= 0x9E) return std::pair{row_pair * 2, trail - 0x41};
  if (trail >= 0x9F && trail <= 0xFC) return std::pair{row_pair * 2 + 1, trail - 0x9F};
  return std::nullopt;
}

// The inverse of jis_place, for a row and cell below 94. Row 37, cell 91 gives pair 18 and lead
// 0x93; the row is odd, so the trail is 0x9F + 91 = 0xFA.
std::array<unsigned char, 2> jis_bytes(unsigned row, unsigned cell) {
  const unsigned row_pair = row / 2;
  const unsigned lead = row_pair < 31 ? 0x81 + row_pair : 0xC1 + row_pair;
  unsigned trail = 0;
  if (row % 2 == 1) {
    trail = 0x9F + cell;
  } else {
    trail = cell < 0x3F ? 0x40 + cell : 0x41 + cell;  // 0x7F is skipped
  }
  return {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
}

std::optional<char32_t> jis_character(unsigned row, unsigned cell) {
  const std::u16string_view cells = jis_x0208_rows[row];
  // A row without characters is an empty view, so the cell is checked against the row's own size
  // before it is read. The row itself is not checked here.
  if (cell >= cells.size() || cells[cell] == jis_no_character) return std::nullopt;
  return cells[cell];
}

struct coded_character {
  char32_t character;
  std::uint16_t bytes;  // lead byte high
};

// Every JIS X 0208 character with its two bytes, ordered by character.
const std::vector<coded_character>& coded_characters() {
  static const std::vector<coded_character> all = [] {
    std::vector<coded_character> list;
    for (unsigned row = 0; row < jis_rows; ++row) {
      for (unsigned cell = 0; cell < jis_cells; ++cell) {
        if (const auto c = jis_character(row, cell)) {
          const auto two = jis_bytes(row, cell);
          list.push_back({*c, static_cast<std::uint16_t>(two[0] << 8 | two[1])});
        }
      }
    }
    // The rows are walked in table order, not in character order, and the binary search in
    // append_shift_jis needs the latter.
    std::sort(list.begin(), list.end(),
              [](const coded_character& a, const coded_character& b) { return a.character < b.character; });
    return list;
  }();
  return all;
}

struct read_character {
  char32_t character;
  std::size_t length;
};

// The character that begins at bytes[at], if one does.
std::optional<read_character> character_at(std::string_view bytes, std::size_t at) {
  // Plain char may be signed; without the cast a byte such as 0x93 could be negative and miss the
  // range tests. The caller keeps `at` below the size.
  const auto byte = static_cast<unsigned char>(bytes[at]);
  if (byte < 0x80) return read_character{byte, 1};
  if (is_katakana_byte(byte)) return read_character{first_katakana + (byte - first_katakana_byte), 1};
  // A lead byte in last place has no partner. This also keeps the read of bytes[at + 1] in range,
  // and it comes after the one-byte forms, which may end the text.
  if (at + 1 == bytes.size()) return std::nullopt;
  const auto place = jis_place(byte, static_cast<unsigned char>(bytes[at + 1]));
  if (!place) return std::nullopt;
  const auto c = jis_character(place->first, place->second);
  if (!c) return std::nullopt;
  return read_character{*c, 2};
}

}  // namespace

bool append_shift_jis(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return true;
  }
  if (c >= first_katakana && c <= first_katakana + (last_katakana_byte - first_katakana_byte)) {
    out.push_back(static_cast<char>(first_katakana_byte + (c - first_katakana)));
    return true;
  }
  const auto& all = coded_characters();
  const auto found = std::lower_bound(all.begin(), all.end(), c,
                                      [](const coded_character& a, char32_t x) { return a.character < x; });
  // lower_bound stops at the first character not below c, which may be a larger one or the end.
  // Nothing has been appended by then, so a refusal leaves `out` untouched.
  if (found == all.end() || found->character != c) return false;
  out.push_back(static_cast<char>(found->bytes >> 8));
  out.push_back(static_cast<char>(found->bytes & 0xFF));
  return true;
}

std::optional<std::u32string> read_shift_jis(std::string_view bytes) {
  std::u32string text;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto found = character_at(bytes, at);
    // What was read so far is dropped. Empty input never gets here and yields an empty text, not
    // nullopt.
    if (!found) return std::nullopt;
    text.push_back(found->character);
    at += found->length;
  }
  return text;
}

std::u32string shift_jis_as_read(std::string_view bytes) {
  std::u32string text;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto found = character_at(bytes, at);
    if (!found) {
      // Only one byte is passed over, even when a pair failed, so the second byte gets its own
      // chance: in 0x81 0x7F the first is dropped and 0x7F is read as ASCII.
      ++at;
      continue;
    }
    text.push_back(found->character);
    at += found->length;
  }
  return text;
}

}  // namespace vorlin
