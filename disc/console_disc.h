#pragma once
// The console's disc facts that the two jobs and vorlin-boot share, each
// named once here: how long a console disc is, where the boot ROM finds the
// apploader's header and body and where it loads the body, and the largest
// DOL size a boot catalog entry can record. (bootsim, the emulated boot ROM,
// keeps its own copies on purpose: it is the independent judge of what the
// tools write.)

#include <cstddef>
#include <cstdint>

#include "disc/el_torito.h"

namespace vorlin {

// The boot area: the disc header, bi2, the apploader, the FST and banner of
// the boot header image. It is the ISO 9660 system area, sectors 0 to 15,
// which the volume leaves to its system's own use.
inline constexpr std::size_t boot_area_size = system_area_size;

// 712,880 sectors of 2048 bytes: the length to which the patcher pads an
// image, and past which the console's drive reads nothing.
inline constexpr std::int64_t console_disc_size = 1'459'978'240;

// The apploader's header and body, at fixed disc offsets in the boot area.
inline constexpr std::size_t apploader_header_offset = 0x2440;
inline constexpr std::size_t apploader_header_size = 0x20;
inline constexpr std::size_t apploader_body_offset = 0x2460;
inline constexpr std::size_t apploader_body_size = 0x20E0;
// Where the boot ROM loads the body and calls it; a loaded program must end
// below it.
inline constexpr std::uint32_t apploader_load_address = 0x81200000;

// The largest count of 512-byte virtual sectors that the default entry's
// 16-bit field holds and that is a multiple of 4: 16,383 sectors, a DOL of
// up to 33,552,384 bytes.
inline constexpr std::uint32_t largest_virtual_sector_count = 0xFFFC;

// The apploader loads the FST so that it ends at the top of main memory
// (0x81800000) and the 8 KiB bi2 block right below it, while the boot ROM
// still runs on its stack. Both stay above 0x81700000, clear of that stack
// and of the stack that programs set up just below it: an FST of at most
// 1 MiB less the bi2 block. A tree of thousands of files takes tens of KiB.
inline constexpr std::uint32_t bi2_block_size = 0x2000;
inline constexpr std::uint32_t largest_fst_size = 0x100000 - bi2_block_size;

static_assert(apploader_body_offset == apploader_header_offset + apploader_header_size,
              "the body begins right behind its header");

}  // namespace vorlin
