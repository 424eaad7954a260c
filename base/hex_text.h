#pragma once
// Numbers as the programs print them: upper-case hexadecimal digits, filled
// with zeros on the left to a least width, with or without "0x" in front.

#include <cstdint>
#include <string>

namespace vorlin {

// "0000ABCD" for hex_digits(0xABCD, 8); a longer number keeps all its digits.
std::string hex_digits(std::uint64_t value, int least_digits = 8);

// "0x" and the digits: "0x0000ABCD" for prefixed_hex(0xABCD, 8), "0xABCD" for
// prefixed_hex(0xABCD, 1).
std::string prefixed_hex(std::uint64_t value, int least_digits = 8);

}  // namespace vorlin
