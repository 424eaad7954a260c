#include "iso/pad_image.h"

#include <array>

namespace vorlin {

namespace {

bool append_zeros(platform_file& image, std::int64_t padding) {
  static const std::array<std::uint8_t, zero_block_size> zero_block{};
  const std::int64_t whole_blocks = padding / zero_block_size;
  // Padding of 150,000 bytes gives two whole blocks and a rest of 18,928, always less than one
  // block.
  const auto rest = static_cast<std::size_t>(padding % zero_block_size);
  for (std::int64_t block = 0; block < whole_blocks; ++block)
    if (image.write(zero_block.data(), zero_block.size()) != zero_block.size()) return false;
  return rest == 0 || image.write(zero_block.data(), rest) == rest;
}

}  // namespace

bool pad_image(platform_file& image, std::int64_t size, std::int64_t padding, padding_way way) {
  if (way == padding_way::hole) {
    switch (image.extend_to(size, size + padding)) {
      case platform_file::extend_result::extended: return true;
      case platform_file::extend_result::failed: return false;
      case platform_file::extend_result::unsupported: break;
    }
  }
  return append_zeros(image, padding);
}

}  // namespace vorlin
