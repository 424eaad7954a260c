/*
 * Runs one table of values through both formatting functions, with the bare and the prefixed text
 * spelled out in each row.
 */
#include "base/hex_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlin {
namespace {

TEST(HexText, DigitsAndPrefix) {
  struct hex_case {
    std::uint64_t value;
    int least_digits;
    std::string digits;
    std::string prefixed;
  };
  // Widths above, equal to and below the digits needed: 0x3F at 4 gains two zeros, 0xABCD at 1
  // gains none.
  const hex_case cases[] = {
      {0, 8, "00000000", "0x00000000"},
      {0xABCD, 8, "0000ABCD", "0x0000ABCD"},
      {0xabcdef12, 8, "ABCDEF12", "0xABCDEF12"},
      {0xABCD, 1, "ABCD", "0xABCD"},
      {0, 1, "0", "0x0"},
      {0x3F, 4, "003F", "0x003F"},
      // A number wider than the least width keeps every digit.
      {0x123456789A, 8, "123456789A", "0x123456789A"},
      {0xFFFFFFFFFFFFFFFF, 8, "FFFFFFFFFFFFFFFF", "0xFFFFFFFFFFFFFFFF"},
  };
  for (const hex_case& c : cases) {
    // A mismatch doesn't stop the loop, so the expected text is printed to tell the rows apart.
    EXPECT_EQ(hex_digits(c.value, c.least_digits), c.digits) << c.digits;
    EXPECT_EQ(prefixed_hex(c.value, c.least_digits), c.prefixed) << c.prefixed;
  }
}

}  // namespace
}  // namespace vorlin
