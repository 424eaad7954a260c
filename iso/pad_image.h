#pragma once
// Pads an image with zero bytes at its end. The fast way asks the file system
// to allocate the zeroed space at once; where it cannot, the zeros are
// appended from one 64 KiB zero block, whole blocks first, then the rest.

#include <cstdint>

#include "base/platform_file.h"

namespace vorlin {

inline constexpr std::int64_t zero_block_size = 65'536;

// `size` is the image's length and its current position. True when all
// `padding` bytes reached the file.
bool pad_image(platform_file& image, std::int64_t size, std::int64_t padding,
               bool allow_allocation);

}  // namespace vorlin
