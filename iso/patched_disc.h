#pragma once
// The -f job on an image whose system area is ours already. It answers
// "already" only for a whole disc: one that the console boots as it lies
// and that is as long as a console disc. A disc that lacks only its padding
// (copy tools drop it) or its catalog's count (a power loss right after a
// patch can leave that) is finished; one whose boot structures are damaged,
// or a disc of vorlin-mkdisc that has lost its FST or whose disc header
// names another DOL than its catalog, is refused as it is.

#include <cstdint>
#include <cstdio>

#include "base/platform_file.h"
#include "iso/patch_iso.h"
#include "iso/read_boot_catalog.h"

namespace vorlin {

// A boot area that vorlin-mkdisc made: its disc header names the DOL and an
// FST of every file, where the standard block names neither.
bool made_by_mkdisc(const system_area_bytes& area);

// What the job says of a disc of vorlin-mkdisc that it cannot finish.
inline constexpr const char* mkdisc_remedy = "vorlin-mkdisc can make the disc again";

// `size` is the image's length. Returns 1 when the disc was finished, 0 when
// it was whole already (the image then unchanged) or was refused.
int finish_patched_disc(platform_file& image, const system_area_bytes& area, std::int64_t size, std::FILE* out,
                        const patch_options& options);

}  // namespace vorlin
