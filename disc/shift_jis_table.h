#pragma once
// JIS X 0208, the two-byte part of the Shift-JIS that the console's disc
// tools read (shift_jis.h): 94 rows of 94 cells, as Unicode characters.

#include <cstddef>
#include <string_view>

namespace vorlin {

inline constexpr std::size_t jis_rows = 94;
inline constexpr std::size_t jis_cells = 94;

// Marks a cell that holds no character: JIS X 0208 holds no ASCII.
inline constexpr char16_t jis_no_character = u' ';

// Row k + 1 of JIS X 0208 is jis_x0208_rows[k]: its 94 cells, or empty for
// a row with none.
extern const std::u16string_view jis_x0208_rows[jis_rows];

}  // namespace vorlin
