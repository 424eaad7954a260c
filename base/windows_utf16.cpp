/*
 * Converts text between UTF-8 and UTF-16 with two system calls each way: the first measures, the
 * second fills a string of that size.
 */
#include "base/windows_utf16.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace vorlin {

std::optional<std::wstring> utf16_from_utf8(std::string_view text) {
  // The system call treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  // The flag makes malformed UTF-8 fail instead of being replaced. As the length is explicit, no
  // terminating zero is counted.
  const int wide_length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (wide_length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), wide_length);
  return wide;
}

std::string utf8_from_utf16(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int narrow_length = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(narrow_length > 0 ? narrow_length : 0), '\0');
  if (narrow_length > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), narrow_length, nullptr, nullptr);
  return narrow;
}

}  // namespace vorlin
