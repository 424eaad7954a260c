#pragma once
// Pads an image with zero bytes at its end. The usual way moves the end of
// the file, so that the zeros are a hole where the file system keeps holes
// (no space, no writes: a patched image takes no more of the disk than the
// ISO did); where the file system cannot move the end so, the zeros are
// appended from one 64 KiB zero block, whole blocks first, then the rest.
// Both ways give the same bytes.

#include <cstdint>

#include "base/platform_file.h"

namespace vorlin {

inline constexpr std::int64_t zero_block_size = 65'536;

enum class padding_way {
  hole,            // the end moved, or appends where it cannot be
  appended_zeros,  // appends only: the plain way, kept for tests and comparisons
};

// `size` is the image's length and its current position. True when the
// image is `size + padding` bytes long, the new bytes zero.
bool pad_image(platform_file& image, std::int64_t size, std::int64_t padding, padding_way way);

}  // namespace vorlin
