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
  return "0x" + hex_digits(value, least_digits);
}

}  // namespace vorlin
