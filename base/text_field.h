#pragma once
// A fixed-size text field of a binary record: its bytes up to the first zero
// byte, or all of them when no zero ends the text early.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace vorlin {

// The view points into `field`, which must outlive it.
inline std::string_view text_up_to_zero(std::span<const std::uint8_t> field) {
  const auto* first = reinterpret_cast<const char*>(field.data());
  const auto* last = std::find(first, first + field.size(), '\0');
  return std::string_view(first, static_cast<std::size_t>(last - first));
}

}  // namespace vorlin
