#pragma once
// The two ways the ISO patch job reports: a text that is printed goes out
// exactly as given; a text printed as a line gets one line break added.

#include <cstdio>

namespace vorlin {

inline void print(std::FILE* out, const char* text) { std::fputs(text, out); }

inline void print_line(std::FILE* out, const char* text) {
  std::fputs(text, out);
  std::fputc('\n', out);
}

}  // namespace vorlin
