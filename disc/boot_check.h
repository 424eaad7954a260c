#pragma once
// The tests that the apploader runs on a DOL header at boot, before it reads
// any segment, done on the desktop so that the patcher can refuse a disc the
// console would stop on. The apploader is a separate program for the console
// and shares no code with this one; the two are kept equal by a differential
// fuzz property (fuzz/apploader_boot.cpp) that boots the same discs in the
// emulated boot ROM.
//
// These are not the rules of check_dol: no load window, no length
// alignment, no comparison with a file's size; instead the bounds of the
// console's memory and the DOL size that the boot catalog records.

#include <cstdint>
#include <optional>
#include <string_view>

#include "disc/console_disc.h"
#include "disc/dol_header.h"

namespace vorlin {

// Memory that a loaded program may fill: from the start of main memory up to
// where the apploader's own image lies while it runs.
inline constexpr std::uint32_t program_memory_start = 0x80000000;
inline constexpr std::uint32_t program_memory_end = apploader_load_address;

// The text with which the apploader stops the console for this header and
// `dol_size` (the catalog's count of 512-byte sectors times 512), line break
// included, exactly as the apploader gives it; nothing when every test passes.
std::optional<std::string_view> dol_boot_refusal(const dol_header& header, std::uint32_t dol_size);

}  // namespace vorlin
