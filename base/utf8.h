#pragma once
// UTF-8 as file names and texts carry it: the one place that tells a
// well-formed character from bytes that are none.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlin {

// The length of the well-formed UTF-8 sequence at text[at] that encodes a
// character of U+0080 or above, or 0 when there is none: a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate
// (U+D800 to U+DFFF) or a number above U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The character that a sequence of that length at text[at] encodes.
char32_t utf8_character_at(std::string_view text, std::size_t at, std::size_t length);

// `c` in UTF-8, appended to `out`.
void append_utf8(char32_t c, std::string& out);

}  // namespace vorlin
