#pragma once
// How the ISO patch job reports, in one form: every message is a named
// constant of the file that prints it, printed as a line (one line break
// added); a labelled field is its label, its value and a line break; a line
// with numbers in it is formatted with fprintf, its line break in the format.

#include <cstdio>
#include <string_view>

namespace vorlin {

inline void print_line(std::FILE* out, const char* text) {
  std::fputs(text, out);
  std::fputc('\n', out);
}

// "Label      : value" lines; `label` carries its own padding and colon.
inline void print_field(std::FILE* out, const char* label, std::string_view value) {
  std::fprintf(out, "%s%.*s\n", label, static_cast<int>(value.size()), value.data());
}

}  // namespace vorlin
