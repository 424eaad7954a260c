#pragma once
// The -f job: turns an El Torito ISO image whose boot image is a DOL into a
// disc image that the console boots, in place.

#include <cstdint>
#include <cstdio>

#include "disc/console_disc.h"
#include "iso/pad_image.h"

namespace vorlin {

struct patch_options {
  std::int64_t disc_size = console_disc_size;  // tests and fuzzing set it small
  padding_way padding = padding_way::hole;  // appended_zeros forces the plain way
  // Waits for the padding and the catalog sector to reach the disk before
  // the boot header image is written, so that a power loss cannot leave the
  // system area written without them. Off in the tool: on an image just
  // authored it waits for the whole image to be written out (see
  // bench/bench-patch-iso.sh for what it costs).
  bool sync_before_commit = false;
};

// Prints to `out` (standard output in the tool). Returns 1 when the image was
// patched, 0 when the job stopped at a fault.
int patch_iso(const char* path, std::FILE* out = stdout, const patch_options& options = {});

}  // namespace vorlin
