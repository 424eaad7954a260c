#pragma once
// Windows keeps file names and the command line in UTF-16, while this program
// carries every text, paths included, as UTF-8 bytes. These convert at the
// Windows calls; they exist in the Windows build only.

#if defined(_WIN32)

#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

// Empty when `text` is not valid UTF-8: no file can have such a name.
std::optional<std::wstring> utf16_from_utf8(std::string_view text);

// Unpaired surrogates, which Windows allows in names, become U+FFFD.
std::string utf8_from_utf16(std::wstring_view text);

}  // namespace vorlin

#endif
