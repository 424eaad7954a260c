#include "base/hex_text.h"

#include <cinttypes>
#include <cstdio>

namespace vorlin {

std::string hex_digits(std::uint64_t value, int least_digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*" PRIX64, least_digits, value);
  return text;
}

std::string prefixed_hex(std::uint64_t value, int least_digits) {
  // Appended, not "0x" + digits: GCC 12 at -O3 takes that for an overlapping
  // copy (-Wrestrict).
  std::string text = "0x";
  text += hex_digits(value, least_digits);
  return text;
}

}  // namespace vorlin
