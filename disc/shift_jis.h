#pragma once
// Shift-JIS as the console's disc tools read FST names: dolphin-tool reads
// every name of every disc as Shift-JIS, whatever the disc's region. Its
// reading is JIS X 0208 (6,879 characters in 2 bytes) with ASCII and the
// half-width katakana in 1 byte; a byte that begins no character of it is
// skipped, so that names whose bytes do not read whole lose characters.
//
// 0x815F, which JIS X 0208 gives the full-width reverse solidus, reads as
// the backslash that 0x5C already is; it is treated here as no character,
// so that no two byte strings that read whole read alike.

#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

// Appends the Shift-JIS bytes of `c` (1 or 2) to `out`; false, leaving
// `out` as it was, when the tools' Shift-JIS has no form for it.
bool append_shift_jis(char32_t c, std::string& out);

// The characters that `bytes` read as, every byte a part of one; nothing
// when a byte would be skipped.
std::optional<std::u32string> read_shift_jis(std::string_view bytes);

// The characters that dolphin-tool reads from `bytes`: each byte that begins
// no character skipped, and the reading taken up again at the next byte.
std::u32string shift_jis_as_read(std::string_view bytes);

}  // namespace vorlin
