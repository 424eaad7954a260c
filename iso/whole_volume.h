#pragma once
// An image cut inside its ISO 9660 volume (a copy stopped part way, a
// download cut short) has lost bytes of its files, which no padding brings
// back: the job refuses it, patched or not, before it writes anything.

#include <cstdint>
#include <cstdio>

#include "base/platform_file.h"

namespace vorlin {

// True, after printing one line, when the primary volume descriptor in
// sector 16 records a volume longer than the image's `image_size` bytes.
// `remedy`, when not empty, is said in the line ("vorlin-mkdisc can make the
// disc again"). An image without a primary volume descriptor there claims no
// length, and is not refused here. Reads only.
bool refuse_cut_volume(platform_file& image, std::int64_t image_size, const char* remedy, std::FILE* out);

}  // namespace vorlin
