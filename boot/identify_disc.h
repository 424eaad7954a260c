#pragma once
// Who a patched disc says it is, read from its boot area as vorlin -f and
// vorlin-mkdisc write it (disc/boot_area.h reads every identity field).

#include <cstdint>
#include <span>

#include "boot/judge.h"
#include "disc/boot_layout.h"

namespace vorlin {

// The disc header's game code and maker code side by side, up to the first
// zero byte, its game name, and bi2's country code.
disc_identity identity_of(std::span<const std::uint8_t, boot_area_size> area);

}  // namespace vorlin
